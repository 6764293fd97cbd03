// SPDX-License-Identifier: GPL-3.0-or-later
#include "CDialog.h"

#include "CWinApp.h"
#include "DpiScaling.h"
#include "ModuleState.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
    {AFX_WM_DPICHANGED, 0, 0, AFX_HANDLER(return pThis->OnDpiChanged(wParam, lParam);)},
END_MESSAGE_MAP()

INT_PTR CDialog::DoModal() {
    CWnd* pOwner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    HWND hOwner = pOwner && pOwner != this ? pOwner->m_hWnd : nullptr;
    const INT_PTR result = ::DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDTemplate), hOwner,
                                             &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    Detach();
    m_nDpi = 0;
    return result;
}

LRESULT CDialog::OnDpiChanged(WPARAM wParam, LPARAM lParam) {
    // The new DPI is the same on both axes: its low word.
    if (AfxScaleDialogForDpi(m_hWnd, &m_nDpi, LOWORD(wParam), reinterpret_cast<const RECT*>(lParam))) return 0;
    return Default();
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    auto* pDlg = reinterpret_cast<CDialog*>(lParam);
    pDlg->Attach(hWnd);
    RECT before{};
    ::GetWindowRect(hWnd, &before);
    const BOOL result = pDlg->OnInitDialog();
    // A dialog still hidden and where its template put it goes in the middle of its owner,
    // or of the work area when it has none.
    RECT after{};
    if (!::IsWindowVisible(hWnd) && ::GetWindowRect(hWnd, &after) && after.left == before.left && after.top == before.top)
        pDlg->CenterWindow();
    return result;
}

// Dialog-init data, resource type 240 under the template's number: records of a WORD
// control id, a WORD message, a DWORD length and that many bytes of text (ending in a
// NUL), closed by a zero id. Each record is sent to its control as (0, text).
void CDialog::ExecuteDlgInit() {
    HINSTANCE hInst = AfxGetResourceHandle();
    HRSRC hRes = ::FindResourceA(hInst, MAKEINTRESOURCE(m_nIDTemplate), MAKEINTRESOURCE(240));
    if (!hRes) return;
    const auto* p = static_cast<const BYTE*>(::LockResource(::LoadResource(hInst, hRes)));
    const BYTE* end = p ? p + ::SizeofResource(hInst, hRes) : p;
    auto word = [](const BYTE* q) { return static_cast<WORD>(q[0] | q[1] << 8); };
    while (p && end - p >= 8 && word(p) != 0) {
        const WORD id = word(p), message = word(p + 2);
        const DWORD length = word(p + 4) | static_cast<DWORD>(word(p + 6)) << 16;
        p += 8;
        if (static_cast<DWORD>(end - p) < length || length == 0 || p[length - 1] != 0) return;
        ::SendMessageA(::GetDlgItem(m_hWnd, id), message, 0, reinterpret_cast<LPARAM>(p));
        p += length;
    }
}

BOOL CDialog::OnInitDialog() {
    ExecuteDlgInit();
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }
