// SPDX-License-Identifier: GPL-3.0-or-later
// The layer's tooltip control gives a tool's tip as the control's accessible description
// whenever the control takes the focus, and Qt breaks a tip's lines itself: there is nothing
// for the framework to add.
#include "ToolTipFocus.h"

int AfxTipWidthOf(HWND, int nDialogUnits) { return nDialogUnits; }

HWND AfxCreateFocusTip(HWND) { return nullptr; }

BOOL AfxTipFollowsFocus(HWND, HWND, HWND, HWND, int) { return TRUE; }
