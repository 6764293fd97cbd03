#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints which source module includes which (a module is a .h with its .cpp) and exits
non-zero when modules depend on each other in a circle.

    scripts/include-graph.py [folder ...]     (default: the program, framework and Linux layer)
"""
import re
import sys
from pathlib import Path

top = Path(__file__).resolve().parent.parent
folders = sys.argv[1:] or ["app", "dialogs", "transmit", "framework", "platform"]
files = [p for f in folders for p in (top / f).rglob("*") if p.suffix in (".h", ".cpp")]
by_name = {}
for p in files:
    by_name.setdefault(p.name, p)


def module(p):
    return str(p.relative_to(top).with_suffix(""))


graph = {}
for p in files:
    deps = graph.setdefault(module(p), set())
    for name in re.findall(r'^#include "([^"]+)"', p.read_text(), re.M):
        target = by_name.get(Path(name).name)
        if target and module(target) != module(p):
            deps.add(module(target))

for m in sorted(graph):
    print(f"{m}: {' '.join(sorted(graph[m])) or '-'}")

# Depth-first search for a back edge.
state, stack, circles = {}, [], []


def visit(m):
    state[m] = "open"
    stack.append(m)
    for d in sorted(graph.get(m, ())):
        if state.get(d) == "open":
            circles.append(stack[stack.index(d):] + [d])
        elif d not in state:
            visit(d)
    stack.pop()
    state[m] = "done"


for m in sorted(graph):
    if m not in state:
        visit(m)
for c in circles:
    print("circle: " + " -> ".join(c))
print(f"{len(graph)} modules, {len(circles)} circles")
sys.exit(1 if circles else 0)
