// SPDX-License-Identifier: GPL-3.0-or-later
// Writes one test frame to a serial port, with 8 data bits, no parity and one stop bit.
#pragma once

#include "PressReport.h"
#include "TestFrame.h"

// dwBaudRate 0 takes the rate of pszSlot's line settings, else keeps the rate the port
// already has; pszSlot's settings (LineSettings.h) also drop the modem lines and wait before
// the frame, as they say; nullptr: no slot's. The port is opened for exclusive
// use, set, written and closed again; if it cannot be opened or set, nothing is written.
// The report gets the target, the rate and the bytes, or the step that failed and why.
// TRUE when the line took the whole frame.
BOOL SendFrame(LPCSTR pszDevice, DWORD dwBaudRate, const BYTE (&frame)[TEST_FRAME_SIZE], PressReport* pReport,
               LPCSTR pszSlot);
