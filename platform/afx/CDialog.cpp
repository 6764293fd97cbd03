#include "CDialog.h"

#include "CWinApp.h"

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, OnOK)
    ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

INT_PTR CDialog::DoModal() {
    CWnd* pOwner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    HWND hOwner = pOwner && pOwner != this ? pOwner->m_hWnd : nullptr;
    const INT_PTR result = ::DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDTemplate), hOwner,
                                             &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    Detach();
    return result;
}

LRESULT CDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* pDlg = reinterpret_cast<CDialog*>(lParam);
        pDlg->Attach(hWnd);
        return pDlg->OnInitDialog();
    }
    CWnd* pWnd = FromHandlePermanent(hWnd);
    return pWnd ? pWnd->WindowProc(message, wParam, lParam) : ::DefDlgProcA(hWnd, message, wParam, lParam);
}

void CDialog::ExecuteDlgInit() {
    const auto* item = static_cast<const DLGINITITEM*>(
        ::LockResource(::FindResourceA(AfxGetResourceHandle(), MAKEINTRESOURCE(m_nIDTemplate), RT_DLGINIT)));
    for (; item && item->id; item++)
        ::SendMessageA(::GetDlgItem(m_hWnd, item->id), item->message, 0, reinterpret_cast<LPARAM>(item->text));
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
