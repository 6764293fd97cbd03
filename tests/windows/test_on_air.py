#!/usr/bin/env python3
"""On air through the Windows build: Ostrel.exe under Wine, driven by keyboard, with
COM1 mapped to Dire Wolf's KISS pseudo-terminal; Dire Wolf's transmit audio, decoded
by atest, must hold exactly the frames pressed."""
import os
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from wine import Wine, windows_file  # noqa: E402
from tnc import KISSTNC, TEST, Direwolf, line_rate  # noqa: E402


class OnAir(unittest.TestCase):
    def test_presses_decode_as_exactly_the_frames_sent(self):
        tnc = Direwolf()
        try:
            with Wine(tnc.pty) as wine:
                proc = wine.start(windows_file("Ostrel.exe"))
                self.assertIsNotNone(wine.probe("window", "KISS Mode Ostrel"))
                wine.key("shift+Tab", "shift+Tab", "space")  # the default: N0NE at 1200 bit/s
                self.assertEqual(tnc.wait_sent(1), ["N0NE" + TEST])
                self.assertEqual(line_rate(tnc.pty), termios.B1200)
                # 4800, 9600 and 19200: choose each in the dropped list, then Transmit.
                for down, rate in ((1, termios.B4800), (2, termios.B9600), (3, termios.B19200)):
                    wine.key("Tab", "F4", "Up", "Up", "Up", *(["Down"] * down), "Return", "shift+Tab", "space")
                    self.assertEqual(len(tnc.wait_sent(1 + down)), 1 + down)
                    self.assertEqual(line_rate(tnc.pty), rate)
                # A callsign that shifts to FEND: back over COM1 to the callsign box.
                wine.key("shift+Tab", "shift+Tab", "grave", "Tab", "Tab", "space")
                sent = tnc.wait_sent(5)
                wine.key("Escape")
                self.assertEqual(proc.wait(timeout=10), 0)
            self.assertEqual(sent, ["N0NE" + TEST] * 4 + ["`" + TEST])
            tnc.wait_quiet()
            tnc.stop()
            self.assertFalse(os.path.lexists(KISSTNC), "Dire Wolf's link to its terminal is left behind")
            self.assertEqual(tnc.decode(), ["N0NE" + TEST] * 4 + ["`" + TEST])
        finally:
            tnc.stop()
            tnc.remove()


if __name__ == "__main__":
    unittest.main(verbosity=2)
