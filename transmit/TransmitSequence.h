// SPDX-License-Identifier: GPL-3.0-or-later
// One Transmit press: complete the callsign, fill the test frame, send it.
#pragma once

#include "Afx.h"
#include "PortSlots.h"
#include "PressReport.h"
#include "RateTable.h"  // baud index to bit rate: g_RateTable, RATE_COUNT

// Runs on the dialog's three transmit fields. strCallsign is extended in place with
// spaces to six characters. A baud index outside the rate table takes the slot's own rate
// (LineSettings.h), else keeps the port's.
// A slot that leads to a KISS TNC over TCP gets the frame there; the rate means nothing there.
// Returns the press's report; the line of one that failed is on standard error.
// With pnListen, a monitor that is set is listened on from the press's start for the
// frame coming back off the air (Monitor.h): *pnListen is that listening, 0 when no
// monitor is set or nothing was sent.
PressReport TransmitTestFrame(int nPortIndex, CString& strCallsign, int nBaudIndex, int* pnListen = nullptr);
