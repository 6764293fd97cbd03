// SPDX-License-Identifier: GPL-3.0-or-later
#include "CToolTipCtrl.h"

#include "ModuleState.h"

CToolTipCtrl::~CToolTipCtrl() {
    if (m_hWnd) ::DestroyWindow(m_hWnd);
}

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle) {
    m_hWndOwner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    m_hWnd = ::CreateWindowExA(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | dwStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, m_hWndOwner, nullptr, AfxGetResourceHandle(), nullptr);
    return m_hWnd != nullptr;
}

BOOL CToolTipCtrl::AddTool(HWND hTool, LPSTR lpszText) {
    if (!m_hWnd || !hTool) return FALSE;
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = m_hWndOwner;
    ti.uId = reinterpret_cast<UINT_PTR>(hTool);
    ti.hinst = AfxGetResourceHandle();
    ti.lpszText = lpszText;
    return ::SendMessageA(m_hWnd, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
}
