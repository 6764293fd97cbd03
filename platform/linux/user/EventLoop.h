// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's event loop as the thread's message loop (MessageWait.h), once windows are made.
#pragma once

void UseToolkitMessageLoop();
