#include "TransmitterApp.h"

#include "TransmitterDlg.h"

BEGIN_MESSAGE_MAP(CTransmitterApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CTransmitterApp theApp;

BOOL CTransmitterApp::InitInstance() {
    InitCommonControls();
    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey("Local AppWizard-Generated Applications");

    CTransmitterDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();  // IDOK or IDCANCEL: the program ends either way

    // No message loop of our own: the program ends here.
    return FALSE;
}
