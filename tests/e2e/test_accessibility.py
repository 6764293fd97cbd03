#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Ostrel as a screen reader sees it: the built ostrel on Xvfb with a D-Bus session of its own
and the accessibility bus (at-spi-bus-launcher), read over AT-SPI with Debian's pyatspi. Run
with the system Python, which has pyatspi."""
import collections
import fcntl
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import DEFAULT_FRAME, Desktop, Line, start_ostrel  # noqa: E402

BINARY = os.environ.get("OSTREL_BINARY", "ostrel")
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
pyatspi = None  # imported once the buses are up: it finds them through the environment


def setUpModule():
    global pyatspi, DESKTOP, SESSION, LAUNCHED
    if not os.path.exists(LAUNCHER):
        raise SystemExit("missing %s: run scripts/deps.sh test (at-spi2-core, python3-pyatspi)" % LAUNCHER)
    DESKTOP = Desktop().__enter__()
    os.environ["DISPLAY"] = DESKTOP.display
    SESSION = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = SESSION.stdout.readline().strip()
    LAUNCHED = subprocess.Popen([LAUNCHER, "--launch-immediately"], stderr=subprocess.DEVNULL, start_new_session=True)
    import pyatspi as module
    pyatspi = module
    from gi.repository import Atspi
    Atspi.set_timeout(5000, 5000)  # a call that hangs in Ostrel fails in 5 s instead of 25


def tearDownModule():
    os.killpg(LAUNCHED.pid, 15)
    LAUNCHED.wait()
    SESSION.terminate()
    SESSION.wait()
    SESSION.stdout.close()
    DESKTOP.__exit__()


class Orca:
    """The Orca screen reader on this session, with no speech server: what it says is in its
    debug log, which it writes to a pseudo-terminal of ours, so that every line arrives as it
    is written (a terminal is line-buffered; a file would hold the last lines back)."""

    LOCK = "/tmp/ostrel-orca.lock"
    SPOKEN = re.compile(r" - SPEECH OUTPUT: '(.*)' ?(\{[^{}]*\})?$")

    def __init__(self):
        self.lock = open(self.LOCK, "w")
        fcntl.flock(self.lock, fcntl.LOCK_EX)  # Orca runs once per user: two test runs take turns
        self.home = tempfile.mkdtemp(prefix="ostrel-orca-")
        prefs = os.path.join(self.home, "prefs")
        os.mkdir(prefs)
        with open(os.path.join(prefs, "user-settings.conf"), "w") as f:
            json.dump({"general": {"speechServerFactory": "", "enableBraille": False},
                       "profiles": {"default": {"profile": ["Default", "default"]}},
                       "pronunciations": {}, "keybindings": {}}, f)
        self.master, self.slave = os.openpty()
        self.spoken = []
        self.log = collections.deque(maxlen=30)  # the end of the log, to show when a test fails
        self.output = open(os.path.join(self.home, "output"), "w+")
        env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=self.home, GSETTINGS_BACKEND="memory")
        self.proc = subprocess.Popen(["orca", "-u", prefs, "--debug-file", os.ttyname(self.slave)], env=env,
                                     stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.reader = threading.Thread(target=self.read, daemon=True)
        self.reader.start()

    def read(self):
        pending = b""
        while True:
            try:
                pending += os.read(self.master, 65536)
            except OSError:  # Orca and we have closed the terminal
                return
            *lines, pending = pending.split(b"\n")
            for line in lines:
                self.log.append(line.decode(errors="replace").rstrip("\r"))
                said = self.SPOKEN.search(self.log[-1])
                if said:
                    self.spoken.append(said.group(1))

    def said(self, start, since=0, timeout=60):
        """Waits for an utterance that begins with start, from the since-th on; returns its index."""
        end = time.time() + timeout
        while time.time() < end and self.proc.poll() is None:
            for n, utterance in enumerate(self.spoken[since:], since):
                if utterance.startswith(start):
                    return n
            time.sleep(0.05)
        self.output.seek(0)
        raise AssertionError("Orca did not say %r; it said %r; its output: %s; the end of its log:\n%s" % (
            start, self.spoken[since:], self.output.read()[-2000:], "\n".join(self.log)))

    def close(self):
        # Orca handles SIGTERM only when its next event wakes it up; there is nothing of its own
        # to put back either (no speech server, and the desktop layout leaves the keymap alone).
        os.killpg(self.proc.pid, 9)
        self.proc.wait()
        os.close(self.slave)
        self.reader.join(5)
        os.close(self.master)
        self.output.close()
        shutil.rmtree(self.home, ignore_errors=True)
        self.lock.close()


def pump(until, timeout=30.0):
    """Runs the event loop that delivers AT-SPI events until until() holds."""
    from gi.repository import GLib
    end = time.time() + timeout
    while time.time() < end:
        while GLib.MainContext.default().iteration(False):
            pass
        if until():
            return True
        time.sleep(0.02)
    return False


def role(acc):
    return acc.getRoleName()


def states(acc):
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def related(acc, kind):
    return [[r.getTarget(i) for i in range(r.getNTargets())] for r in acc.getRelationSet() if r.getRelationType() == kind]


def find(acc, pred):
    return pyatspi.findDescendant(acc, pred)


class ScreenReader(unittest.TestCase):
    def setUp(self):
        self.line = Line()
        self.com3 = Line(3)
        os.symlink(self.com3.path, os.path.join(self.line.dir, "COM3"))
        env_backup = dict(os.environ)
        os.environ["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        self.proc = start_ostrel(DESKTOP, BINARY, self.line.dir)
        os.environ.clear()
        os.environ.update(env_backup)
        DESKTOP.window("KISS Mode Ostrel")
        self.app = None
        pump(lambda: self.find_app() is not None)
        self.assertIsNotNone(self.app, "ostrel is not on the accessibility bus")
        self.main = self.window("KISS Mode Ostrel")
        self.events = []
        self.sources = []

    def tearDown(self):
        for listener in getattr(self, "listening", []):
            pyatspi.Registry.deregisterEventListener(self.listen, listener)
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.line.close()
        self.com3.close()

    def find_app(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.proc.pid and app.childCount:
                self.app = app
        return self.app

    def window(self, name):
        found = []
        pump(lambda: found.extend(w for w in self.app if w is not None and w.name == name) or found)
        self.assertTrue(found, "no window %r" % name)
        return found[0]

    def control(self, name, roles, within=None):
        acc = find(within or self.main, lambda a: a.name == name and role(a) in roles)
        self.assertIsNotNone(acc, "no %s %r" % (roles, name))
        return acc

    def listen(self, event):
        from gi.repository import GLib
        try:
            self.events.append((event.type, event.source.name, role(event.source), event.detail1))
            self.sources.append(event.source)
        except GLib.Error:
            pass  # gone already, as a closed menu's items are

    def start_listening(self, *kinds):
        self.listening = kinds
        for kind in kinds:
            pyatspi.Registry.registerEventListener(self.listen, kind)

    def test_main_dialog_roles_names_states_and_relations(self):
        self.assertEqual(role(self.main), "dialog")
        self.assertNotIn("modal", states(self.main))
        port = self.control("Port", ["panel"])
        radios = list(port)
        self.assertEqual([(r.name, role(r)) for r in radios], [("COM%d" % n, "radio button") for n in range(1, 9)])
        for n, radio in enumerate(radios):
            self.assertEqual(radio.parent, port)
            self.assertEqual(radio.getIndexInParent(), n)
            self.assertEqual("checked" in states(radio), n == 0)
            # Every port is a member of the same group of eight, listed last first as GTK does,
            # so that a screen reader counts COM3 as "3 of 8".
            (members,) = related(radio, pyatspi.RELATION_MEMBER_OF)
            self.assertEqual([m.name for m in members], ["COM%d" % n for n in range(8, 0, -1)])
        self.assertEqual([role(c) for c in self.main if c.name.startswith("COM")], [])
        callsign = self.control("Callsign:", ["text"])
        self.assertEqual([[t.name for t in r] for r in related(callsign, pyatspi.RELATION_LABELLED_BY)], [["Callsign:"]])
        combo = find(self.main, lambda a: role(a) == "combo box")
        self.assertEqual([[t.name for t in r] for r in related(combo, pyatspi.RELATION_LABELLED_BY)], [["Baud Rate"]])
        inner = find(combo, lambda a: role(a) == "text")
        self.assertEqual(inner.name, "Baud Rate")
        self.assertEqual(len(related(inner, pyatspi.RELATION_CONTROLLER_FOR)), 1)
        exit_ = self.control("Exit", ["push button"])
        self.assertTrue({"focused", "is default", "enabled"} <= states(exit_))

    def test_focus_follows_tab_and_arrows_check_the_ports(self):
        self.start_listening("object:state-changed:focused", "object:state-changed:checked")
        focused = lambda: [(name, kind) for t, name, kind, on in self.events if t.endswith("focused") and on]
        # The checked port holds the group's tab stop: Exit, callsign box, COM1, Transmit, the list.
        DESKTOP.key("Tab", "Tab")
        self.assertTrue(pump(lambda: ("COM1", "radio button") in focused()), self.events)
        DESKTOP.key("Down", "Down")
        self.assertTrue(pump(lambda: ("COM3", "radio button") in focused()), self.events)
        checks = lambda: [(name, on) for t, name, _, on in self.events if t.endswith("checked")]
        self.assertTrue(pump(lambda: ("COM3", 1) in checks()), self.events)
        checked = checks()
        for step in (("COM2", 1), ("COM1", 0), ("COM3", 1), ("COM2", 0)):
            self.assertIn(step, checked)
        DESKTOP.key("Tab", "Tab")
        self.assertTrue(pump(lambda: focused()[-1:] in ([("Baud Rate", "text")], [(" 1200", "combo box")])), self.events)
        order = [name for name, kind in focused()]
        for a, b in (("COM1", "COM2"), ("COM2", "COM3"), ("COM3", "Transmit")):
            self.assertLess(order.index(a), order.index(b), order)
        # A port chosen by keyboard alone is the one Transmit sends to.
        DESKTOP.key("shift+Tab", "space")
        self.assertEqual(self.com3.read(34), DEFAULT_FRAME)
        DESKTOP.key("shift+Tab", "Up", "Up", "Tab", "space")
        self.assertEqual(self.line.read(34), DEFAULT_FRAME)
        self.assertEqual(self.com3.read(1, timeout=0.5), b"")

    def test_text_queries_return_promptly(self):
        cases = [(self.control("Callsign:", ["text"]), "N0NE"),
                 (find(find(self.main, lambda a: role(a) == "combo box"), lambda a: role(a) == "text"), " 1200")]
        boundaries = [pyatspi.TEXT_BOUNDARY_CHAR, pyatspi.TEXT_BOUNDARY_WORD_START, pyatspi.TEXT_BOUNDARY_WORD_END,
                      pyatspi.TEXT_BOUNDARY_SENTENCE_START, pyatspi.TEXT_BOUNDARY_LINE_START]
        for acc, content in cases:
            text = acc.queryText()
            self.assertEqual(text.getText(0, -1), content)
            for boundary in boundaries:
                for offset in range(len(content) + 1):
                    for query in (text.getTextAtOffset, text.getTextBeforeOffset, text.getTextAfterOffset):
                        begun = time.time()
                        got, start, end = query(offset, boundary)
                        self.assertLess(time.time() - begun, 5.0)
                        self.assertEqual(got, content[start:end] if start >= 0 else "", (content, offset, boundary))
        # The pieces themselves: a word is what lies between spaces; at the end there is none.
        callsign, rate = (c[0].queryText() for c in cases)
        self.assertEqual(tuple(callsign.getTextAtOffset(4, pyatspi.TEXT_BOUNDARY_WORD_START)), ("", 4, 4))
        self.assertEqual(tuple(callsign.getTextAtOffset(2, pyatspi.TEXT_BOUNDARY_WORD_START)), ("N0NE", 0, 4))
        self.assertEqual(tuple(rate.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_WORD_START)), (" ", 0, 1))
        self.assertEqual(tuple(rate.getTextAfterOffset(0, pyatspi.TEXT_BOUNDARY_WORD_START)), ("1200", 1, 5))
        self.assertEqual(tuple(rate.getTextAtOffset(3, pyatspi.TEXT_BOUNDARY_CHAR)), ("0", 3, 4))
        self.assertEqual(self.main.name, "KISS Mode Ostrel")  # and the window still answers

    def test_orca_speaks_the_dialog_a_port_and_the_about_box(self):
        self.assertTrue(shutil.which("orca"), "missing orca: run scripts/deps.sh test")
        orca = Orca()
        try:
            # As it starts, Orca reads the active window and the control that has the focus. Its
            # own start (GTK and its many Python modules) can be slow on a busy machine, so its
            # first words have more time than the rest.
            orca.said("KISS Mode Ostrel dialog.", timeout=120)
            start = orca.said("Exit push button.")
            DESKTOP.key("Tab", "Tab")
            com1 = orca.said("COM1.", orca.said("Port panel.", start))
            orca.said("selected radio button", com1)
            DESKTOP.key("shift+F10")
            menu = orca.said("Move.", com1)
            DESKTOP.key("a")
            orca.said("About Ostrel dialog Ostrel Version 1.0 \u00a9 2026 The Ostrel developers.", menu)
        finally:
            orca.close()

    def test_orca_speaks_the_report_of_a_press_that_failed(self):
        # Transmit keeps the focus; the tip that tells the report shows as a notification,
        # which Orca speaks as it shows.
        self.assertTrue(shutil.which("orca"), "missing orca: run scripts/deps.sh test")
        unplugged = os.path.join(self.line.dir, "unplugged")
        os.symlink(unplugged, os.path.join(self.line.dir, "COM2"))
        orca = Orca()
        try:
            start = orca.said("Exit push button.", orca.said("KISS Mode Ostrel dialog.", timeout=120))
            DESKTOP.key("Tab", "Tab")
            com1 = orca.said("COM1.", start)
            DESKTOP.key("Down")
            com2 = orca.said("COM2.", com1)
            DESKTOP.key("Tab")
            transmit = orca.said("Transmit push button", com2)
            DESKTOP.key("space")
            orca.said("notification Nothing sent: COM2 (%s): cannot open: No such file or directory." % unplugged,
                      transmit)
        finally:
            orca.close()

    def test_system_menu_and_about_box(self):
        self.start_listening("object:state-changed:focused", "object:state-changed:selected")
        DESKTOP.key("alt+space")
        # The first item is highlighted as the menu opens, so a screen reader has it to say.
        self.assertTrue(pump(lambda: ("Move", "menu item") in [(n, k) for _, n, k, on in self.events if on]), self.events)
        menu = next(s for s in self.sources if s.name == "Move").parent
        self.assertEqual([c.name for c in menu if role(c) == "menu item"], ["Move", "Close", "About Ostrel..."])
        close = next(c for c in menu if c.name == "Close")
        self.assertIn("Alt+F4", close.queryAction().getKeyBinding(0))
        DESKTOP.key("a")
        about = self.window("About Ostrel")
        self.assertEqual(role(about), "dialog")
        self.assertIn("modal", states(about))
        self.assertEqual([(role(c), c.name) for c in about],
                         [("label", "Ostrel Version 1.0"), ("label", about[1].name), ("push button", "OK")])
        self.assertIn("2026", about[1].name)
        # Meanwhile the main dialog and its controls take no input, and say so.
        for acc in [self.main, self.control("Transmit", ["push button"]), self.control("COM1", ["radio button"]),
                    self.control("Callsign:", ["text"])]:
            self.assertNotIn("enabled", states(acc), acc.name)
        DESKTOP.key("Escape")
        self.assertTrue(pump(lambda: "enabled" in states(self.control("Transmit", ["push button"]))))
        self.assertIn("enabled", states(self.main))


if __name__ == "__main__":
    unittest.main(verbosity=2)
