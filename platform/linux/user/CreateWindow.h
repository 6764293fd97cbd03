// SPDX-License-Identifier: GPL-3.0-or-later
// CreateWindowExA and DestroyWindow: windows of the registered classes that are no dialog
// control (the tooltip control), owned by a dialog, which takes them with it when it ends.
#pragma once

#include "Win32.h"

// Destroys the popups that hOwner owns.
void DestroyOwned(HWND hOwner);
