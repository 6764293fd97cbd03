// SPDX-License-Identifier: GPL-3.0-or-later
// The application: runs the main dialog as its main window, then ends.
#pragma once

#include "Afx.h"

class CTransmitterApp : public CWinApp {
public:
    CTransmitterApp() = default;
    ~CTransmitterApp() override = default;

    BOOL InitInstance() override;
    int ExitInstance() override { return m_nExitCode; }

    DECLARE_MESSAGE_MAP()

private:
    int m_nExitCode = 0;
};

extern CTransmitterApp theApp;
