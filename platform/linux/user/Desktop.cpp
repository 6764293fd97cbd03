// SPDX-License-Identifier: GPL-3.0-or-later
#include "Desktop.h"

#include <QApplication>

namespace {
void (*g_start)() = nullptr;
}  // namespace

void SetDesktopStarter(void (*start)()) { g_start = start; }

void StartDesktop() {
    if (!qApp && g_start) g_start();
}
