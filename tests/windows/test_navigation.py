#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The navigation table of our dialog manager (tests/navigation_rows.txt) against Wine's:
the same dialog (navigation.rc), built by mingw-w64 and run under Wine, where each key
goes through IsDialogMessage. Where Wine's dialog manager is known to go its own way,
the row says so below; any other difference fails."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from wine import MINGW, WINDRES, Wine, need  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROWS = os.path.join(HERE, "..", "navigation_rows.txt")

# Wine's arrow keys stop at a group box in the group (its IsDialogMessage moves the focus
# to any visible, enabled control of the group); ours pass over what takes no input, as
# our rows say.
WINE_OWN_WAY = {("radio1", "Up"): "frame", ("radio1", "Left"): "frame",
                ("radio4", "Down"): "frame", ("radio4", "Right"): "frame"}


def rows():
    with open(ROWS) as f:
        return [tuple(line.split()) for line in f if line.strip() and not line.startswith("#")]


class Navigation(unittest.TestCase):
    def test_same_rows_as_wine(self):
        need(MINGW, WINDRES)
        with tempfile.TemporaryDirectory() as work:
            res, exe = os.path.join(work, "navigation.o"), os.path.join(work, "navigation.exe")
            subprocess.run([WINDRES, os.path.join(HERE, "navigation.rc"), "-O", "coff", "-o", res],
                           check=True)
            subprocess.run([MINGW, "-O2", "-Wall", "-Wextra", "-static", "-s", "-o", exe,
                            os.path.join(HERE, "navigation.cpp"), res], check=True)
            with Wine() as wine:
                status, out = wine.run(exe)
        self.assertEqual(status, 0, out)
        seen = {(f, k): t for f, k, t in (line.split() for line in out.splitlines())}
        expected = rows()
        self.assertEqual(set(seen), {(f, k) for f, k, _ in expected})
        for start, key, ours in expected:
            with self.subTest(start=start, key=key):
                self.assertEqual(seen[start, key], WINE_OWN_WAY.get((start, key), ours))


if __name__ == "__main__":
    unittest.main()
