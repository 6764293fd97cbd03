// SPDX-License-Identifier: GPL-3.0-or-later
#include "CWinApp.h"

#include <string>

#include "ModuleState.h"

namespace {

CWinApp* g_pApp = nullptr;

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName) : m_strNamed(lpszAppName) { g_pApp = this; }

CWinApp::~CWinApp() {
    if (g_pApp == this) g_pApp = nullptr;
}

int CWinApp::Run() { return ExitInstance(); }

CWinApp* AfxGetApp() { return g_pApp; }

CWnd* AfxGetMainWnd() { return g_pApp ? g_pApp->m_pMainWnd : nullptr; }

int AfxWinMain(HINSTANCE hInstance, HINSTANCE, LPSTR lpCmdLine, int) {
    CWinApp* pApp = AfxGetApp();
    if (!pApp) return -1;
    pApp->m_hInstance = hInstance;
    pApp->m_lpCmdLine = lpCmdLine;
    AfxSetResourceHandle(hInstance);
    pApp->m_strAppName = pApp->m_strNamed;
    if (pApp->m_strAppName.IsEmpty()) {
        // The executable's base name, without a directory or an extension.
        char path[4096] = "";
        const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
        std::string name(path, n < sizeof path ? n : 0);
        name = name.substr(name.find_last_of("/\\") + 1);
        pApp->m_strAppName = name.substr(0, name.find('.')).c_str();
    }
    if (!pApp->InitInstance()) return pApp->ExitInstance();
    return pApp->Run();
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
