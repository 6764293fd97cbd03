// SPDX-License-Identifier: GPL-3.0-or-later
// The main dialog: callsign, port, rate, Transmit and Exit.
#pragma once

#include "Afx.h"
#include "PressReport.h"

class CTransmitterDlg : public CDialog {
public:
    explicit CTransmitterDlg(CWnd* pParent = nullptr);
    ~CTransmitterDlg() override = default;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    // WM_SYSCOMMAND: About from the system menu; the rest to the default processing.
    void OnSysCommand(UINT nID, LPARAM lParam);
    // WM_PAINT: the icon when minimised, else the default painting.
    void OnPaint();
    // WM_QUERYDRAGICON: the image dragged with the minimised window.
    HCURSOR OnQueryDragIcon();
    // Transmit: the controls into the fields, then one test frame out of the port.
    void OnTransmit();
    // TTN_GETDISPINFO from the port tips: where the port's slot leads, and what is there;
    // from Transmit's: the report of the last press.
    BOOL OnPortTip(UINT id, NMHDR* pNMHDR, LRESULT* pResult);
    // WM_TIMER: the report's tip at Transmit has shown long enough; or a look at whether
    // the monitor has heard the last press.
    void OnTimer(UINT_PTR nIDEvent);
    // The report's tip at Transmit, for a few seconds, without the focus.
    void ShowReport();
    // The last press's report completed once its listening on the monitor has ended, and
    // shown: TRUE then; FALSE while it listens (the report says so, not shown).
    BOOL Hear();

    DECLARE_MESSAGE_MAP()

public:
    HICON m_hIcon;
    CToolTipCtrl m_portTips;
    CString m_strPortTip;  // the text of the tip now shown
    CString m_strReport;   // what the last press did, for people; empty before the first
    CString m_strTransmitTip;  // Transmit's hover tip: the report, and where the monitor leads
    PressReport m_lastPress;   // the last press's report, completed once the monitor has heard
    int m_nListen = 0;         // the last press's listening on the monitor, until it ends
    // The transmit fields.
    int m_nPortIndex;
    CString m_strCallsign;
    int m_nBaudIndex;
    BOOL m_bPressing;  // a press is under way (waiting after the open, the window answering)
};
