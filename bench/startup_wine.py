#!/usr/bin/env python3
"""Under Wine on Xvfb: start-up to a shown window of Ostrel.exe and of a bare Win32
dialog of the same size built the same way (empty, and holding the same controls),
median of N runs each, cold (no Wine
server running: each start brings up the server and Wine's services) and warm (a
server kept running). Then the sizes of the Windows files.

    bench/startup_wine.py build-windows/x64/Ostrel.exe build-windows/x64/bench/bare_dialog.exe [N]
    (OSTREL_WINDOWS_ARCH=x86 with the files of build-windows/x86: the 32-bit program in a 32-bit prefix)
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "windows"))
from wine import WINE, WINESERVER, Wine, shut_down  # noqa: E402


def shown(wine, title):
    return bool(wine.desktop.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % title, check=False))


def measure(wine, command, title, runs, warm):
    times = []
    server = subprocess.Popen([WINESERVER, "-p", "-f"], env=wine.env()) if warm else None
    if warm:  # the first start brings up Wine's services; measure the starts after it
        subprocess.run([WINE, "cmd", "/c", "exit"], env=wine.env(), stdout=subprocess.DEVNULL)
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.Popen([WINE, *command], env=wine.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not shown(wine, title):
            time.sleep(0.002)
        times.append(time.perf_counter() - start)
        proc.kill()
        proc.wait()
        if not warm:
            shut_down(wine.prefix)
    if server:
        shut_down(wine.prefix)
        server.wait()
    return statistics.median(times) * 1000


ostrel, bare = sys.argv[1], sys.argv[2]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 10
with Wine() as wine:
    shut_down(wine.prefix)
    for warm in (False, True):
        o = measure(wine, [ostrel], "KISS Mode Ostrel", runs, warm)
        b = measure(wine, [bare], "Bare Dialog", runs, warm)
        c = measure(wine, [bare, "controls"], "Bare Dialog", runs, warm)
        print("start-up to shown window, %s: Ostrel.exe %.0f ms; bare dialog %.0f ms (ratio %.2f); "
              "bare dialog with the same controls %.0f ms (ratio %.2f)"
              % ("warm" if warm else "cold", o, b, o / b, c, o / c))
folder = os.path.dirname(ostrel)
for name in ("Ostrel.exe", "bench/bare_dialog.exe", "Ostrel-1.0.0.1-setup.exe", "Ostrel-1.0.0.1-x64.zip",
             "Ostrel-1.0.0.1-x86.zip"):
    path = os.path.join(folder, name)
    if os.path.exists(path):
        print("%-25s %7d bytes (%.0f KiB)" % (name + ":", os.path.getsize(path), os.path.getsize(path) / 1024))
