#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Takes docs/screenshot.png and docs/about.png: the main dialog, and the About box over
it, as a desktop with a window manager (openbox) frames them.

    scripts/screenshot.py build/ostrel
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from desktop import Desktop, Line, start_ostrel  # noqa: E402

binary = sys.argv[1] if len(sys.argv) > 1 else "build/ostrel"
docs = os.path.join(os.path.dirname(__file__), "..", "docs")


def shoot(desktop, wid, name):
    x, y, w, h = desktop.frame(wid)
    desktop.run("sleep", "0.5")
    out = os.path.join(docs, name)
    desktop.run("import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", out)
    print(out)


with Desktop(wm="openbox") as desktop:
    line = Line()
    proc = start_ostrel(desktop, binary, line.dir)
    wid = desktop.window("KISS Mode Ostrel")
    shoot(desktop, wid, "screenshot.png")
    desktop.key("shift+F10")
    desktop.wait_windows(proc.pid, 2)
    desktop.key("a")
    desktop.window("About Ostrel")
    desktop.run("xdotool", "mousemove", "0", "0")
    shoot(desktop, wid, "about.png")
    proc.terminate()
    proc.wait()
    line.close()
