// SPDX-License-Identifier: GPL-3.0-or-later
// What one Transmit press did: the one report that the window, a screen reader, standard
// error and --transmit all take.
#pragma once

#include "Afx.h"

struct PressReport {
    BOOL bSent = FALSE;      // the frame was handed to the line, or acknowledged by the TCP peer
    CString strSlot;         // "COM3"; empty when no slot was selected
    CString strTarget;       // where the slot led: the device, "\\.\COM12", "tcp:HOST:PORT"
    CString strStep;         // what failed: "slot", "open", "settings", "lines", "write", "connect", "acknowledgement"
    CString strWhat;         // why, in the words of the line; empty when the frame went out
    DWORD dwRate = 0;        // the line's rate; 0 for KISS over TCP
    int nBytes = 0;          // the bytes that went out, as the line carries them
    DWORD dwMilliseconds = 0;  // how long the press took
};

// The one line of a press: "ostrel: SLOT (TARGET): WHAT", where WHAT is the failure's words
// or, for a frame that went out, "sent N bytes at R bit/s in T ms".
CString ReportLine(const PressReport& report);
// The same for people in the window: "Sent to COM3 (/dev/ttyUSB0) at 9600 bit/s" or
// "Nothing sent: COM3 (/dev/ttyUSB0): in use by another program".
CString ReportText(const PressReport& report);
// Writes the line of a press that failed to standard error; with bSuccessToo, that of one
// that went out to standard output.
void WriteReportLine(const PressReport& report, BOOL bSuccessToo);
