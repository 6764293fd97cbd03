// SPDX-License-Identifier: GPL-3.0-or-later
// A slot's line settings, beside where it leads: what a press does with the modem lines,
// how long it waits after the open, and the rate it uses where the dialog gives none.
#pragma once

#include "Afx.h"

// The longest wait after the open that a slot may ask for.
constexpr DWORD LINE_WAIT_MAX_MS = 10000;

struct LineSettings {
    BOOL bLinesLow = FALSE;  // DTR and RTS dropped right after the open; else as the port has them
    DWORD dwWaitMs = 0;      // the wait between the open and the frame
    DWORD dwRate = 0;        // the rate where the dialog gives none from its list; 0: the port's own
    CString strSetting;      // a setting that cannot be used: its name ("COM1.WaitMs") ...
    CString strWhy;          // ... and why; empty when every setting can be used
};

// Each platform's (LineSettingsLinux.cpp, LineSettingsWin32.cpp): the slot's settings, as
// the user left them. A setting that is there but cannot be used is told, never taken for
// the default: the press then sends nothing.
LineSettings ReadLineSettings(LPCSTR pszSlot);
// How a user gives a slot its line settings, for --help.
extern const LPCSTR LINE_SETTING_HELP;

// The settings' names after the slot's: COM1.Lines, COM1.WaitMs, COM1.Rate.
extern const LPCSTR LINE_SETTING_LINES;
extern const LPCSTR LINE_SETTING_WAIT;
extern const LPCSTR LINE_SETTING_RATE;

// One setting's text into *pSettings ("low" or "port"; a number of milliseconds up to
// LINE_WAIT_MAX_MS; a rate from 1 to 4000000 bit/s), which says why not when it cannot be
// used. nLength bytes of any value: a setting is outside input.
void TakeLineSetting(LPCSTR pszSlot, LPCSTR pszName, const char* pText, int nLength, LineSettings* pSettings);
// The same for a number given as a number (a REG_DWORD).
void TakeLineSettingNumber(LPCSTR pszSlot, LPCSTR pszName, DWORD dwValue, LineSettings* pSettings);
// A setting that is there but cannot be used, for a reason its reader found; the first
// such is the one told.
void RefuseLineSetting(LPCSTR pszSlot, LPCSTR pszName, LPCSTR pszWhy, LineSettings* pSettings);
// For the tip and --ports: "lines low, wait 2000 ms, rate 57600"; the setting that cannot
// be used and why; empty when all are the default.
CString DescribeLineSettings(const LineSettings& settings);
// Waits dwMilliseconds while the thread's windows go on answering (painting, timers, the
// close box); a thread without windows just waits.
void WaitAnswering(DWORD dwMilliseconds);
