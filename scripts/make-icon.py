#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws Ostrel's icon, an antenna mast sending waves, and writes it as a Windows icon
group (48, 32 and 16 px, each at 4, 8 and 24 bits per pixel) and as PNG files for the
desktop's icon theme.

    scripts/make-icon.py resources/Ostrel.ico resources/icons
"""
import math
import os
import struct
import sys
import zlib

BLUE, DARK, WHITE, AMBER, CLEAR = range(5)
RGB = {BLUE: (31, 78, 154), DARK: (16, 40, 90), WHITE: (255, 255, 255), AMBER: (255, 176, 0)}
# The 16 colours of a 4-bit icon, and the one each part takes there.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
VGA_INDEX = {BLUE: 4, DARK: 0, WHITE: 15, AMBER: 11, CLEAR: 0}


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def part_at(x, y, size):
    """The part of the drawing under point (x, y) of the unit square."""
    # Strokes keep at least about one pixel of width at 16 px.
    px = 1.0 / size
    r = 0.2
    cx, cy = min(max(x, r + 0.03), 0.97 - r), min(max(y, r + 0.03), 0.97 - r)
    d = math.hypot(x - cx, y - cy)
    if d > r:
        return CLEAR
    hx, hy = 0.5, 0.34
    if math.hypot(x - hx, y - hy) < max(0.085, 1.2 * px):
        return AMBER
    mast = max(0.05, 0.55 * px)
    if (segment_distance(x, y, 0.5, 0.4, 0.5, 0.86) < mast or
            segment_distance(x, y, 0.5, 0.58, 0.32, 0.86) < mast * 0.8 or
            segment_distance(x, y, 0.5, 0.58, 0.68, 0.86) < mast * 0.8):
        return WHITE
    wave = max(0.03, 0.5 * px)
    dist = math.hypot(x - hx, y - hy)
    angle = abs(math.degrees(math.atan2(y - hy, abs(x - hx))))
    if angle < 42 and (abs(dist - 0.2) < wave or abs(dist - 0.33) < wave):
        return AMBER
    if d > r - max(0.03, 0.6 * px):
        return DARK
    return BLUE


def render(size, samples):
    """RGBA rows, top first, and for 4-bit images the part at each pixel's centre."""
    rows, parts = [], []
    for j in range(size):
        row, prow = [], []
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(samples):
                for si in range(samples):
                    p = part_at((i + (si + 0.5) / samples) / size, (j + (sj + 0.5) / samples) / size, size)
                    if p != CLEAR:
                        c = RGB[p]
                        acc = [acc[0] + c[0], acc[1] + c[1], acc[2] + c[2], acc[3] + 1]
            n = samples * samples
            a = acc[3] / n
            rgb = tuple(int(round(v / acc[3])) for v in acc[:3]) if acc[3] else (0, 0, 0)
            row.append((rgb, a))
            prow.append(part_at((i + 0.5) / size, (j + 0.5) / size, size))
        rows.append(row)
        parts.append(prow)
    return rows, parts


def cube_palette():
    levels = [0, 51, 102, 153, 204, 255]
    pal = [(r, g, b) for r in levels for g in levels for b in levels]
    pal += [(v, v, v) for v in range(8, 248, 6)][:256 - len(pal)]
    return pal


def nearest(pal, c):
    return min(range(len(pal)), key=lambda k: sum((pal[k][t] - c[t]) ** 2 for t in range(3)))


def padded(row_bytes):
    return row_bytes + b"\0" * ((-len(row_bytes)) % 4)


def image(size, bits):
    rows, parts = render(size, 1 if bits == 4 else 4)
    mask_rows, xor_rows = [], []
    pal = VGA if bits == 4 else cube_palette() if bits == 8 else []
    for j in reversed(range(size)):  # bitmaps are stored bottom-up
        mask_bits, px = [], []
        for i in range(size):
            (rgb, a), part = rows[j][i], parts[j][i]
            clear = part == CLEAR if bits == 4 else a < 0.5
            mask_bits.append(1 if clear else 0)
            if bits == 4:
                px.append(VGA_INDEX[part])
            elif bits == 8:
                px.append(0 if clear else nearest(pal, rgb))
            else:
                px.append((0, 0, 0) if clear else rgb)
        if bits == 4:
            data = bytes((px[i] << 4) | px[i + 1] for i in range(0, size, 2))
        elif bits == 8:
            data = bytes(px)
        else:
            data = b"".join(bytes((b, g, r)) for r, g, b in px)
        xor_rows.append(padded(data))
        mask = bytearray((size + 7) // 8)
        for i, m in enumerate(mask_bits):
            if m:
                mask[i // 8] |= 0x80 >> (i % 8)
        mask_rows.append(padded(bytes(mask)))
    colours = len(pal)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         sum(map(len, xor_rows)) + sum(map(len, mask_rows)), 0, 0, colours, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in pal)
    return header + palette + b"".join(xor_rows) + b"".join(mask_rows), colours


def png(size):
    rows, _ = render(size, 4)
    raw = b"".join(b"\0" + b"".join(bytes(rgb) + bytes([int(round(a * 255))]) for rgb, a in row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path, png_dir):
    images = [(s, b) + image(s, b) for s in (48, 32, 16) for b in (4, 8, 24)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, bits, data, colours in images:
        out += struct.pack("<BBBBHHII", size, size, colours if colours < 256 else 0, 0, 1, bits, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, _, data, _ in images)
    with open(path, "wb") as f:
        f.write(out)
    os.makedirs(png_dir, exist_ok=True)
    for size in (16, 32, 48):
        with open(os.path.join(png_dir, "ostrel-%d.png" % size), "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
