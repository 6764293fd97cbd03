// SPDX-License-Identifier: GPL-3.0-or-later
// Ostrel's application framework, in the style the program is written in.
#pragma once

#include "Win32.h"
#include "CString.h"
#include "CCmdTarget.h"
#include "CWnd.h"
#include "CDialog.h"
#include "CWinApp.h"
#include "CMenu.h"
#include "CToolTipCtrl.h"
#include "CDC.h"
#include "CPaintDC.h"
#include "DataExchange.h"
