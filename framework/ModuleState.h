// SPDX-License-Identifier: GPL-3.0-or-later
// What the framework knows of the module it runs in: where its resources are.
#pragma once

#include "Win32.h"

// The module whose resources dialogs and strings are loaded from: the one the entry point
// was given, else the executable.
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);
