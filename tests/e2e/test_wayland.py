#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End to end on Wayland: the built ostrel in a Wayland session on weston (Qt's Wayland
plugin, no X display), checked by what it says to the compositor and what it sends."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import DEFAULT_FRAME, Desktop, Line, Weston  # noqa: E402

BINARY = os.environ.get("OSTREL_BINARY", "ostrel")
SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


class Protocol:
    """The client's side of the Wayland conversation, as WAYLAND_DEBUG=client writes it."""

    def __init__(self, path):
        self.path = path

    def text(self):
        with open(self.path, errors="replace") as f:
            return f.read()

    def toplevel(self, title):
        """(xdg_toplevel, wl_surface) of the latest window with this title, or None."""
        surfaces, found = {}, None
        toplevels = {}
        for line in self.text().splitlines():
            if m := re.search(r"-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)", line):
                surfaces[m[1]] = m[2]
            elif m := re.search(r"-> xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\)", line):
                toplevels[m[2]] = surfaces[m[1]]
            elif (m := re.search(r'-> xdg_toplevel@(\d+)\.set_title\("(.*)"\)', line)) and m[2] == title:
                found = (m[1], toplevels[m[1]])
        return found

    def focus(self, device):
        """The wl_surface that the compositor last gave the keyboard or the pointer to, or None."""
        focus = None
        for line in self.text().splitlines():
            if m := re.search(r"wl_%s@\d+\.enter\(\d+, wl_surface@(\d+)" % device, line):
                focus = m[1]
            elif re.search(r"wl_%s@\d+\.leave\(" % device, line):
                focus = None
        return focus

    def keyboard_focus(self):
        return self.focus("keyboard")


class Wayland(unittest.TestCase):
    def setUp(self):
        self.weston = Weston().__enter__()
        self.line = Line()
        self.log = tempfile.NamedTemporaryFile(prefix="ostrel-wayland-", suffix=".log")
        env = dict(self.weston.session(), OSTREL_PORTS_DIR=self.line.dir, WAYLAND_DEBUG="client",
                   DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/ostrel-no-session-bus")
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        self.proc = subprocess.Popen([BINARY], env=env, stdin=subprocess.DEVNULL, stderr=self.log)
        self.protocol = Protocol(self.log.name)

    def tearDown(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.line.close()
        self.log.close()
        self.weston.__exit__()

    def point_on(self, surface):
        """A point of the screen over this surface. A Wayland client does not know where its
        windows are, but the compositor tells it when the pointer enters one."""
        for y in range(60, Desktop.SCREEN[1], 100):
            for x in range(60, Desktop.SCREEN[0], 100):
                self.weston.x.run("xdotool", "mousemove", str(x), str(y))
                if Desktop.until(lambda: self.protocol.focus("pointer") == surface, timeout=0.2):
                    return x, y
        self.fail("the pointer found no point over wl_surface@%s" % surface)

    def assert_ends_on(self, key):
        """Presses key and sees the program end with status 0; where it does not, says whether
        the key reached it and where each of its threads stands."""
        self.weston.key(key)
        try:
            self.assertEqual(self.proc.wait(timeout=30), 0)
        except subprocess.TimeoutExpired:
            tail = "\n".join(self.protocol.text().splitlines()[-30:])
            stacks = subprocess.run(["gdb", "-p", str(self.proc.pid), "-batch", "-ex", "thread apply all bt"],
                                    capture_output=True, text=True, timeout=60).stdout if shutil.which("gdb") else ""
            self.fail("ostrel did not end within 10 s of %s. The end of what it said to the compositor "
                      "and heard from it:\n%s\n%s" % (key, tail, stacks))

    def menus(self):
        """How many menus the program has opened: a menu is a popup that takes the keyboard
        (a grab); the tip that tells a press's report is a popup too, without one."""
        return len(re.findall(r"xdg_popup@\d+\.grab\(", self.protocol.text()))

    def focused(self, title):
        def check():
            window = self.protocol.toplevel(title)
            return window is not None and self.protocol.keyboard_focus() == window[1]
        return Desktop.until(check)

    def test_runs_natively_names_its_desktop_entry_and_transmits(self):
        self.assertTrue(self.focused("KISS Mode Ostrel"))
        main, _ = self.protocol.toplevel("KISS Mode Ostrel")
        app_id = re.search(r'xdg_toplevel@%s\.set_app_id\("(.*)"\)' % main, self.protocol.text())[1]
        self.assertEqual(app_id, "ostrel")
        self.assertTrue(os.path.exists(os.path.join(SOURCE, "packaging", "desktop", app_id + ".desktop")))
        self.weston.key("shift+Tab", "shift+Tab", "space")
        self.assertEqual(self.line.read(34), DEFAULT_FRAME)
        self.assertIsNone(self.proc.poll())
        self.assert_ends_on("Escape")

    def test_about_box_is_a_modal_child_of_the_dialog_and_gives_the_focus_back(self):
        self.assertTrue(self.focused("KISS Mode Ostrel"))
        main, _ = self.protocol.toplevel("KISS Mode Ostrel")
        self.weston.key("shift+Tab", "shift+Tab")
        # weston leaves Alt+Space to the program, as X11 window managers do not.
        for number, opener in enumerate(["shift+F10", "Menu", "alt+space"]):
            with self.subTest(opener=opener):
                self.weston.key(opener)
                self.assertTrue(Desktop.until(lambda: self.menus() > number))
                self.weston.key("a")
                self.assertTrue(self.focused("About Ostrel"))
                about, _ = self.protocol.toplevel("About Ostrel")
                self.assertIn("xdg_toplevel@%s.set_parent(xdg_toplevel@%s)" % (about, main), self.protocol.text())
                self.weston.key("space")  # presses the box's OK button, not Transmit behind it
                self.assertTrue(self.focused("KISS Mode Ostrel"))
                self.assertEqual(self.line.read(34, timeout=0.5), b"")
        self.weston.key("space")  # Transmit still has the focus
        self.assertEqual(self.line.read(34), DEFAULT_FRAME)
        # A click on the dialog while the box is up leaves the keyboard with the box.
        self.weston.key("shift+F10")
        self.assertTrue(Desktop.until(lambda: self.menus() > 3))
        self.weston.key("a")
        self.assertTrue(self.focused("About Ostrel"))
        _, about = self.protocol.toplevel("About Ostrel")
        x, y = self.point_on(self.protocol.toplevel("KISS Mode Ostrel")[1])
        self.weston.x.run("xdotool", "mousemove", str(x), str(y), "click", "1")
        self.assertFalse(Desktop.until(lambda: self.protocol.keyboard_focus() != about, timeout=1))
        self.assertEqual(self.line.read(34, timeout=0.2), b"")  # and the dialog takes no input
        self.weston.key("Return")
        self.assertTrue(self.focused("KISS Mode Ostrel"))
        self.weston.key("space")
        self.assertEqual(self.line.read(34), DEFAULT_FRAME)
        self.assert_ends_on("Escape")


if __name__ == "__main__":
    unittest.main(verbosity=2)
