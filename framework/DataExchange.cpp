// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataExchange.h"

#include <vector>

#include "CWnd.h"

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    HWND hDlg = pDX->m_pDlgWnd->m_hWnd;
    HWND hFirst = ::GetDlgItem(hDlg, nIDC);
    if (pDX->m_bSaveAndValidate) value = -1;
    if (!hFirst) return;
    // The group, in template order from its first control, as the dialog manager walks it.
    int index = 0;
    HWND h = hFirst;
    do {
        if (::SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) {
            if (pDX->m_bSaveAndValidate) {
                if (::SendMessageA(h, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED)) value = index;
            } else {
                ::SendMessageA(h, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            index++;
        }
        h = ::GetNextDlgGroupItem(hDlg, h, FALSE);
    } while (h && h != hFirst);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    HWND hCtrl = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
    if (pDX->m_bSaveAndValidate) {
        std::vector<char> text(static_cast<std::size_t>(::GetWindowTextLengthA(hCtrl)) + 1);
        const int n = ::GetWindowTextA(hCtrl, text.data(), static_cast<int>(text.size()));
        value = CString(text.data(), n);
    } else {
        ::SetWindowTextA(hCtrl, value);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    HWND hCtrl = ::GetDlgItem(pDX->m_pDlgWnd->m_hWnd, nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageA(hCtrl, CB_GETCURSEL, 0, 0));
    else
        ::SendMessageA(hCtrl, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}
