// SPDX-License-Identifier: GPL-3.0-or-later
#include "TransmitterDlg.h"

#include "AboutBox.h"
#include "Monitor.h"
#include "TransmitSequence.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CTransmitterDlg, CDialog)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_TRANSMIT, OnTransmit)
    ON_NOTIFY_EX(TTN_GETDISPINFOA, 0, OnPortTip)
END_MESSAGE_MAP()

namespace {

// The longest a port's tip waits for its answer: a device on a file system that does not
// answer must not hold the window.
constexpr DWORD kPortTipBoundMs = 300;

// Tips wider than this, in dialog units, break into lines: about the dialog's own width.
constexpr int kTipWidthDialogUnits = 200;

// How long the report of a press shows at Transmit, and the timer that ends it.
constexpr UINT kReportShownMs = 5000;
constexpr UINT_PTR kReportTimer = 1;
// How often the window looks whether the monitor has heard the last press: it never waits.
constexpr UINT kHearingEveryMs = 100;
constexpr UINT_PTR kHearingTimer = 2;

}  // namespace

CTransmitterDlg::CTransmitterDlg(CWnd* pParent)
    : CDialog(IDD_MAIN, pParent), m_nPortIndex(0), m_strCallsign("N0NE"), m_nBaudIndex(0), m_bPressing(FALSE) {
    m_hIcon = AfxGetApp()->LoadIcon(IDI_APP);
}

void CTransmitterDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_COM1, m_nPortIndex);
    DDX_Text(pDX, IDC_CALLSIGN, m_strCallsign);
    DDX_CBIndex(pDX, IDC_BAUD, m_nBaudIndex);
}

BOOL CTransmitterDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUT_MENU);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUT, strAboutMenu);
        }
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    // Each port button tells where its slot leads, looked up when the tip shows: under the
    // mouse, and at the button when it takes the keyboard focus.
    if (m_portTips.Create(this)) {
        m_portTips.SetMaxTipWidth(kTipWidthDialogUnits);
        for (int i = 0; i < PORT_COUNT; i++) m_portTips.AddFocusTool(GetDlgItem(IDC_COM1 + i));
        // Transmit tells what its last press did: at once, and when hovered until the next.
        m_portTips.AddTool(GetDlgItem(IDC_TRANSMIT));
        m_portTips.AddTrackTool(IDC_TRANSMIT);
    }
    return TRUE;
}

void CTransmitterDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    if ((nID & 0xFFF0) == IDM_ABOUT) {
        CAboutBox dlgAbout;
        dlgAbout.DoModal();
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

void CTransmitterDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        const int x = (rect.right - rect.left - cxIcon + 1) / 2;
        const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
    } else {
        CDialog::OnPaint();
    }
}

BOOL CTransmitterDlg::OnPortTip(UINT, NMHDR* pNMHDR, LRESULT*) {
    auto* pInfo = reinterpret_cast<NMTTDISPINFOA*>(pNMHDR);
    m_portTips.UpdateTipWidth();  // the dialog's font may have changed with its DPI
    if (reinterpret_cast<HWND>(pNMHDR->idFrom) == GetDlgItem(IDC_TRANSMIT)) {
        const CString monitor = DescribeMonitor(kPortTipBoundMs);
        m_strTransmitTip = m_strReport;
        if (!m_strReport.IsEmpty() && !monitor.IsEmpty()) m_strTransmitTip += "\n";
        m_strTransmitTip += monitor;
        pInfo->lpszText = const_cast<LPSTR>(static_cast<LPCSTR>(m_strTransmitTip));
        return TRUE;
    }
    const int nIndex = GetDlgCtrlID(reinterpret_cast<HWND>(pNMHDR->idFrom)) - IDC_COM1;
    if (nIndex < 0 || nIndex >= PORT_COUNT) return FALSE;
    m_strPortTip = DescribeSlot(nIndex, kPortTipBoundMs);
    pInfo->lpszText = const_cast<LPSTR>(static_cast<LPCSTR>(m_strPortTip));
    return TRUE;
}

HCURSOR CTransmitterDlg::OnQueryDragIcon() { return m_hIcon; }

void CTransmitterDlg::OnTransmit() {
    // A slot's wait after the open lets the window answer meanwhile; a press then is not
    // started over it.
    if (m_bPressing) return;
    m_bPressing = TRUE;
    UpdateData(TRUE);
    // A press still listening goes on listening, so that its frame is not taken for this
    // one's; what it hears is no longer shown.
    ListeningOutcome(m_nListen, TRUE);
    KillTimer(kHearingTimer);
    m_lastPress = TransmitTestFrame(m_nPortIndex, m_strCallsign, m_nBaudIndex, &m_nListen);
    m_bPressing = FALSE;
    m_strReport = ReportText(m_lastPress);
    if (!m_lastPress.bSent) MessageBeep(MB_ICONWARNING);
    if (!m_nListen || !Hear()) ShowReport();
    if (m_nListen) SetTimer(kHearingTimer, kHearingEveryMs);
}

BOOL CTransmitterDlg::Hear() {
    const MonitorHearing hearing = ListeningOutcome(m_nListen, FALSE);
    m_strReport = HearingText(m_lastPress, hearing);
    if (hearing.kind == MonitorHearing::LISTENING) return FALSE;
    KillTimer(kHearingTimer);
    ListeningOutcome(m_nListen, TRUE);
    m_nListen = 0;
    WriteHearingLine(m_lastPress, hearing, FALSE);
    if (hearing.kind == MonitorHearing::NOT_HEARD) MessageBeep(MB_ICONWARNING);
    ShowReport();
    return TRUE;
}

void CTransmitterDlg::ShowReport() {
    // The tip opens below the button's middle, as the mouse's would; the focus stays.
    RECT rc{};
    ::GetWindowRect(GetDlgItem(IDC_TRANSMIT), &rc);
    m_portTips.TrackTip(IDC_TRANSMIT, TRUE, m_strReport, POINT{(rc.left + rc.right) / 2, rc.bottom + 2});
    SetTimer(kReportTimer, kReportShownMs);
}

void CTransmitterDlg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kHearingTimer) {
        Hear();
        return;
    }
    if (nIDEvent != kReportTimer) return CDialog::OnTimer(nIDEvent);
    KillTimer(kReportTimer);
    m_portTips.TrackTip(IDC_TRANSMIT, FALSE);
}
