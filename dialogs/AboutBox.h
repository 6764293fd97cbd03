// SPDX-License-Identifier: GPL-3.0-or-later
// The About box: the program's name, version and notice.
#pragma once

#include "Afx.h"

class CAboutBox : public CDialog {
public:
    CAboutBox();
    ~CAboutBox() override = default;

protected:
    DECLARE_MESSAGE_MAP()
};
