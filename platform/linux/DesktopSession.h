// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop session of the process: the toolkit, started the first time a window is needed.
#pragma once

// Starts the toolkit. Where no window can open, one line on standard error says why and
// the process ends with status 1.
void OpenDesktopSession();
// Takes the session apart, if one was started, and gives back the process's exit status
// (on Wayland the process ends here).
int EndDesktopSession(int status);
