#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the picture at the side of the installer's welcome and finish pages, 164 x 314
pixels as those pages take it: Ostrel's icon, drawn by scripts/make-icon.py at 120 px,
on a white ground that turns to the icon's blue at the foot. A 24-bit BMP; the same
script gives the same bytes.

    bitmap.py OUT.bmp
"""
import importlib.util
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
source = importlib.util.spec_from_file_location("make_icon", os.path.join(HERE, "..", "..", "scripts", "make-icon.py"))
icon = importlib.util.module_from_spec(source)
source.loader.exec_module(icon)

WIDTH, HEIGHT = 164, 314
ICON, ICON_TOP = 120, 44
FOOT = 70  # the last rows blend from white into the icon's blue


def ground(y):
    t = max(0, y - (HEIGHT - FOOT)) / FOOT
    return tuple(int(round(255 + (c - 255) * t)) for c in icon.RGB[icon.BLUE])


def picture():
    """Rows of (r, g, b), top first."""
    rows = [[ground(y)] * WIDTH for y in range(HEIGHT)]
    drawn, _ = icon.render(ICON, 4)
    left = (WIDTH - ICON) // 2
    for j, row in enumerate(drawn):
        y = ICON_TOP + j
        out = list(rows[y])
        for i, (rgb, a) in enumerate(row):
            under = out[left + i]
            out[left + i] = tuple(int(round(under[k] + (rgb[k] - under[k]) * a)) for k in range(3))
        rows[y] = out
    return rows


def bmp(rows):
    width, height = len(rows[0]), len(rows)
    stride = (width * 3 + 3) // 4 * 4
    pixels = b"".join(b"".join(bytes((b, g, r)) for r, g, b in row).ljust(stride, b"\0") for row in reversed(rows))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    return header + info + pixels


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(bmp(picture()))
