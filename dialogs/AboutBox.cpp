// SPDX-License-Identifier: GPL-3.0-or-later
#include "AboutBox.h"

#include "resource.h"

// OK, Enter and Escape end the box through CDialog.
BEGIN_MESSAGE_MAP(CAboutBox, CDialog)
END_MESSAGE_MAP()

CAboutBox::CAboutBox() : CDialog(IDD_ABOUT) {}
