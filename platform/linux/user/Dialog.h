// SPDX-License-Identifier: GPL-3.0-or-later
// Modal dialogs as the rest of the dialog manager sees them.
#pragma once

#include <vector>

#include "Win32.h"

// The modal dialogs now running, innermost last.
const std::vector<HWND>& RunningDialogs();
