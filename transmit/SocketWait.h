// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting on one socket, by the call each platform waits with best: select on Windows,
// WSAPoll on Linux.
#pragma once

#include "Afx.h"

// Waits up to nMilliseconds until s can be read (bRead) or written, or has failed (a
// connect that failed counts as written). 1 when it can, 0 when the time ran out,
// SOCKET_ERROR on an error of the wait.
int WaitSocketFor(SOCKET s, bool bRead, long nMilliseconds);
