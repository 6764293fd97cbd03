// SPDX-License-Identifier: GPL-3.0-or-later
// A modal dialog run from a template of the program's resources.
#pragma once

#include "CWnd.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr)
        : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

    // Runs the dialog until EndDialog; returns its result, or -1 when the dialog cannot be
    // made (the thread's last error says why). Its owner is the parent given, else the
    // application's main window (unless that is this dialog).
    virtual INT_PTR DoModal();

    // WM_INITDIALOG: fills the controls from the dialog-init data, then from the fields.
    // TRUE puts the focus on the first tab-stop control. A dialog that it leaves hidden and
    // unmoved is then centred (CenterWindow).
    virtual BOOL OnInitDialog();

protected:
    // IDOK: the controls into the fields, then the end with IDOK.
    virtual void OnOK();
    // IDCANCEL: the end with IDCANCEL, no exchange.
    virtual void OnCancel();
    void EndDialog(int nResult) { ::EndDialog(m_hWnd, nResult); }
    // WM_DPICHANGED: on a system that leaves it to the program, the frame the system
    // suggests, and the controls and their font scaled to the new DPI
    // (AfxScaleDialogForDpi); elsewhere the default processing.
    LRESULT OnDpiChanged(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    // Takes WM_INITDIALOG, attaching the dialog object; every later message reaches the
    // object through CWnd::WndProc, so this declines all others.
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    void ExecuteDlgInit();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    UINT m_nDpi = 0;  // the DPI the dialog is laid out for, once it has changed; 0 before
};
