#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The manual page ostrel(1) keeps in step with the program: it names the options that
`ostrel --help` names, no more and no fewer, in its synopsis and in its OPTIONS section,
carries the version `ostrel --version` prints, and renders without a warning."""
import os
import re
import subprocess
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PAGE = os.path.join(SOURCE, "packaging", "deb", "ostrel.1")
BINARY = os.environ.get("OSTREL_BINARY", "ostrel")


def ostrel(*args):
    return subprocess.run([BINARY, *args], check=True, capture_output=True, text=True, timeout=30).stdout


def section(text, name):
    """The lines of one .SH section of the page."""
    m = re.search(r"^\.SH %s\n(.*?)(?=^\.SH |\Z)" % re.escape(name), text, re.M | re.S)
    if not m:
        raise AssertionError("the manual page has no %s section" % name)
    return m[1]


def options(text):
    """The long options named in roff or plain text: --name, with roff's \\- for a minus."""
    return set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text.replace(r"\-", "-")))


class ManualPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(PAGE) as f:
            cls.page = f.read()
        cls.help = ostrel("--help")

    def test_options_section_names_the_options_of_help(self):
        # Each option of --help is a line of its own, indented: "  --ports    list ...".
        in_help = set(re.findall(r"^\s+(--[a-z][a-z-]*)\s", self.help, re.M))
        self.assertTrue(in_help)
        items = re.findall(r"^\.TP\n\.B (.*)$", section(self.page, "OPTIONS"), re.M)
        self.assertEqual(options("\n".join(items)), in_help)

    def test_synopsis_is_the_usage_line_of_help(self):
        usage = re.search(r"^usage: ostrel (.*)$", self.help, re.M)[1]
        self.assertEqual(options(section(self.page, "SYNOPSIS")), options(usage))
        self.assertEqual(options(usage), set(re.findall(r"^\s+(--[a-z][a-z-]*)\s", self.help, re.M)))

    def test_page_carries_the_version_of_the_program(self):
        version = ostrel("--version").split()[-1]
        # The title line: the first line that is no comment.
        title = next(line for line in self.page.splitlines() if not line.startswith('.\\"'))
        self.assertRegex(title, r'^\.TH OSTREL 1 "[^"]+" "Ostrel %s"' % re.escape(version))

    def test_page_has_the_sections_a_user_looks_for(self):
        for name in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "PORT FOLDER AND SLOT MAP", "KISS OVER TCP",
                     "KEYBOARD", "FILES", "ENVIRONMENT", "EXIT STATUS"):
            self.assertTrue(section(self.page, name).strip(), name)
        self.assertIn("OSTREL_PORTS_DIR", section(self.page, "ENVIRONMENT"))

    def test_page_renders_without_warnings(self):
        env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
        r = subprocess.run(["man", "--warnings", "-l", PAGE], capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertIn("ostrel - check that a KISS TNC really transmits", re.sub(r".\x08", "", r.stdout))


if __name__ == "__main__":
    unittest.main(verbosity=2)
