// SPDX-License-Identifier: GPL-3.0-or-later
// A tooltip control's tips for the keyboard and for screen readers, and its width in the
// units of its dialog. Each platform answers (ToolTipFocusWin32.cpp, ToolTipFocusLinux.cpp).
#pragma once

#include "Win32.h"

// nDialogUnits of the dialog hOwner, across, in pixels as TTM_SETMAXTIPWIDTH takes them:
// from the dialog's font as it is now (MapDialogRect), so that a tip breaks at the same
// words at every DPI.
int AfxTipWidthOf(HWND hOwner, int nDialogUnits);
// The tracking tooltip that shows the tips of the focus for hOwner's tools; null where the
// platform shows them itself.
HWND AfxCreateFocusTip(HWND hOwner);
// Makes the tool hTool of the tooltip control hTip (whose tips hOwner's TTN_GETDISPINFOA
// answers) tell its tip when it takes the keyboard focus, as the mouse's tip tells it: at
// the control in the tracking tip hFocusTip until the focus leaves, and as the control's
// accessible description, asked anew each time, so that a screen reader reads it with the
// focus. A focus that comes with a mouse press shows no second tip beside the mouse's.
BOOL AfxTipFollowsFocus(HWND hFocusTip, HWND hTip, HWND hOwner, HWND hTool, int nWidthDialogUnits);
