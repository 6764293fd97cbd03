// SPDX-License-Identifier: GPL-3.0-or-later
// A dialog moved to a monitor of another DPI (WM_DPICHANGED).
#pragma once

#include "Win32.h"

constexpr UINT AFX_WM_DPICHANGED = 0x02E0;

// Where the system leaves WM_DPICHANGED to the program (per-monitor DPI awareness v1:
// Windows 8.1, Windows 10 before 1703), moves and sizes the dialog to the frame the
// system suggests and scales its controls, their places and their font, from the DPI
// the dialog is laid out for (*pnDpi; 0: the one it was made at) to nNewDpi, which
// *pnDpi then holds. Answers FALSE, doing nothing, where the system scales the dialog
// itself (per-monitor v2, Windows 10 1703 and later) or does not scale at all.
BOOL AfxScaleDialogForDpi(HWND hDlg, UINT* pnDpi, UINT nNewDpi, const RECT* pSuggested);
