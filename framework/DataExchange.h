// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog data exchange between controls and member fields.
#pragma once

#include "CString.h"

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate;  // TRUE: controls to fields; FALSE: fields to controls
    CWnd* m_pDlgWnd;
};

// The radio group that starts at control nIDC (a WS_GROUP control), up to the next WS_GROUP
// control, as GetNextDlgGroupItem walks it: only its visible, enabled radio buttons count.
// Saves the index of the checked one, or -1.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
// The whole text of control nIDC.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
// The index of the list selection of combo box nIDC, or -1 when it has none.
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
