#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The rate list, read from its one source: RATES is the rate table (RateTable.h), in the
order of the rate box's list. Tests import it; the build runs

    rates.py check TEXT...

which fails unless the resource script's list (the dialog-init data of IDC_BAUD in
Ostrel.rc) holds the table's rates in its order, and each TEXT names them as "1200, 4800,
9600 or 19200" (or "... and 19200") and names no other list of rates."""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def table(path=os.path.join(HERE, "RateTable.h")):
    with open(path, encoding="utf-8") as f:
        m = re.search(r"g_RateTable\[\]\s*=\s*\{([^}]*)\}", f.read())
    return [int(v) for v in m.group(1).split(",")]


def resource_list(path=os.path.join(HERE, "Ostrel.rc")):
    """The texts the rate box's list gets from the dialog-init data, in order."""
    with open(path, encoding="ascii") as f:
        return re.findall(r'^\s*IDC_BAUD,\s*0x0143,\s*\d+L?,\s*"([^"\\]*)\\0"', f.read(), re.M)


def phrase(rates, conjunction="or"):
    """How a text names the rates: "1200, 4800, 9600 or 19200"."""
    words = [str(r) for r in rates]
    return ", ".join(words[:-1]) + " %s %s" % (conjunction, words[-1])


RATES = table()


def check(texts):
    problems = []
    listed = resource_list()
    if [t.strip() for t in listed] != [str(r) for r in RATES]:
        problems.append("Ostrel.rc lists %s; RateTable.h has %s" % (listed, RATES))
    if any(len(t) != len(max(listed, key=len)) for t in listed):
        problems.append("Ostrel.rc: the rate texts are not all of one width, so the sorted list is out of order")
    # Any run of numbers that looks like a list of rates: "1200, 4800 or 9600".
    named = re.compile(r"\b\d{3,7}(?:, \d{3,7})* (?:or|and) \d{3,7}\b")
    wanted = {phrase(RATES, "or"), phrase(RATES, "and")}
    for path in texts:
        with open(path, encoding="utf-8") as f:
            found = named.findall(re.sub(r"\s+", " ", f.read()))
        if not found:
            problems.append("%s names no list of rates" % path)
        problems += ["%s names the rates as %r, not %r" % (path, p, phrase(RATES)) for p in found if p not in wanted]
    for p in problems:
        print("rates: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] != "check":
        sys.exit("usage: rates.py check TEXT...")
    sys.exit(check(sys.argv[2:]))
