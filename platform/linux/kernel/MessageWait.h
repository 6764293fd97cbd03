// SPDX-License-Identifier: GPL-3.0-or-later
// The thread's message loop, for the waits that let windows answer (MsgWaitForMultipleObjects):
// the window layer gives it once it has windows; without one, such a wait just waits.
#pragma once

#include "Win32.h"

struct MessageLoop {
    void (*runFor)(DWORD dwMilliseconds);  // dispatches what comes, for that long
    void (*dispatchWaiting)();             // dispatches what is waiting now
    bool (*onItsThread)();                 // the caller is the loop's own thread
};
void SetMessageLoop(const MessageLoop& loop);
