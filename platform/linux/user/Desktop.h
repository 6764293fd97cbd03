// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop session (the QApplication) of a process, started by process start the first
// time a window is needed, so that a run that opens none needs no display.
#pragma once

// Called once, before the first window; the starter ends the process where no window can open.
void SetDesktopStarter(void (*start)());
// Starts the session unless one is running already.
void StartDesktop();
