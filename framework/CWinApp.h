// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: the framework's entry point finds the one CWinApp, calls
// its InitInstance, and ends the program when that returns FALSE.
#pragma once

#include "CCmdTarget.h"
#include "CString.h"

class CWnd;

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    // What an application whose InitInstance returned TRUE does next: there is no message
    // loop here (a modal dialog runs its own), so it ends with ExitInstance's status.
    virtual int Run();
    virtual int ExitInstance() { return 0; }

    HICON LoadIcon(UINT nIDResource) const { return ::LoadIconA(m_hInstance, MAKEINTRESOURCE(nIDResource)); }

    HINSTANCE m_hInstance = nullptr;
    CString m_strAppName;      // the executable's base name unless the constructor named one
    // The arguments after the program's name, as WinMain got them; the C runtime's __argc
    // and __argv hold the same split into words.
    LPSTR m_lpCmdLine = nullptr;
    CString m_strRegistryKey;  // where profile settings would be kept; nothing is stored
    CWnd* m_pMainWnd = nullptr;

protected:
    // Names the key for profile settings.
    void SetRegistryKey(LPCSTR lpszRegistryKey) { m_strRegistryKey = lpszRegistryKey; }
    // ID_HELP: the program ships no help file, so there is nothing to open.
    void OnHelp() {}

    DECLARE_MESSAGE_MAP()

private:
    friend int AfxWinMain(HINSTANCE, HINSTANCE, LPSTR, int);
    CString m_strNamed;
};

constexpr UINT ID_HELP = 0xE146;

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// No ActiveX controls exist on this desktop: there is no container to enable.
inline void AfxEnableControlContainer() {}
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);
