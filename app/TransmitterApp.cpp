// SPDX-License-Identifier: GPL-3.0-or-later
#include "TransmitterApp.h"

#include "CommandLine.h"
#include "TransmitterDlg.h"

BEGIN_MESSAGE_MAP(CTransmitterApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CTransmitterApp theApp;

// Held while Ostrel runs. The Windows installer and uninstaller look for it by this name
// and touch no file until it is gone.
constexpr const char* kRunningMutex = "Global\\Ostrel.Running";

BOOL CTransmitterApp::InitInstance() {
    // An option runs without a window.
    if (RunCommandLine(__argc, __argv, &m_nExitCode)) return FALSE;

    HANDLE running = CreateMutexA(nullptr, TRUE, kRunningMutex);
    InitCommonControls();
    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey("Local AppWizard-Generated Applications");

    CTransmitterDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();  // IDOK or IDCANCEL: the program ends either way

    if (running) {
        ReleaseMutex(running);
        CloseHandle(running);
    }

    // No message loop of our own: the program ends here.
    return FALSE;
}
