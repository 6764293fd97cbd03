// SPDX-License-Identifier: GPL-3.0-or-later
// Window handles: their widgets, their order in the dialog, their styles and texts, and
// the sending of a message to the window's procedure.
#include "Window.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <string>

#include "Codepage.h"

namespace {

constexpr const char* kHwndProperty = "ostrel.hwnd";

HWND TagOf(const QWidget* w) { return static_cast<HWND>(w->property(kHwndProperty).value<void*>()); }

}  // namespace

void Tag(QWidget* w, HWND h) { w->setProperty(kHwndProperty, QVariant::fromValue<void*>(h)); }

HWND HwndOfWidget(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (HWND h = TagOf(w)) return h;
    return nullptr;
}

QWidget* QtWidgetOf(HWND hWnd) { return hWnd ? hWnd->widget : nullptr; }

LRESULT DialogCode(HWND h) { return SendMessageA(h, WM_GETDLGCODE, 0, 0); }

void SendCommand(HWND dlg, int id, HWND from) {
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(from));
}

LRESULT AnswerText(const QString& text, UINT msg, WPARAM wParam, LPARAM lParam) {
    const std::string s = ToAnsi(text);
    if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(s.size());
    auto* buffer = reinterpret_cast<LPSTR>(lParam);
    const int size = static_cast<int>(wParam);
    if (!buffer || size <= 0) return 0;
    const int n = std::min(static_cast<int>(s.size()), size - 1);
    s.copy(buffer, static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return n;
}

QString TextOf(LPARAM setText) {
    const auto* p = reinterpret_cast<LPCSTR>(setText);
    return FromAnsi(p ? p : "");
}

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return hWnd ? CallWindowProcA(hWnd->wndProc, hWnd, msg, wParam, lParam) : 0;
}

LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, msg, wParam, lParam) : 0;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    if (!hDlg) return nullptr;
    for (auto& c : hDlg->children)
        if (c->id == nIDDlgItem) return c.get();
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) { return hWnd ? hWnd->id : 0; }

HWND GetWindow(HWND hWnd, UINT uCmd) {
    if (!hWnd) return nullptr;
    if (uCmd == GW_CHILD) return hWnd->children.empty() ? nullptr : hWnd->children.front().get();
    if (uCmd == GW_OWNER) {
        if (hWnd->owner) return hWnd->owner;
        const QWidget* owner = hWnd->IsDialog() ? hWnd->widget->parentWidget() : nullptr;
        return owner ? HwndOfWidget(owner) : nullptr;
    }
    if (uCmd != GW_HWNDNEXT || hWnd->IsDialog()) return nullptr;
    auto& all = hWnd->parent->children;
    for (std::size_t i = 0; i + 1 < all.size(); i++)
        if (all[i].get() == hWnd) return all[i + 1].get();
    return nullptr;
}

// A group runs from a WS_GROUP control (or the first control) up to the next WS_GROUP
// control. The walk goes round it and passes over controls that are hidden or disabled.
HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious) {
    if (!hDlg || !hCtl || hCtl->parent != hDlg) return nullptr;
    auto& all = hDlg->children;
    const int n = static_cast<int>(all.size());
    int at = 0;
    while (all[at].get() != hCtl) at++;
    int first = at, last = at;
    while (first > 0 && !(all[first]->style & WS_GROUP)) first--;
    while (last + 1 < n && !(all[last + 1]->style & WS_GROUP)) last++;
    const int size = last - first + 1;
    for (int step = 1; step < size; step++) {
        HWND c = all[first + ((at - first + (bPrevious ? -step : step)) % size + size) % size].get();
        if ((c->style & WS_VISIBLE) && IsWindowEnabled(c)) return c;
    }
    return hCtl;
}

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    if (!hWnd || nIndex != GWL_STYLE) return 0;
    return static_cast<LONG>(hWnd->style);
}

int GetWindowTextLengthA(HWND hWnd) { return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0)); }

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (!hWnd || !lpString || nMaxCount <= 0) return 0;
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!hWnd) return FALSE;
    SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString));
    return TRUE;
}

HWND GetFocus() { return HwndOfWidget(QApplication::focusWidget()); }

BOOL IsIconic(HWND hWnd) { return hWnd && hWnd->widget->isMinimized(); }

// A control's own state: while its dialog owns a running modal one, the state it had before;
// while it is being made, enabled.
BOOL IsWindowEnabled(HWND hWnd) {
    if (!hWnd) return FALSE;
    if (hWnd->IsDialog() || !hWnd->parent || !hWnd->parent->enabled || !hWnd->widget) return hWnd->enabled;
    return hWnd->widget->isEnabled();
}

BOOL GetClientRect(HWND hWnd, RECT* lpRect) {
    if (!hWnd || !lpRect) return FALSE;
    *lpRect = {0, 0, hWnd->widget->width(), hWnd->widget->height()};
    return TRUE;
}
