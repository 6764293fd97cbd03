#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The installer under Wine, as a user meets it: driven by keyboard through its pages, it
installs the program of the prefix's architecture under Program Files; the Start-menu
shortcut starts it; while it runs, neither the installer nor the uninstaller changes
anything; once it has ended, the uninstaller takes everything away. And the zip of this
architecture."""
import os
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
from wine import X64, Wine, windows_file  # noqa: E402
from desktop import DEFAULT_FRAME  # noqa: E402

SETUP = "Ostrel-1.0.0.1-setup.exe"
INSTALL_DIR = "C:\\Program Files\\Ostrel"
SHORTCUT = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Ostrel.lnk"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ostrel"
INSTALLED = ("LICENSE.txt", "Ostrel.exe", "README.txt", "Uninstall.exe", "ostrel-ports.reg")
MAIN = "KISS Mode Ostrel"
# The window's title on the Modern UI pages after the first: the name and a caption of one space.
PAGE, UNPAGE = "Ostrel Setup ", "Ostrel Uninstall "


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

    def state(self, wine):
        """Everything an installation leaves: its files, the shortcut and the entry."""
        folder = unix(wine, INSTALL_DIR)
        files = sorted(os.listdir(folder)) if os.path.isdir(folder) else None
        return files, os.path.isfile(unix(wine, SHORTCUT)), self.registered(wine).get("DisplayName")

    def page(self, wine, title, kind, text):
        """Waits until the window shows a control of this class whose text (its first
        line) holds this text: the page, or the message box, that shows it."""
        end = time.time() + 30
        while time.time() < end:
            shown = wine.probe("controls", title)
            if shown and any(line.startswith(kind) and text in line for line in shown["lines"].splitlines()):
                return
            time.sleep(0.2)
        self.fail("%s never showed %r" % (title, text))

    def test_install_by_keyboard_run_and_uninstall_all_or_nothing(self):
        with Wine() as wine:
            # Welcome, licence, folder, files, finish with "Run Ostrel" checked.
            setup = wine.start(windows_file(SETUP, "x86"))
            self.page(wine, "Ostrel Setup", "Static", "Welcome to Ostrel Setup")
            wine.key("alt+n")
            self.page(wine, PAGE, "RichEdit", "GNU GENERAL PUBLIC LICENSE")
            wine.key("alt+n")
            self.page(wine, PAGE, "Edit", INSTALL_DIR)
            wine.key("alt+i")
            self.page(wine, PAGE, "Button", "Run Ostrel")
            wine.key("alt+f")
            self.assertEqual(setup.wait(timeout=30), 0)
            shown = wine.probe("window", MAIN)
            self.assertIsNotNone(shown, "Finish started no Ostrel")
            self.assertEqual(shown["image"], INSTALL_DIR + "\\Ostrel.exe")

            # The program of this architecture, the README with CRLF line endings.
            installed = self.state(wine)
            self.assertEqual(installed, (list(INSTALLED), True, "Ostrel (%s)" % ("64-bit" if X64 else "32-bit")))
            with open(unix(wine, INSTALL_DIR + "\\Ostrel.exe"), "rb") as f, open(windows_file("Ostrel.exe"), "rb") as built:
                self.assertEqual(f.read(), built.read())
            with open(unix(wine, INSTALL_DIR + "\\README.txt"), "rb") as f:
                readme = f.read()
            self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"))
            self.assertGreater(readme.count(b"\r\n"), 10)
            if X64:
                self.assertFalse(os.path.exists(wine.drive_c("Program Files (x86)", "Ostrel")))
            entry = self.registered(wine)
            self.assertEqual(entry.get("DisplayVersion"), "1.0.0.1")
            self.assertEqual(entry.get("UninstallString"), '"%s\\Uninstall.exe"' % INSTALL_DIR)

            # While it runs, a silent install fails (exit status 2) and a silent uninstall
            # changes nothing. (Uninstall.exe hands over to a copy of itself in TEMP and
            # returns at once, so its status tells nothing: what it left is the check.)
            uninstaller = unix(wine, INSTALL_DIR + "\\Uninstall.exe")
            self.assertEqual(wine.run(windows_file(SETUP, "x86"), "/S")[0], 2)
            self.assertEqual(wine.run(uninstaller, "/S")[0], 0)
            time.sleep(3)
            self.assertEqual(self.state(wine), installed)
            wine.key("Escape")
            self.assertIsNotNone(wine.probe("gone", MAIN))

            # The Start-menu entry starts the installed program, which transmits.
            self.assertEqual(wine.run("start", SHORTCUT)[0], 0)
            shown = wine.probe("window", MAIN)
            self.assertIsNotNone(shown, "the shortcut started no Ostrel")
            self.assertEqual(shown["image"], INSTALL_DIR + "\\Ostrel.exe")
            wine.key("shift+Tab", "shift+Tab", "space")
            self.assertEqual(wine.read(34), DEFAULT_FRAME)

            # The uninstaller asks for Ostrel to be closed, and removes nothing yet; Retry
            # after Ostrel has ended removes everything.
            wine.start(uninstaller)
            self.page(wine, UNPAGE, "Button", "&Uninstall")
            wine.key("alt+u")
            self.page(wine, "Ostrel Uninstall", "Static", "Ostrel is running. Close it, then press Retry.")
            wine.key("Return")  # Retry, with Ostrel still running: asked again
            time.sleep(1)
            self.page(wine, "Ostrel Uninstall", "Static", "Ostrel is running. Close it, then press Retry.")
            self.assertEqual(self.state(wine), installed)
            wine.run("taskkill", "/im", "Ostrel.exe")  # closes its window, as a user would
            self.assertIsNotNone(wine.probe("gone", MAIN))
            wine.key("Return")
            self.page(wine, UNPAGE, "Static", "Completing Ostrel Uninstall")
            wine.key("alt+f")
            end = time.time() + 30
            while time.time() < end and self.state(wine) != (None, False, None):
                time.sleep(0.2)
            self.assertEqual(self.state(wine), (None, False, None))

    def test_an_upgrade_goes_where_ostrel_is_and_an_older_copys_uninstaller_leaves_the_newer_alone(self):
        tools = "C:\\Tools\\Ostrel"
        setup = windows_file(SETUP, "x86")
        with Wine() as wine:
            self.assertEqual(wine.run(setup, "/S", "/D=" + tools)[0], 0)
            self.assertEqual(wine.run(setup, "/S")[0], 0)  # the upgrade, with no folder given
            self.assertEqual(sorted(os.listdir(unix(wine, tools))), list(INSTALLED))
            self.assertFalse(os.path.exists(unix(wine, INSTALL_DIR)))
            self.assertEqual(self.registered(wine).get("InstallLocation"), tools)
            # A second copy, put elsewhere by hand, owns the shortcut and the entry; the
            # first copy's uninstaller takes its own files and leaves those. (Run in place,
            # with _?=, so that it ends only when it is done; it cannot remove itself then.)
            other = "C:\\Other\\Ostrel"  # /D= takes no quotes, so no space
            self.assertEqual(wine.run(setup, "/S", "/D=" + other)[0], 0)
            self.assertEqual(wine.run(unix(wine, tools + "\\Uninstall.exe"), "/S", "_?=" + tools)[0], 0)
            self.assertEqual(os.listdir(unix(wine, tools)), ["Uninstall.exe"])
            self.assertEqual(sorted(os.listdir(unix(wine, other))), list(INSTALLED))
            self.assertTrue(os.path.isfile(unix(wine, SHORTCUT)))
            self.assertEqual(self.registered(wine).get("InstallLocation"), other)

    def test_zip_holds_the_program_its_readme_licence_and_slot_example(self):
        arch = "x64" if X64 else "x86"
        with zipfile.ZipFile(windows_file("Ostrel-1.0.0.1-%s.zip" % arch)) as z:
            self.assertEqual(z.namelist(), ["LICENSE.txt", "Ostrel.exe", "README.txt", "ostrel-ports.reg"])
            with open(windows_file("Ostrel.exe"), "rb") as built:
                self.assertEqual(z.read("Ostrel.exe"), built.read())
            readme = z.read("README.txt")
            self.assertIn(b"Ports (COM & LPT)", readme)
            self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"))
            self.assertIn(b"GNU GENERAL PUBLIC LICENSE\r\n", z.read("LICENSE.txt"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
