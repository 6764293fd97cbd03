// SPDX-License-Identifier: GPL-3.0-or-later
// How long a test waits for what must happen, and how long it lets a call take before it
// calls it a hang. No verdict may rest on the machine's speed: the suite runs on machines
// with every core busy, and under valgrind (which sets OSTREL_TEST_SLOWDOWN) many times
// slower again. A bound of the program's own (a press's two seconds) is checked as "it
// ended, and not before it had to"; the slack above it only tells an end from a hang.
#pragma once

#include <chrono>
#include <cstdlib>

inline double Slowdown() {
    static const double factor = [] {
        const char* text = std::getenv("OSTREL_TEST_SLOWDOWN");
        const double f = text ? std::atof(text) : 1.0;
        return f >= 1.0 ? f : 1.0;
    }();
    return factor;
}

// A wait of `ms` on an ordinary machine, as long as it must be here.
inline int WaitMs(int ms) { return static_cast<int>(ms * Slowdown()); }

// The longest a call bounded by `bound` may take before the test calls it a hang: the
// bound, and ten seconds for a machine that gives the process no time.
inline std::chrono::milliseconds HangAfter(std::chrono::milliseconds bound) {
    return std::chrono::milliseconds(WaitMs(static_cast<int>(bound.count()) + 10000));
}
