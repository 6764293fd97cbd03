// SPDX-License-Identifier: GPL-3.0-or-later
// Qt scales the dialog for each screen's DPI itself: no WM_DPICHANGED reaches it.
#include "DpiScaling.h"

BOOL AfxScaleDialogForDpi(HWND, UINT*, UINT, const RECT*) { return FALSE; }
