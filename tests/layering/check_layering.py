#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The layers: the system layer (platform/linux) and the framework (framework/) know
nothing of the program: not its options, its usage text, its COM slots, its control ids,
nor its headers. The program (app/, dialogs/, transmit/) includes no Qt or POSIX header
and chooses no platform with #ifdef. Prints each offence and fails when there is one."""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
LAYER = ["platform/linux", "framework"]
PROGRAM = ["app", "dialogs", "transmit"]
SOURCES = (".cpp", ".h", ".py")


def program_headers():
    names = set()
    for d in PROGRAM + ["resources"]:
        for dirpath, _, files in os.walk(os.path.join(ROOT, d)):
            names.update(f for f in files if f.endswith(".h"))
    return names


LAYER_RULES = [
    (re.compile(r"--(ports|help|version)\b"), "an option of the program"),
    (re.compile(r"usage: ostrel"), "the program's usage text"),
    (re.compile(r"\"COM[1-8]\"|COM\[1-8\]|COM\[1-9\]|COM[1-8]\s*(\.\.|…|-|to)\s*COM[1-8]"), "the program's COM slots"),
    (re.compile(r"\bIDC_\w+"), "a control id of the program"),
    (re.compile(r"\btcp:"), "the program's TCP targets"),
]
PROGRAM_RULES = [
    (re.compile(r"^\s*#\s*if(n?def)?\b"), "a platform chosen with #if in the program"),
    (re.compile(r"^\s*#\s*include\s*<(Q\w+|unistd\.h|fcntl\.h|termios\.h|poll\.h|pthread\.h|dirent\.h|sys/[^>]+|"
                r"netinet/[^>]+|arpa/[^>]+|netdb\.h|linux/[^>]+)>"), "a Qt or POSIX header in the program"),
]


def files(dirs):
    for d in dirs:
        for dirpath, _, names in os.walk(os.path.join(ROOT, d)):
            for name in sorted(names):
                if name.endswith(SOURCES):
                    yield os.path.join(dirpath, name)


def main():
    offences = []
    headers = program_headers()
    include = re.compile(r'#\s*include\s+"([^"]+)"')
    for path in files(LAYER):
        for number, line in enumerate(open(path, encoding="utf-8"), 1):
            where = "%s:%d" % (os.path.relpath(path, ROOT), number)
            for rule, what in LAYER_RULES:
                if rule.search(line):
                    offences.append("%s: %s: %s" % (where, what, line.strip()))
            m = include.search(line)
            if m and os.path.basename(m.group(1)) in headers:
                offences.append("%s: includes the program's header %s" % (where, m.group(1)))
    for path in files(PROGRAM):
        for number, line in enumerate(open(path, encoding="utf-8"), 1):
            for rule, what in PROGRAM_RULES:
                if rule.search(line):
                    offences.append("%s:%d: %s: %s" % (os.path.relpath(path, ROOT), number, what, line.strip()))
    for offence in offences:
        print(offence)
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main())
