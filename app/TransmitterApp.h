// The application: runs the main dialog as its main window, then ends.
#pragma once

#include "Afx.h"

class CTransmitterApp : public CWinApp {
public:
    CTransmitterApp() = default;
    ~CTransmitterApp() override = default;

    BOOL InitInstance() override;

    DECLARE_MESSAGE_MAP()
};

extern CTransmitterApp theApp;
