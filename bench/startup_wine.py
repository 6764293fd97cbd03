#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Under Wine on Xvfb: start-up to a shown window of Ostrel.exe and of a bare Win32
dialog of the same size built the same way (empty, and holding the same controls), cold
(no Wine server running: each start brings up the server and Wine's services) and warm
(a server kept running). The three start in turn, round after round; the figures are
medians over the rounds, and the ratios the median of the per-round ratios, each with
its interquartile range. Then the sizes of the Windows files.

Every wait has a bound: a start that shows no window in time, or ends first, fails with
what Wine said on its standard error, and its round is left out.

    bench/startup_wine.py build-windows/x64/Ostrel.exe build-windows/x64/bench/bare_dialog.exe [N]
    (OSTREL_WINDOWS_ARCH=x86 with the files of build-windows/x86: the 32-bit program in a 32-bit prefix)
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "windows"))
from wine import WINE, WINESERVER, Wine  # noqa: E402
from rounds import NotShown, describe, in_turn, stop, wait_shown  # noqa: E402

TIMEOUT = {False: 30, True: 10}  # seconds for a window to show, cold and warm


def run_bounded(command, env, timeout=60):
    subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=timeout)


def shut_down_bounded(wine):
    try:
        run_bounded([WINESERVER, "-k"], wine.env(), timeout=30)
        run_bounded([WINESERVER, "-w"], wine.env(), timeout=30)
    except subprocess.TimeoutExpired:
        raise SystemExit("the Wine server did not end within 30 s")


def main():
    ostrel, bare = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 10
    programs = {"Ostrel.exe": ([ostrel], "KISS Mode Ostrel"), "bare": ([bare], "Bare Dialog"),
                "same controls": ([bare, "controls"], "Bare Dialog")}
    all_failures = []
    with Wine() as wine:
        shut_down_bounded(wine)

        def shown(title):
            return bool(wine.desktop.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % title, check=False))

        for warm in (False, True):
            server = subprocess.Popen([WINESERVER, "-p", "-f"], env=wine.env()) if warm else None
            if warm:  # the first start brings up Wine's services; measure the starts after it
                run_bounded([WINE, "cmd", "/c", "exit"], wine.env())

            def measure(name):
                command, title = programs[name]
                with tempfile.TemporaryFile() as err:
                    proc = subprocess.Popen([WINE, *command], env=wine.env(), stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=err)
                    try:
                        took = wait_shown(lambda: shown(title), proc, name, TIMEOUT[warm])
                    except NotShown as e:
                        err.seek(0)
                        said = err.read().decode(errors="replace").strip().splitlines()[-5:]
                        raise NotShown("%s%s" % (e, "; Wine said: " + " | ".join(said) if said else ""))
                    finally:
                        stop(proc)
                        if not warm:
                            shut_down_bounded(wine)
                # The next start must not find this window still mapped.
                wine.desktop.until(lambda: not shown(title), timeout=TIMEOUT[warm])
                return took * 1000

            results, failures = in_turn(list(programs), rounds, measure)
            if server:
                shut_down_bounded(wine)
                server.wait(timeout=30)
            all_failures += ["%s, %s" % ("warm" if warm else "cold", f) for f in failures]
            o, b, c = (results[k] for k in programs)
            if not o:
                print("start-up to shown window, %s: no round completed" % ("warm" if warm else "cold"))
                continue
            print("start-up to shown window, %s, over %d rounds: Ostrel.exe %s ms; bare dialog %s; with the same "
                  "controls %s" % ("warm" if warm else "cold", len(o), describe(o, "%.0f"), describe(b, "%.0f"),
                                   describe(c, "%.0f")))
            print("    Ostrel.exe / bare dialog %s; Ostrel.exe / same controls %s"
                  % (describe([x / y for x, y in zip(o, b)], "%.2f"), describe([x / y for x, y in zip(o, c)], "%.2f")))
    for failure in all_failures:
        print("failed: " + failure)
    folder = os.path.dirname(ostrel)
    for name in ("Ostrel.exe", "bench/bare_dialog.exe", "Ostrel-1.0.0.1-setup.exe",
                 "Ostrel-1.0.0.1-x64.zip", "Ostrel-1.0.0.1-x86.zip"):
        path = os.path.join(folder, name)
        if os.path.exists(path):
            print("%-25s %7d bytes (%.0f KiB)" % (name + ":", os.path.getsize(path), os.path.getsize(path) / 1024))
    sys.exit(1 if all_failures else 0)


main()
