// SPDX-License-Identifier: GPL-3.0-or-later
#include "ModuleState.h"

namespace {

HINSTANCE g_hResource = nullptr;

}  // namespace

HINSTANCE AfxGetResourceHandle() { return g_hResource ? g_hResource : ::GetModuleHandleA(nullptr); }

void AfxSetResourceHandle(HINSTANCE hInstResource) { g_hResource = hInstResource; }
