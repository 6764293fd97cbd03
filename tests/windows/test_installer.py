#!/usr/bin/env python3
"""The installer under Wine: a silent install under Program Files, the Start-menu
shortcut starts the installed program, and the uninstaller takes everything away again."""
import os
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from wine import Wine, windows_file  # noqa: E402
from desktop import DEFAULT_FRAME  # noqa: E402

SETUP = "Ostrel-1.0.0.1-setup.exe"
INSTALL_DIR = "C:\\Program Files\\Ostrel"
SHORTCUT = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Ostrel.lnk"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ostrel"


def unix(wine, path):
    return wine.drive_c(*path[3:].split("\\"))


class Installer(unittest.TestCase):
    def registered(self, wine):
        """The uninstall entry's values, as `reg query` lists them; {} when there is none."""
        status, out = wine.run("reg", "query", UNINSTALL_KEY)
        if status != 0:
            return {}
        values = {}
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2]
        return values

    def test_installs_silently_starts_from_the_start_menu_and_uninstalls(self):
        with Wine() as wine:
            status, _ = wine.run(windows_file(SETUP), "/S")
            self.assertEqual(status, 0)
            for name in ("Ostrel.exe", "README.txt", "ostrel-ports.reg", "Uninstall.exe"):
                self.assertTrue(os.path.isfile(unix(wine, INSTALL_DIR + "\\" + name)), name)
            with open(unix(wine, INSTALL_DIR + "\\Ostrel.exe"), "rb") as installed, \
                    open(windows_file("Ostrel.exe"), "rb") as built:
                self.assertEqual(installed.read(), built.read())
            self.assertTrue(os.path.isfile(unix(wine, SHORTCUT)))
            entry = self.registered(wine)
            self.assertEqual(entry.get("DisplayName"), "Ostrel")
            self.assertEqual(entry.get("DisplayVersion"), "1.0.0.1")
            self.assertEqual(entry.get("Publisher"), "The Ostrel developers")
            self.assertEqual(entry.get("DisplayIcon"), INSTALL_DIR + "\\Ostrel.exe,0")
            self.assertEqual(entry.get("UninstallString"), '"%s\\Uninstall.exe"' % INSTALL_DIR)

            status, _ = wine.run("start", SHORTCUT)
            self.assertEqual(status, 0)
            shown = wine.probe("window", "KISS Mode Ostrel")
            self.assertIsNotNone(shown, "the shortcut started no Ostrel")
            self.assertEqual(shown["image"], INSTALL_DIR + "\\Ostrel.exe")
            wine.key("shift+Tab", "shift+Tab", "space")
            self.assertEqual(wine.read(34), DEFAULT_FRAME)
            wine.key("Escape")
            self.assertIsNotNone(wine.probe("gone", "KISS Mode Ostrel"))

            # The uninstaller copies itself away, returns, and removes everything after.
            status, _ = wine.run(unix(wine, INSTALL_DIR + "\\Uninstall.exe"), "/S")
            self.assertEqual(status, 0)
            end = time.time() + 30
            while time.time() < end and os.path.exists(unix(wine, INSTALL_DIR)):
                time.sleep(0.2)
            self.assertFalse(os.path.exists(unix(wine, INSTALL_DIR)))
            self.assertFalse(os.path.exists(unix(wine, SHORTCUT)))
            self.assertEqual(self.registered(wine), {})

    def test_zip_holds_the_program_and_its_readme(self):
        with zipfile.ZipFile(windows_file("Ostrel-1.0.0.1.zip")) as z:
            self.assertEqual(sorted(z.namelist()), ["Ostrel.exe", "README.txt", "ostrel-ports.reg"])
            with open(windows_file("Ostrel.exe"), "rb") as built:
                self.assertEqual(z.read("Ostrel.exe"), built.read())
            self.assertIn(b"Ports (COM & LPT)", z.read("README.txt"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
