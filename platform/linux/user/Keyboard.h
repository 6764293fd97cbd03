// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard rules of a dialog, as IsDialogMessage keeps them. Controls are asked what
// they are by WM_GETDLGCODE.
#pragma once

#include <functional>

#include "Win32.h"

class QKeyEvent;
class QPoint;

// The next (or previous) tab-stop control after `from` in template order, round the
// dialog; from nullptr, the first (or last).
HWND NextTabItem(HWND dlg, HWND from, bool forward);
// A focused push button shows as the default one (BS_DEFPUSHBUTTON); elsewhere the
// dialog's default button (DM_GETDEFID) does.
void ShowDefaultButton(HWND dlg);
// What IsDialogMessage does for a key pressed in dialog dlg. True when the key was used.
// A key that opens the system menu calls openSystemMenu with the point where it opens.
bool DialogKey(HWND dlg, const QKeyEvent* e, const std::function<void(QPoint)>& openSystemMenu);
