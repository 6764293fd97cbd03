#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The installer under Wine, as a user meets it: driven by keyboard through its pages, it
installs the program of the prefix's architecture under Program Files; the Start-menu
shortcut starts it; while it runs, neither the installer nor the uninstaller changes
anything, and a quiet uninstall says so; once it has ended, the uninstaller takes
everything away. Browse gives a folder of Ostrel's own, another program's folder is
refused, and a second installer or uninstaller waits for the first. And the zip of this
architecture, and the slot example it carries."""
import os
import re
import sys
import tempfile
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
INSTALLED = ("LICENSE.txt", "Ostrel.com", "Ostrel.exe", "README.txt", "Uninstall.exe", "ostrel-ports.reg")
MAIN = "KISS Mode Ostrel"
PORTS_KEY = "HKCU\\Software\\Ostrel\\Ports"
SESSION_MANAGER = "HKLM\\System\\CurrentControlSet\\Control\\Session Manager"
# Exit statuses of a silent run that changed nothing.
OSTREL_RUNS, SETUP_RUNS, ANOTHER_PROGRAMS_FOLDER = 2, 3, 4
# Files of another program, by the names of Ostrel's own.
FOREIGN = {"LICENSE.txt": b"another licence\r\n", "README.txt": b"another readme\r\n", "Uninstall.exe": b"MZ another"}
# The window's title on the Modern UI pages after the first: the name and a caption of one space.
PAGE, UNPAGE = "Ostrel Setup ", "Ostrel Uninstall "
RUNNING = "Ostrel is running. Close it, then press Retry."
WELCOME = "Setup will install Ostrel 1.0.0.1 on this computer."
UPDATE = "Ostrel 1.0.0.1 is installed in %s. Setup will update it there to Ostrel 1.0.0.1" % INSTALL_DIR
SHELL = "Ostrel test shell"


def kilobytes(folder):
    """The space a folder's files take, each counted in whole kilobytes as Windows does."""
    return sum((os.path.getsize(os.path.join(folder, name)) + 1023) // 1024 for name in os.listdir(folder))


def unix(wine, path):
    return wine.drive_c(*path[3:].split("\\"))


def put_files(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def read_files(folder):
    """A folder's files and what they hold; None when there is no folder."""
    if not os.path.isdir(folder):
        return None
    files = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return files


class Installer(unittest.TestCase):
    def values(self, wine, key, *args):
        """A registry key's values, as `reg query` lists them; None when there is no key."""
        status, out = wine.run("reg", "query", key, *args)
        if status != 0:
            return None
        values = {}
        for line in out.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) >= 2 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2] if len(parts) == 3 else ""
        return values

    def registered(self, wine):
        """The uninstall entry's values; {} when there is none."""
        return self.values(wine, UNINSTALL_KEY) or {}

    def quiet_uninstall(self, wine):
        """Runs the entry's QuietUninstallString as Windows runs it (Apps, winget); its exit status."""
        shown = wine.probe("run", self.registered(wine)["QuietUninstallString"])
        self.assertIsNotNone(shown, "the quiet uninstall string did not start")
        return int(shown["status"])

    def pending_at_restart(self, wine):
        """What Windows is to remove at its next start, as one text."""
        return (self.values(wine, SESSION_MANAGER, "/v", "PendingFileRenameOperations") or {}).get(
            "PendingFileRenameOperations", "")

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

    def controls(self, wine, title):
        shown = wine.probe("controls", title)
        self.assertIsNotNone(shown, title)
        return shown["lines"].splitlines()

    def test_install_by_keyboard_run_and_uninstall_all_or_nothing(self):
        with Wine() as wine:
            # With Ostrel running, the installer asks for it to be closed before its first
            # page, and again on Retry while it still runs.
            wine.start(windows_file("Ostrel.exe"))
            self.assertIsNotNone(wine.probe("window", MAIN))
            setup = wine.start(windows_file(SETUP, "x86"))
            self.page(wine, "Ostrel Setup", "Static", RUNNING)
            wine.key("Return")
            time.sleep(1)
            self.page(wine, "Ostrel Setup", "Static", RUNNING)
            wine.run("taskkill", "/im", "Ostrel.exe")
            self.assertIsNotNone(wine.probe("gone", MAIN))
            wine.key("Return")
            # Welcome, licence, folder, files, finish with "Run Ostrel" checked; the
            # installer is branded Ostrel's, not the tool's that made it.
            self.page(wine, "Ostrel Setup", "Static", "Welcome to Ostrel Setup")
            self.page(wine, "Ostrel Setup", "Static", WELCOME)
            wine.key("alt+n")
            self.page(wine, PAGE, "RichEdit", "GNU GENERAL PUBLIC LICENSE")
            controls = self.controls(wine, PAGE)
            self.assertIn("Static=Ostrel 1.0.0.1 ", controls)
            self.assertFalse([c for c in controls if "Nullsoft" in c or "Debian" in c], controls)
            wine.key("alt+n")
            self.page(wine, PAGE, "Edit", INSTALL_DIR)
            # The page tells kilobytes up to 1024, then megabytes to a tenth.
            asked = [(float(m.group(1)), m.group(2)) for m in map(re.compile(r"Static=Space required: (\d+\.\d) (KB|MB)$").match,
                                                                 self.controls(wine, PAGE)) if m]
            self.assertEqual(len(asked), 1)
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
            # The space asked for is what the installed files take, and what Apps records.
            taken = kilobytes(unix(wine, INSTALL_DIR))
            shown, unit = asked[0]
            if unit == "KB":
                self.assertEqual(shown, taken)
            else:
                self.assertLess(abs(shown * 1024 - taken), 0.1 * 1024, (shown, taken))
            self.assertEqual(int(entry.get("EstimatedSize"), 16), taken)
            self.assertEqual(entry.get("UninstallString"), '"%s\\Uninstall.exe"' % INSTALL_DIR)

            # While it runs, a silent install fails and a quiet uninstall, run as the entry
            # gives it, changes nothing and says so: exit status 2 from both. (Run without
            # its _?=, Uninstall.exe hands over to a copy of itself in TEMP and returns 0 at once.)
            uninstaller = unix(wine, INSTALL_DIR + "\\Uninstall.exe")
            self.assertEqual(wine.run(windows_file(SETUP, "x86"), "/S")[0], OSTREL_RUNS)
            self.assertEqual(self.quiet_uninstall(wine), OSTREL_RUNS)
            self.assertEqual(self.state(wine), installed)
            wine.key("Escape")
            self.assertIsNotNone(wine.probe("gone", MAIN))

            # The Start-menu entry starts the installed program, which transmits.
            self.assertEqual(wine.run("start", SHORTCUT)[0], 0)
            shown = wine.shown(MAIN)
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

    def test_finish_starts_ostrel_with_the_token_of_the_shells_process(self):
        # Under UAC the installer runs elevated: Ostrel is started with the token of the
        # shell's process, the user who logged on. Wine starts no shell window of its own
        # (without one, Finish starts Ostrel as the installer runs: the test above) and
        # starts a process with a token as it would without: a process of the test's is
        # the shell here, and Wine tells that the installer asked for the start with a token.
        with Wine() as wine, tempfile.TemporaryFile(mode="w+") as log:
            wine.start(wine.probe_path(), "shell", SHELL)
            self.assertIsNotNone(wine.probe("window", SHELL), "the test's shell did not start")
            setup = wine.start(windows_file(SETUP, "x86"), log=log, debug="-all,fixme+advapi")
            self.page(wine, "Ostrel Setup", "Static", WELCOME)
            wine.key("alt+n")
            self.page(wine, PAGE, "RichEdit", "GNU GENERAL PUBLIC LICENSE")
            wine.key("alt+n")
            self.page(wine, PAGE, "Edit", INSTALL_DIR)
            wine.key("alt+i")
            self.page(wine, PAGE, "Button", "Run Ostrel")
            wine.key("alt+f")
            self.assertEqual(setup.wait(timeout=30), 0)
            shown = wine.shown(MAIN)
            self.assertIsNotNone(shown, "Finish started no Ostrel")
            self.assertEqual(shown["image"], INSTALL_DIR + "\\Ostrel.exe")
            log.seek(0)
            asked = [line for line in log.read().splitlines() if "CreateProcessWithTokenW" in line]
            self.assertEqual(len(asked), 1, asked)
            # "CreateProcessWithTokenW TOKEN FLAGS L"APPLICATION" ...": a token, not none.
            token = re.search(r"CreateProcessWithTokenW \(?([0-9A-Fa-f]+) ", asked[0])
            self.assertIsNotNone(token, asked[0])
            self.assertNotEqual(int(token.group(1), 16), 0)
            self.assertIn('L"%s"' % (INSTALL_DIR + "\\Ostrel.exe").replace("\\", "\\\\"), asked[0])  # as Wine quotes it
            wine.key("Escape")
            self.assertIsNotNone(wine.probe("gone", MAIN))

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

    def test_another_programs_folder_is_refused_and_browse_gives_a_folder_of_ostrels_own(self):
        tools = "C:\\Tools"
        setup = windows_file(SETUP, "x86")
        with Wine() as wine:
            put_files(unix(wine, tools), FOREIGN)
            # /D= names the folder itself: another program's is refused, silently with exit status 4.
            self.assertEqual(wine.run(setup, "/S", "/D=" + tools)[0], ANOTHER_PROGRAMS_FOLDER)
            self.assertEqual(read_files(unix(wine, tools)), FOREIGN)
            self.assertEqual(self.registered(wine), {})

            # By keyboard: the folder typed on the folder page is refused as well; Browse
            # from there gives a folder of Ostrel's own in it.
            shown_setup = wine.start(setup)
            self.page(wine, "Ostrel Setup", "Static", "Welcome to Ostrel Setup")
            wine.key("alt+n")
            self.page(wine, PAGE, "RichEdit", "GNU GENERAL PUBLIC LICENSE")
            wine.key("alt+n")
            self.page(wine, PAGE, "Edit", INSTALL_DIR)
            wine.key("ctrl+a")
            wine.type(tools)
            self.page(wine, PAGE, "Edit", tools)
            wine.key("alt+i")
            self.page(wine, "Ostrel Setup", "Static", "C:\\Tools holds another program's files.")
            wine.key("Return")
            self.page(wine, PAGE, "Static", "Choose Install Location")
            wine.key("alt+r")
            self.page(wine, "Browse for Folder", "Static", "Select the folder to install Ostrel in")
            wine.key("Return")  # OK, on the folder the page held
            self.page(wine, PAGE, "Edit", tools + "\\Ostrel")
            wine.key("alt+i")
            self.page(wine, PAGE, "Button", "Run Ostrel")
            wine.key("alt+f")
            self.assertEqual(shown_setup.wait(timeout=30), 0)  # until it ends, it holds the setup mutex
            self.assertIsNotNone(wine.shown(MAIN))
            wine.key("Escape")
            self.assertIsNotNone(wine.probe("gone", MAIN))
            ours = unix(wine, tools + "\\Ostrel")
            self.assertEqual(sorted(os.listdir(ours)), list(INSTALLED))
            self.assertEqual(read_files(unix(wine, tools)), FOREIGN)
            self.assertEqual(self.registered(wine).get("InstallLocation"), tools + "\\Ostrel")

            # The quiet uninstall removes Ostrel's files and says so; a file the user put
            # in the folder stays, and the folder with it. Its own running file goes at the
            # next restart. Another program's files are never touched.
            put_files(ours, {"notes.txt": b"mine"})
            self.assertEqual(self.quiet_uninstall(wine), 0)
            self.assertEqual(sorted(os.listdir(ours)), ["Uninstall.exe", "notes.txt"])
            self.assertIn(tools + "\\Ostrel\\Uninstall.exe", self.pending_at_restart(wine))
            self.assertEqual(read_files(unix(wine, tools)), FOREIGN)
            self.assertEqual(self.state(wine)[1:], (False, None))

    @staticmethod
    def settle(wine, setup):
        """Waits until the installers and uninstallers started before have ended: a window
        goes a moment before its process, which holds the installers' mutex (and the file it
        ran from) until it has ended, the uninstaller's copy of itself in TEMP too. A
        silent install goes through then, as for a user who waits."""
        end = time.time() + 60
        while wine.run(setup, "/S")[0] != 0 and time.time() < end:
            time.sleep(0.5)

    def test_a_second_installer_or_uninstaller_waits_for_the_first(self):
        setup = windows_file(SETUP, "x86")
        with Wine() as wine:
            self.assertEqual(wine.run(setup, "/S")[0], 0)
            installed = self.state(wine)
            # While one shows its first page, a silent installer and a quiet uninstall end
            # with exit status 3, having changed nothing.
            # (Escape is Cancel; the installer asks whether to quit, and Return is Yes.)
            # (Its welcome page says that it updates the installed Ostrel, and where.)
            for first, title, kind, page, asked in (
                    (setup, "Ostrel Setup", "Static", UPDATE, "Are you sure you want to quit"),
                    (unix(wine, INSTALL_DIR + "\\Uninstall.exe"), UNPAGE, "Button", "&Uninstall", None)):
                with self.subTest(first=title):
                    self.settle(wine, setup)
                    wine.start(first)
                    self.page(wine, title, kind, page)
                    self.assertEqual(wine.run(setup, "/S")[0], SETUP_RUNS)
                    self.assertEqual(self.quiet_uninstall(wine), SETUP_RUNS)
                    self.assertEqual(self.state(wine), installed)
                    wine.key("Escape")
                    if asked:
                        self.page(wine, title, "Static", asked)
                        wine.key("Return")
                    self.assertIsNotNone(wine.probe("gone", title))
            self.settle(wine, setup)
            # Two silent installers at once: each installs, or finds the other running; never
            # does one take the other for a running Ostrel.
            for _ in range(3):
                both = [wine.start(setup, "/S") for _ in range(2)]
                statuses = sorted(p.wait(timeout=120) for p in both)
                self.assertIn(statuses, ([0, 0], [0, SETUP_RUNS]))
                self.assertEqual(self.state(wine), installed)

    def test_the_slot_example_sets_nothing_until_a_line_is_uncommented(self):
        with Wine() as wine:
            with zipfile.ZipFile(windows_file("Ostrel-1.0.0.1-%s.zip" % ("x64" if X64 else "x86"))) as z:
                example = z.read("ostrel-ports.reg").decode("ascii")
            path = wine.drive_c("ostrel-ports.reg")

            def imported(text):
                with open(path, "w", newline="") as f:
                    f.write(text)
                self.assertEqual(wine.run("regedit", "/S", "C:\\ostrel-ports.reg")[0], 0)
                values = self.values(wine, PORTS_KEY)
                wine.run("reg", "delete", PORTS_KEY, "/f")
                return values

            # As it comes: the key, and no slot set.
            self.assertEqual(imported(example), {})
            # Each example line, its ; taken away, sets its slot and nothing else.
            for slot, value in (("COM1", "COM12"), ("COM2", "tcp:127.0.0.1:8001"), ("COM3", "tcp:127.0.0.1:8100")):
                line = '"%s"="%s"' % (slot, value)
                with self.subTest(line=line):
                    self.assertIn("\r\n;" + line + "\r\n", example)
                    self.assertEqual(imported(example.replace(";" + line, line)), {slot: value})

    def test_zip_holds_the_program_its_readme_licence_and_slot_example(self):
        arch = "x64" if X64 else "x86"
        with zipfile.ZipFile(windows_file("Ostrel-1.0.0.1-%s.zip" % arch)) as z:
            self.assertEqual(z.namelist(), ["LICENSE.txt", "Ostrel.com", "Ostrel.exe", "README.txt", "ostrel-ports.reg"])
            for name in ("Ostrel.exe", "Ostrel.com"):
                with open(windows_file(name), "rb") as built:
                    self.assertEqual(z.read(name), built.read())
            readme = z.read("README.txt")
            self.assertIn(b"Ports (COM & LPT)", readme)
            self.assertEqual(readme.count(b"\n"), readme.count(b"\r\n"))
            self.assertIn(b"GNU GENERAL PUBLIC LICENSE\r\n", z.read("LICENSE.txt"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
