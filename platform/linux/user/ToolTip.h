// SPDX-License-Identifier: GPL-3.0-or-later
// The tooltip control (TOOLTIPS_CLASS) over Qt: for each tool, a Qt tooltip and the
// accessible description of the tool's control, their text asked of the tool's window
// (TTN_GETDISPINFO) each time the tip shows, the control gets the focus or the mouse.
#pragma once

#include "Win32.h"

LRESULT CALLBACK ToolTipWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
