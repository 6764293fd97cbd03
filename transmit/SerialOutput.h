// SPDX-License-Identifier: GPL-3.0-or-later
// Writes one test frame to a serial port, with 8 data bits, no parity and one stop bit.
#pragma once

#include "PressReport.h"
#include "TestFrame.h"

// dwBaudRate 0 keeps the rate the port already has. The port is opened for exclusive
// use, set, written and closed again; if it cannot be opened or set, nothing is written.
// The report gets the target, the rate and the bytes, or the step that failed and why.
// TRUE when the line took the whole frame.
BOOL SendFrame(LPCSTR pszDevice, DWORD dwBaudRate, const BYTE (&frame)[TEST_FRAME_SIZE], PressReport* pReport);
