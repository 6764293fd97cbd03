// SPDX-License-Identifier: GPL-3.0-or-later
// The control classes of dialogs, each a window class with its own window procedure.
// A control is made by WM_CREATE (lParam: its CreateParams) and answers WM_GETDLGCODE,
// the text messages and the messages of its class.
#pragma once

#include "Win32.h"

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);

// The window procedure of control class className; nullptr for a class the table lacks.
WNDPROC ControlClass(LPCSTR className);
