#!/usr/bin/env python3
"""Takes docs/screenshot.png: the main dialog as Xvfb shows it.

    scripts/screenshot.py build/ostrel
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from desktop import Desktop, Line, start_ostrel  # noqa: E402

binary = sys.argv[1] if len(sys.argv) > 1 else "build/ostrel"
out = os.path.join(os.path.dirname(__file__), "..", "docs", "screenshot.png")
with Desktop() as desktop:
    line = Line()
    proc = start_ostrel(desktop, binary, line.dir)
    wid = desktop.window("KISS Mode Ostrel")
    desktop.run("sleep", "0.5")
    desktop.run("import", "-window", wid, out)
    proc.terminate()
    proc.wait()
    line.close()
print(out)
