// SPDX-License-Identifier: GPL-3.0-or-later
#include "CWnd.h"

#include <map>

#include "DataExchange.h"

namespace {

std::map<HWND, CWnd*>& Windows() {
    static std::map<HWND, CWnd*> windows;
    return windows;
}

}  // namespace

CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    auto it = Windows().find(hWnd);
    return it == Windows().end() ? nullptr : it->second;
}

void CWnd::Attach(HWND hWnd) {
    m_hWnd = hWnd;
    Windows()[hWnd] = this;
    m_pfnSuper = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::WndProc)));
}

void CWnd::Detach() {
    Windows().erase(m_hWnd);
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
}

LRESULT CALLBACK CWnd::WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Attached before it became the window's procedure, detached once the window is gone.
    CWnd* pWnd = FromHandlePermanent(hWnd);
    return pWnd ? pWnd->WindowProc(message, wParam, lParam) : 0;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const Message outer = m_current;
    m_current = {message, wParam, lParam};
    const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, wParam, lParam);
    const LRESULT result = entry ? entry->pfnCall(this, wParam, lParam) : Default();
    m_current = outer;
    return result;
}

LRESULT CWnd::Default() {
    return ::CallWindowProcA(m_pfnSuper, m_hWnd, m_current.message, m_current.wParam, m_current.lParam);
}

void CWnd::CenterWindow() {
    RECT rc;
    if (!::GetWindowRect(m_hWnd, &rc)) return;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!::GetMonitorInfoA(::MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &monitor)) return;
    const RECT& work = monitor.rcWork;
    RECT centre = work;
    HWND hOwner = ::GetWindow(m_hWnd, GW_OWNER);
    if (hOwner && ::IsWindowVisible(hOwner) && !::IsIconic(hOwner)) ::GetWindowRect(hOwner, &centre);
    const LONG cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    LONG x = (centre.left + centre.right - cx) / 2, y = (centre.top + centre.bottom - cy) / 2;
    // The whole frame on the work area, the caption first.
    if (x + cx > work.right) x = work.right - cx;
    if (y + cy > work.bottom) y = work.bottom - cy;
    if (x < work.left) x = work.left;
    if (y < work.top) y = work.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}
