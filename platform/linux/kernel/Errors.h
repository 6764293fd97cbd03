// SPDX-License-Identifier: GPL-3.0-or-later
// The thread's last error, as Win32 keeps it, and what the failure found.
#pragma once

#include <string>

#include "Win32.h"

// Sets the thread's last-error code and the words FormatMessageA gives for it while it
// stays the last: what this failure found, beyond what the code alone says.
void SetLastErrorText(DWORD code, const std::string& text);
