#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes an NSIS header that defines KB_NAME for each NAME=FILE given: the file's size
in kilobytes, rounded up, as Windows and the installer count a file's space.

    sizes.py OUT.nsh X64=Ostrel.exe ...
"""
import os
import sys

with open(sys.argv[1], "w", newline="\n") as out:
    for pair in sys.argv[2:]:
        name, path = pair.split("=", 1)
        out.write("!define KB_%s %d\n" % (name, (os.path.getsize(path) + 1023) // 1024))
