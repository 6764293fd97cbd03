#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Sets the mode of each member of a .deb's ar archive to 100644, as dpkg-deb writes it.
cpack takes the modes from the files it wrote, so they follow the builder's umask, and
two builds under different umasks would differ in those bytes alone."""
import sys

for path in sys.argv[1:]:
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        if not data.startswith(b"!<arch>\n"):
            sys.exit("%s: not an ar archive" % path)
        pos = 8
        while pos < len(data):
            # name 16, time 12, owner 6, group 6, mode 8, size 10, "`\n" 2
            if data[pos + 58:pos + 60] != b"`\n":
                sys.exit("%s: bad ar member header at %d" % (path, pos))
            data[pos + 40:pos + 48] = b"100644  "
            size = int(data[pos + 48:pos + 58])
            pos += 60 + size + (size & 1)
        f.seek(0)
        f.write(data)
