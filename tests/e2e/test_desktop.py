#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End to end: the built ostrel on Xvfb, by keyboard, sending to a pseudo-terminal."""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import DEFAULT_FRAME, OstrelOnDesktop, bound  # noqa: E402

BINARY = os.environ.get("OSTREL_BINARY", "ostrel")


class Desktop_(OstrelOnDesktop):

    def test_tab_to_transmit_sends_the_default_frame_and_escape_ends(self):
        self.desktop.key("Tab", "Tab", "Tab", "space")  # the callsign box, the checked port, Transmit
        self.assertEqual(self.line.read(34), DEFAULT_FRAME)
        self.desktop.key("Escape")
        self.assertEqual(self.proc.wait(timeout=bound(30)), 0)

    def test_window_icon_is_the_programs(self):
        icon = self.desktop.run("xprop", "-id", self.wid, "-notype", "_NET_WM_ICON")
        for size in (16, 32, 48):
            self.assertIn("Icon (%d x %d)" % (size, size), icon)

    def test_about_box_from_the_system_menu(self):
        self.desktop.key("alt+space")
        self.assertTrue(self.desktop.wait_windows(self.proc.pid, 2))  # the menu is up
        self.desktop.key("a")
        about = self.desktop.window("About Ostrel")
        self.desktop.key("Escape")
        self.assertTrue(self.desktop.gone(about))
        self.desktop.window("KISS Mode Ostrel")
        self.desktop.key("shift+Tab", "shift+Tab", "space")  # back round by the rate list to Transmit
        self.assertEqual(self.line.read(34), DEFAULT_FRAME)
        self.desktop.key("Return")  # Transmit has the focus: Enter presses it
        self.assertEqual(self.line.read(34), DEFAULT_FRAME)
        self.assertIsNone(self.proc.poll())
        self.desktop.key("Escape")
        self.assertEqual(self.proc.wait(timeout=bound(30)), 0)


class Executable(unittest.TestCase):
    def test_version_record_reads_with_readelf(self):
        out = subprocess.run(["readelf", "-p", ".ostrel.version", BINARY], capture_output=True, text=True, check=True).stdout
        for entry in ("FileVersion=1.0.0.1", "ProductVersion=1.0.0.1", "InternalName=Ostrel.exe",
                      "OriginalFilename=Ostrel.exe", "FileType=VFT_APP", "FileOS=VOS__WINDOWS32"):
            self.assertIn(entry, out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
