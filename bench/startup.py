#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up to a shown window on Xvfb, and resident memory then, for ostrel and for a
bare Qt dialog of the same size, empty and holding the same widgets; and ostrel again with
its port folder on a file system that never answers (a FUSE mount nobody serves; needs
root and /dev/fuse, else left out). They start in turn, round after round; the figures are
medians over the rounds, and the ratios the median of the per-round ratios, each with its
interquartile range.

    bench/startup.py build-bench/ostrel build-bench/bench/bench_bare_dialog [rounds]
"""
import contextlib
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from desktop import Desktop  # noqa: E402
from hung import HungMount  # noqa: E402
from rounds import describe, in_turn, stop, wait_shown  # noqa: E402

TIMEOUT = 10  # seconds for a window to show; a start takes well under one


def main():
    ostrel, bare = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    programs = {"ostrel": ([ostrel], "KISS Mode Ostrel", {}), "bare": ([bare], "Bare Dialog", {}),
                "same widgets": ([bare, "controls"], "Bare Dialog", {})}
    with contextlib.ExitStack() as stack:
        try:
            hung = stack.enter_context(HungMount())
            programs["hung folder"] = ([ostrel], "KISS Mode Ostrel", {"OSTREL_PORTS_DIR": hung.path + "/ports"})
        except unittest.SkipTest as e:
            print("left out, ostrel with its port folder on a mount that never answers: %s" % e)
        desktop = stack.enter_context(Desktop())

        def shown(title):
            return bool(desktop.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % title, check=False))

        def measure(name):
            command, title, extra = programs[name]
            env = dict(os.environ, DISPLAY=desktop.display, **extra)
            proc = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                took = wait_shown(lambda: shown(title), proc, " ".join(command), TIMEOUT)
                time.sleep(0.3)
                with open("/proc/%d/status" % proc.pid) as f:
                    rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS")) / 1024
            finally:
                stop(proc)
            # The next start must not find this window still mapped.
            desktop.until(lambda: not shown(title), timeout=TIMEOUT)
            return took * 1000, rss

        results, failures = in_turn(list(programs), rounds, measure)
    for failure in failures:
        print("failed: " + failure)
    n = len(results["ostrel"])
    if not n:
        sys.exit("no round completed")
    print("over %d rounds, each starting %s in turn:" % (n, ", ".join(programs)))
    for what, i, unit in (("start-up to shown window", 0, "ms"), ("resident memory", 1, "MiB")):
        o, b, c = ([r[i] for r in results[k]] for k in ("ostrel", "bare", "same widgets"))
        print("%-25s ostrel %s %s; bare dialog %s; with the same widgets %s"
              % (what + ":", describe(o), unit, describe(b), describe(c)))
        print("%-25s ostrel / bare dialog %s; ostrel / same widgets %s"
              % ("", describe([x / y for x, y in zip(o, b)], "%.2f"), describe([x / y for x, y in zip(o, c)], "%.2f")))
        if "hung folder" in results:
            h = [r[i] for r in results["hung folder"]]
            print("%-25s with the port folder on a mount that never answers %s %s; / ostrel %s"
                  % ("", describe(h), unit, describe([x / y for x, y in zip(h, o)], "%.2f")))
    sys.exit(1 if failures else 0)


main()
