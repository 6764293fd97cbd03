// SPDX-License-Identifier: GPL-3.0-or-later
#include "Desktop.h"

#include <QApplication>

#include "Win32.h"

namespace {
void (*g_start)() = nullptr;
}  // namespace

void SetDesktopStarter(void (*start)()) { g_start = start; }

void StartDesktop() {
    if (!qApp && g_start) g_start();
}

// The desktop's bell: where there is none (no display, a platform without one) nothing.
BOOL MessageBeep(UINT) {
    if (qApp) QApplication::beep();
    return TRUE;
}
