// SPDX-License-Identifier: GPL-3.0-or-later
// Windows of the registered classes that are no dialog control (the tooltip control),
// made by CreateWindowExA and owned by a dialog, which takes them with it when it ends.
#pragma once

#include "Win32.h"

// Destroys the popups that hOwner owns.
void DestroyOwned(HWND hOwner);
