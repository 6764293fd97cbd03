// SPDX-License-Identifier: GPL-3.0-or-later
#include "TransmitterApp.h"

#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "TransmitterDlg.h"

BEGIN_MESSAGE_MAP(CTransmitterApp, CWinApp)
    ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CTransmitterApp theApp;

// Held while Ostrel runs. The Windows installer and uninstaller look for it by this name
// and touch no file until it is gone.
constexpr const char* kRunningMutex = "Global\\Ostrel.Running";

namespace {

// The window could not be made: one line on standard error, where the program has one (a
// program of the Windows subsystem started from the desktop has none), and status 1. The
// system's words for the last error follow where it kept one (Wine's dialog manager does not).
int CannotOpenWindow(DWORD dwError) {
    std::string line = "ostrel: cannot open the window: its dialog cannot be made";
    char words[256] = "";
    DWORD n = dwError == ERROR_SUCCESS ? 0
                                       : FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                                        dwError, 0, words, sizeof words, nullptr);
    while (n > 0 && (words[n - 1] == '\n' || words[n - 1] == '\r' || words[n - 1] == ' ')) words[--n] = '\0';
    if (dwError != ERROR_SUCCESS) line += " (" + (n > 0 ? std::string(words) : "error " + std::to_string(dwError)) + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    return 1;
}

}  // namespace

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
    // IDOK or IDCANCEL: the program ends either way; -1: there was no window.
    if (dlg.DoModal() == -1) m_nExitCode = CannotOpenWindow(GetLastError());

    if (running) {
        ReleaseMutex(running);
        CloseHandle(running);
    }

    // No message loop of our own: the program ends here.
    return FALSE;
}
