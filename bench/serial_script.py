#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What a user would otherwise script: python3-serial opening the port, setting
1200 8N1, writing the frame and closing, timed per press (interpreter start excluded)."""
import os
import sys
import time

import serial

FRAME = bytes.fromhex("c000a88aa6a84040609c609c8a40406103f054686973206973206120746573742ec0")
master, slave = os.openpty()
path = os.ttyname(slave)
n = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
start = time.perf_counter()
for _ in range(n):
    with serial.Serial(path, 1200, bytesize=8, parity="N", stopbits=1, exclusive=True) as port:
        port.write(FRAME)
    os.read(master, 64)
took = time.perf_counter() - start
print("python3-serial press: %.1f us (%d presses)" % (took / n * 1e6, n))

# The same press as a script run from the shell, the way a user would run it.
import statistics  # noqa: E402
import subprocess  # noqa: E402

once = ("import serial; p = serial.Serial(%r, 1200, bytesize=8, parity='N', stopbits=1, exclusive=True); "
        "p.write(bytes.fromhex(%r)); p.close()" % (path, FRAME.hex()))
runs = []
for _ in range(20):
    start = time.perf_counter()
    subprocess.run([sys.executable, "-c", once], check=True)
    runs.append(time.perf_counter() - start)
    os.read(master, 64)
print("python3-serial script run: %.1f ms (median of 20)" % (statistics.median(runs) * 1e3))
