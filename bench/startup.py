#!/usr/bin/env python3
"""Start-up to a shown window on Xvfb, and resident memory then, for ostrel and for a
bare Qt dialog of the same size. Median of N runs each.

    bench/startup.py build-bench/ostrel build-bench/bench/bench_bare_dialog [N]
"""
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from desktop import Desktop  # noqa: E402


def shown(desktop, title):
    out = desktop.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % title, check=False)
    return bool(out)


def measure(desktop, command, title, runs):
    times, rss = [], []
    env = dict(os.environ, DISPLAY=desktop.display)
    for _ in range(runs):
        start = time.perf_counter()
        proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while not shown(desktop, title):
            time.sleep(0.002)
        times.append(time.perf_counter() - start)
        time.sleep(0.3)
        with open("/proc/%d/status" % proc.pid) as f:
            rss.append(next(int(l.split()[1]) for l in f if l.startswith("VmRSS")))
        proc.terminate()
        proc.wait()
    return statistics.median(times) * 1000, statistics.median(rss) / 1024


runs = int(sys.argv[3]) if len(sys.argv) > 3 else 20
with Desktop() as desktop:
    o = measure(desktop, [sys.argv[1]], "KISS Mode Ostrel", runs)
    b = measure(desktop, [sys.argv[2]], "Bare Dialog", runs)
    c = measure(desktop, [sys.argv[2], "controls"], "Bare Dialog", runs)
for what, i, unit in (("start-up to shown window", 0, "ms"), ("resident memory", 1, "MiB")):
    print("%-25s ostrel %.1f %s; bare dialog %.1f (ratio %.2f); bare dialog with the same widgets %.1f (ratio %.2f)"
          % (what + ":", o[i], unit, b[i], o[i] / b[i], c[i], o[i] / c[i]))
