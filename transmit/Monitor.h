// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor: a receiver the user already has (a software TNC decoding a second radio or
// an SDR, reached as tcp:HOST:PORT, or a second TNC in KISS mode on a serial line), set
// once beside the slots as MONITOR. Each press
// listens on it, never on the pressed port, for its own test frame coming back off the
// air: opened as the press starts, for at most MONITOR_BOUND_MS from that start, then
// closed. A monitor that cannot be reached is never a fault of the press.
#pragma once

#include <chrono>

#include "Afx.h"
#include "PressReport.h"
#include "TestFrame.h"

constexpr DWORD MONITOR_BOUND_MS = 10000;

// Where the monitor leads, as each platform keeps it (MonitorMapLinux.cpp,
// MonitorMapWin32.cpp): "tcp:HOST:PORT" or a device; empty when none is set. *pstrSource:
// "port folder", "registry".
CString MonitorTarget(CString* pstrSource);
// The name CreateFileA opens for a monitor on a serial line: "MONITOR" on Linux (the port
// folder's entry), "\\.\COM4" on Windows.
CString MonitorDevice(const CString& strTarget);
// Whether the monitor leads where the slot pszSlot leads: a press never listens on the
// port it presses (the monitor's open would hold it).
BOOL MonitorIsSlot(const CString& strTarget, LPCSTR pszSlot);
// How a user sets the monitor, for --help.
extern const LPCSTR MONITOR_SETTING_HELP;

struct MonitorHearing {
    enum Kind { NONE, LISTENING, HEARD, NOT_HEARD, UNREACHABLE };
    Kind kind = NONE;     // NONE: no monitor is set, or the press sent nothing
    CString strTarget;    // where the monitor leads
    DWORD dwAfterMs = 0;  // HEARD: from the press's start
    CString strVia;       // HEARD: the digipeater whose copy was heard; empty for the direct one
    CString strWhy;       // UNREACHABLE: why
};

// At a press's start, with the six source bytes of its frame (as sent, shifted): starts
// listening for that frame. 0 when no monitor is set. The window never waits for it.
// A monitor that leads to the pressed slot pszSlot is not opened: the listening ends at
// once as unreachable.
int StartListening(const BYTE (&source)[CALLSIGN_LENGTH], std::chrono::steady_clock::time_point pressStart,
                   LPCSTR pszSlot);
// The press sent nothing: its listening ends at once and takes no frame.
void CancelListening(int nListen);
// What the listening has come to: LISTENING until the frame is heard or the bound ran out.
// With bRelease its owner asks no more (a listening still under way goes on, so that its
// frame is never taken for a later press's).
MonitorHearing ListeningOutcome(int nListen, BOOL bRelease);
// Waits until the listening has come to its end (at most the bound and a margin), and
// releases it: for --transmit.
MonitorHearing WaitListening(int nListen);

// The press's report completed for people: "Sent to COM3 at 1200 bit/s. Heard on the air
// after 1.4 s via DIGI", "Sent to COM3 ..., but not heard within 10 s", "...; the monitor
// at tcp:... cannot be reached: ...". ReportText's alone for NONE.
CString HearingText(const PressReport& report, const MonitorHearing& hearing);
// The same as the press's line: "ostrel: COM3 (TARGET): heard on the air after 1.4 s".
CString HearingLine(const PressReport& report, const MonitorHearing& hearing);
// Writes that line: HEARD to standard output with bHeardToo, the others to standard error.
void WriteHearingLine(const PressReport& report, const MonitorHearing& hearing, BOOL bHeardToo);

// Where the monitor leads and whether it answers now, within dwMilliseconds: "Monitor:
// tcp:127.0.0.1:8010, answers", "... does not answer (cannot connect: ...)"; empty when
// none is set. The look goes on after a caller that stops waiting; one look at a time.
CString DescribeMonitor(DWORD dwMilliseconds);
// --ports: the monitor's row after the slots', when one is set.
void ListMonitor();
