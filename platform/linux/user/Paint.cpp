// SPDX-License-Identifier: GPL-3.0-or-later
#include "Paint.h"

#include <QWidget>

#include "Icons.h"
#include "Window.h"

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint) {
    if (!hWnd || !lpPaint) return nullptr;
    auto* hdc = new HDC__;
    // Painting on a widget is possible only while Qt paints it.
    if (hWnd->inPaint) hdc->painter.begin(hWnd->widget);
    *lpPaint = {hdc, TRUE, {0, 0, hWnd->widget->width(), hWnd->widget->height()}};
    return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* lpPaint) {
    if (!lpPaint || !lpPaint->hdc) return FALSE;
    delete lpPaint->hdc;
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon) {
    if (!hDC || !hIcon || !hDC->painter.isActive()) return FALSE;
    hDC->painter.drawPixmap(x, y, IconPixmap(hIcon, GetSystemMetrics(SM_CXICON)));
    return TRUE;
}

int GetSystemMetrics(int nIndex) { return nIndex == SM_CXICON || nIndex == SM_CYICON ? 32 : 0; }
