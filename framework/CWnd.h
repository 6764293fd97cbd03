// SPDX-License-Identifier: GPL-3.0-or-later
// A window of the dialog manager, with its messages routed through the message map.
#pragma once

#include "CCmdTarget.h"
#include "CMenu.h"

class CDataExchange;

class CWnd : public CCmdTarget {
public:
    HWND m_hWnd = nullptr;

    // The CWnd attached to hWnd, or nullptr.
    static CWnd* FromHandlePermanent(HWND hWnd);

    // Routes one message: the message map first, then the default processing.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The window procedure of every attached window: hands the message to its CWnd.
    static LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Controls to fields (bSaveAndValidate TRUE) or fields to controls.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    CMenu* GetSystemMenu(BOOL bRevert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert)); }
    HICON SetIcon(HICON hIcon, BOOL bBigIcon) {
        return reinterpret_cast<HICON>(
            SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
    }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    HWND GetDlgItem(int nID) const { return ::GetDlgItem(m_hWnd, nID); }
    // Puts the window in the middle of its owner when it has a visible one that is not
    // minimised, else in the middle of the work area of its monitor; kept inside that
    // work area.
    void CenterWindow();
    void GetClientRect(RECT* lpRect) const { ::GetClientRect(m_hWnd, lpRect); }
    // WM_TIMER with nIDEvent every nElapse milliseconds, until KillTimer.
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse) { return ::SetTimer(m_hWnd, nIDEvent, nElapse, nullptr); }
    BOOL KillTimer(UINT_PTR nIDEvent) { return ::KillTimer(m_hWnd, nIDEvent); }

protected:
    // Attaches this object to hWnd for the window's lifetime and makes WndProc the
    // window's procedure; the one it replaces does the default processing.
    void Attach(HWND hWnd);
    void Detach();

    virtual void DoDataExchange(CDataExchange*) {}

    // The default processing of the message now being handled.
    LRESULT Default();

    // Handlers with default processing, for derived classes to call on.
    void OnSysCommand(UINT, LPARAM) { Default(); }
    void OnPaint() { Default(); }
    void OnTimer(UINT_PTR) { Default(); }
    HCURSOR OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }

private:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    Message m_current{};
    WNDPROC m_pfnSuper = nullptr;
};
