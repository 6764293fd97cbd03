// One Transmit press: complete the callsign, fill the test frame, send it.
#pragma once

#include "Afx.h"

constexpr int PORT_COUNT = 8;
constexpr int RATE_COUNT = 4;

// Port index to device name.
extern const LPCSTR g_PortTable[PORT_COUNT];
// Baud index to bit rate.
extern const DWORD g_RateTable[RATE_COUNT];

// Runs on the dialog's three transmit fields. strCallsign is extended in place with
// spaces to six characters. A baud index outside the rate table keeps the port's rate.
void TransmitTestFrame(int nPortIndex, CString& strCallsign, int nBaudIndex);
