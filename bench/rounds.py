# SPDX-License-Identifier: GPL-3.0-or-later
"""What the start-up benchmarks share: starting a program and waiting, with a bound, for
its window; running the contestants in turn, round after round; and the median of the
per-round ratios with their interquartile range."""
import statistics
import subprocess
import time


class NotShown(Exception):
    pass


def quantiles(values):
    """The first quartile, the median and the third quartile."""
    if len(values) == 1:
        return values[0], values[0], values[0]
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q2, q3


def describe(values, fmt="%.1f"):
    q1, q2, q3 = quantiles(values)
    return ("%s (IQR %s-%s)" % (fmt, fmt, fmt)) % (q2, q1, q3)


def wait_shown(shown, proc, what, timeout):
    """Waits for shown() to hold, at most timeout seconds; the time it took. Raises NotShown
    when the program ends first or the time runs out."""
    start = time.perf_counter()
    deadline = start + timeout
    while not shown():
        if proc.poll() is not None:
            raise NotShown("%s ended (exit status %s) without showing its window" % (what, proc.returncode))
        if time.perf_counter() > deadline:
            raise NotShown("%s did not show its window within %g s" % (what, timeout))
        time.sleep(0.002)
    return time.perf_counter() - start


def stop(proc):
    proc.kill()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass


def in_turn(names, rounds, measure):
    """Runs measure(name) for each name in turn, round after round, starting each round one
    further along the list so that no one always goes first. {name: [result per round]};
    a round in which one of them failed is left out, and reported."""
    results = {name: [] for name in names}
    failures = []
    for r in range(rounds):
        order = names[r % len(names):] + names[:r % len(names)]
        got = {}
        for name in order:
            try:
                got[name] = measure(name)
            except NotShown as e:
                failures.append("round %d: %s" % (r + 1, e))
                break
        else:
            for name in names:
                results[name].append(got[name])
    return results, failures
