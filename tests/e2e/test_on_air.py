#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""On air: the built ostrel, driven by keyboard on Xvfb, sends to Dire Wolf as its KISS
TNC; Dire Wolf's transmit audio, decoded by atest, must hold exactly the frames pressed."""
import glob
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import Desktop, start_ostrel  # noqa: E402
from tnc import KISSTNC, TEST, Direwolf, line_rate  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources"))
from rates import RATES  # noqa: E402

BINARY = os.environ.get("OSTREL_BINARY", "ostrel")


def free_port():
    """A free TCP port that Dire Wolf takes (it refuses ports above 49151), not its usual 8001."""
    for port in random.sample(range(20000, 40000), 200):
        with socket.socket() as s:
            try:
                s.bind(("0.0.0.0", port))
                return port
            except OSError:
                continue
    raise RuntimeError("no free port")


class OnAir(unittest.TestCase):
    def test_presses_decode_as_exactly_the_frames_sent(self):
        tnc = Direwolf()
        ports = tempfile.mkdtemp(prefix="ostrel-ports-")
        try:
            os.symlink(tnc.pty, os.path.join(ports, "COM1"))
            with Desktop() as desktop:
                proc = start_ostrel(desktop, BINARY, ports)
                try:
                    desktop.window("KISS Mode Ostrel")
                    desktop.key("shift+Tab", "shift+Tab", "space")  # Transmit, by the rate list: N0NE at 1200 bit/s
                    self.assertEqual(tnc.wait_sent(1), ["N0NE" + TEST])
                    self.assertEqual(line_rate(tnc.pty), getattr(termios, "B%d" % RATES[0]))
                    # The other rates of the list: choose each in the dropped list, then Transmit.
                    for down, rate in enumerate(RATES[1:], 1):
                        desktop.key("Tab", "alt+Down", "Home", *(["Down"] * down), "Return", "shift+Tab", "space")
                        self.assertEqual(len(tnc.wait_sent(1 + down)), 1 + down)
                        self.assertEqual(line_rate(tnc.pty), getattr(termios, "B%d" % rate))
                    # A callsign that shifts to FEND: back past the checked port to the callsign box.
                    desktop.key("shift+Tab", "shift+Tab", "grave", "Tab", "Tab", "space")
                    sent = tnc.wait_sent(len(RATES) + 1)
                    desktop.key("Escape")
                    self.assertEqual(proc.wait(timeout=30), 0)
                finally:
                    if proc.poll() is None:
                        proc.kill()
            tnc.assert_on_air(self, sent, ["N0NE" + TEST] * len(RATES) + ["`" + TEST])
        finally:
            tnc.stop()
            tnc.remove()
            shutil.rmtree(ports, ignore_errors=True)


class OnAirOverTcp(unittest.TestCase):
    def test_a_tcp_slot_reaches_direwolfs_kiss_port(self):
        tnc = Direwolf(kissport=free_port())
        ports = tempfile.mkdtemp(prefix="ostrel-ports-")
        try:
            os.symlink("tcp:127.0.0.1:%d" % tnc.kissport, os.path.join(ports, "COM1"))
            with Desktop() as desktop:
                proc = start_ostrel(desktop, BINARY, ports)
                try:
                    desktop.window("KISS Mode Ostrel")
                    desktop.key("shift+Tab", "shift+Tab", "space")  # Transmit: N0NE
                    self.assertEqual(tnc.wait_sent(1), ["N0NE" + TEST])
                    # A callsign that shifts to FEND: round from Transmit to the callsign box, and back.
                    desktop.key("Tab", "Tab", "Tab", "grave", "shift+Tab", "shift+Tab", "shift+Tab", "space")
                    sent = tnc.wait_sent(2)
                    desktop.key("Escape")
                    self.assertEqual(proc.wait(timeout=30), 0)
                finally:
                    if proc.poll() is None:
                        proc.kill()
            tnc.assert_on_air(self, sent, ["N0NE" + TEST, "`" + TEST])
        finally:
            tnc.stop()
            tnc.remove()
            shutil.rmtree(ports, ignore_errors=True)


class Demo(unittest.TestCase):
    def test_demo_shows_each_press_and_leaves_nothing_behind(self):
        demo = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "demo")
        before = set(glob.glob("/tmp/ostrel-demo-*"))
        with Desktop() as desktop:
            env = dict(os.environ, DISPLAY=desktop.display, OSTREL_BINARY=BINARY,
                       DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/ostrel-no-session-bus")  # as in start_ostrel
            env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
            env.pop("QT_QPA_PLATFORM", None)
            proc = subprocess.Popen([demo], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True,
                                    start_new_session=True)
            try:
                desktop.window("KISS Mode Ostrel")
                temp = set(glob.glob("/tmp/ostrel-demo-*")) - before
                self.assertEqual(len(temp), 1)
                (temp,) = temp
                direwolf = subprocess.run(["pgrep", "-f", "direwolf -c direwolf.conf"], capture_output=True,
                                          text=True).stdout.split()
                self.assertTrue(direwolf)
                def taken():  # the frames Dire Wolf has taken for transmission, as its log shows them
                    with open(os.path.join(temp, "direwolf.log")) as f:
                        return f.read().count("[0L] N0NE" + TEST)
                desktop.key("shift+Tab", "shift+Tab", "space")
                self.assertTrue(Desktop.until(lambda: taken() == 1, 60))
                desktop.key("space")
                self.assertTrue(Desktop.until(lambda: taken() == 2, 60))
                desktop.key("Escape")
                try:
                    out, _ = proc.communicate(timeout=20)
                except subprocess.TimeoutExpired:
                    print(subprocess.run(["ps", "-ef", "--forest"], capture_output=True, text=True).stdout[-3000:])
                    raise
            finally:
                if proc.poll() is None:
                    os.killpg(proc.pid, 9)
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(out.count("Dire Wolf transmits: N0NE" + TEST), 2, out)
        self.assertFalse(os.path.exists(temp))
        self.assertFalse(os.path.lexists(KISSTNC), "Dire Wolf's link to the demo's terminal is left behind")
        for pid in direwolf:
            self.assertFalse(os.path.exists("/proc/%s" % pid), "direwolf %s is still running" % pid)


if __name__ == "__main__":
    unittest.main(verbosity=2)
