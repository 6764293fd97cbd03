// SPDX-License-Identifier: GPL-3.0-or-later
#include "CToolTipCtrl.h"

#include "ModuleState.h"
#include "ToolTipFocus.h"

CToolTipCtrl::~CToolTipCtrl() {
    if (m_hWndFocusTip) ::DestroyWindow(m_hWndFocusTip);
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

BOOL CToolTipCtrl::AddFocusTool(HWND hTool) {
    if (!AddTool(hTool)) return FALSE;
    if (!m_hWndFocusTip) m_hWndFocusTip = AfxCreateFocusTip(m_hWndOwner);
    return AfxTipFollowsFocus(m_hWndFocusTip, m_hWnd, m_hWndOwner, hTool, m_nWidthDialogUnits);
}

void CToolTipCtrl::SetMaxTipWidth(int nDialogUnits) {
    m_nWidthDialogUnits = nDialogUnits;
    UpdateTipWidth();
}

void CToolTipCtrl::UpdateTipWidth() {
    if (m_hWnd && m_nWidthDialogUnits > 0)
        ::SendMessageA(m_hWnd, TTM_SETMAXTIPWIDTH, 0, AfxTipWidthOf(m_hWndOwner, m_nWidthDialogUnits));
}

BOOL CToolTipCtrl::AddTrackTool(UINT_PTR nId) {
    if (!m_hWnd) return FALSE;
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = m_hWndOwner;
    ti.uId = nId;
    ti.hinst = AfxGetResourceHandle();
    ti.lpszText = const_cast<LPSTR>("");
    return ::SendMessageA(m_hWnd, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
}

void CToolTipCtrl::TrackTip(UINT_PTR nId, BOOL bShow, LPCSTR lpszText, POINT pt) {
    if (!m_hWnd) return;
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = m_hWndOwner;
    ti.uId = nId;
    if (bShow) {
        UpdateTipWidth();
        ti.lpszText = const_cast<LPSTR>(lpszText ? lpszText : "");
        ::SendMessageA(m_hWnd, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
        ::SendMessageA(m_hWnd, TTM_TRACKPOSITION, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
    }
    ::SendMessageA(m_hWnd, TTM_TRACKACTIVATE, bShow, reinterpret_cast<LPARAM>(&ti));
}
