#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""On air through the Windows build: Ostrel.exe under Wine, driven by keyboard, with
COM1 mapped to Dire Wolf's KISS pseudo-terminal, or set to its KISS TCP port; Dire Wolf's
transmit audio, decoded by atest, must hold exactly the frames pressed."""
import importlib.util
import os
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from wine import Wine, set_values, windows_file  # noqa: E402
from tnc import TEST, Direwolf, line_rate  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources"))
from rates import RATES  # noqa: E402

# A port Dire Wolf takes, as the Linux on-air test picks it (tests/e2e/test_on_air.py).
_e2e = importlib.util.spec_from_file_location("e2e_on_air", os.path.join(os.path.dirname(__file__), "..", "e2e", "test_on_air.py"))
e2e_on_air = importlib.util.module_from_spec(_e2e)
_e2e.loader.exec_module(e2e_on_air)
free_port = e2e_on_air.free_port


class OnAir(unittest.TestCase):
    def test_presses_decode_as_exactly_the_frames_sent(self):
        tnc = Direwolf()
        try:
            with Wine(tnc.pty) as wine:
                proc = wine.start(windows_file("Ostrel.exe"))
                self.assertIsNotNone(wine.shown("KISS Mode Ostrel"))
                wine.key("shift+Tab", "shift+Tab", "space")  # the default: N0NE at 1200 bit/s
                self.assertEqual(tnc.wait_sent(1), ["N0NE" + TEST])
                self.assertEqual(line_rate(tnc.pty), getattr(termios, "B%d" % RATES[0]))
                # The other rates of the list: choose each in the dropped list, then Transmit.
                for down, rate in enumerate(RATES[1:], 1):
                    wine.key("Tab", "F4", *["Up"] * (len(RATES) - 1), *(["Down"] * down), "Return", "shift+Tab", "space")
                    self.assertEqual(len(tnc.wait_sent(1 + down)), 1 + down)
                    self.assertEqual(line_rate(tnc.pty), getattr(termios, "B%d" % rate))
                # A callsign that shifts to FEND: back over COM1 to the callsign box.
                wine.key("shift+Tab", "shift+Tab", "grave", "Tab", "Tab", "space")
                sent = tnc.wait_sent(len(RATES) + 1)
                wine.key("Escape")
                self.assertEqual(proc.wait(timeout=30), 0)
            tnc.assert_on_air(self, sent, ["N0NE" + TEST] * len(RATES) + ["`" + TEST])
        finally:
            tnc.stop()
            tnc.remove()

    def test_a_tcp_slot_reaches_direwolfs_kiss_port(self):
        tnc = Direwolf(kissport=free_port())
        try:
            with Wine(slot=9) as wine:  # no pseudo-terminal on any slot
                set_values(wine.prefix, r"HKEY_CURRENT_USER\Software\Ostrel\Ports",
                           {"COM1": "tcp:127.0.0.1:%d" % tnc.kissport})
                proc = wine.start(windows_file("Ostrel.exe"))
                self.assertIsNotNone(wine.shown("KISS Mode Ostrel"))
                wine.key("shift+Tab", "shift+Tab", "space")
                self.assertEqual(tnc.wait_sent(1), ["N0NE" + TEST])
                wine.key("shift+Tab", "shift+Tab", "grave", "Tab", "Tab", "space")
                sent = tnc.wait_sent(2)
                wine.key("Escape")
                self.assertEqual(proc.wait(timeout=30), 0)
            tnc.assert_on_air(self, sent, ["N0NE" + TEST, "`" + TEST])
        finally:
            tnc.stop()
            tnc.remove()


if __name__ == "__main__":
    unittest.main(verbosity=2)
