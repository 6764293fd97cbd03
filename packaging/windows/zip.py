#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a zip whose bytes depend on its contents alone: entries in name order, each
stored with the same time (SOURCE_DATE_EPOCH, given) and the same attributes.

    zip.py OUT.zip EPOCH NAME=PATH...
"""
import os
import sys
import time
import zipfile

out, epoch, entries = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
stamp = time.gmtime(max(epoch, 315532800))[:6]  # a zip cannot store a time before 1980
with zipfile.ZipFile(out + ".tmp", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    for name, path in sorted(e.split("=", 1) for e in entries):
        info = zipfile.ZipInfo(name, stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 0  # MS-DOS: attributes as Windows reads them
        info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE
        with open(path, "rb") as f:
            z.writestr(info, f.read())
os.replace(out + ".tmp", out)
