// SPDX-License-Identifier: GPL-3.0-or-later
// The program's COM slots: the eight of the dialog, where each leads, and what is there.
#pragma once

#include "Afx.h"

constexpr int PORT_COUNT = 8;

// Port index to slot name, "COM1" to "COM8".
extern const LPCSTR g_PortTable[PORT_COUNT];

// Where a slot leads now and what is there, for people.
struct SlotLead {
    BOOL bAnswered = TRUE;  // FALSE: the look did not answer in time
    CString strSource;      // where the setting comes from: "port folder", "registry", "default"
    CString strTarget;      // "tcp:HOST:PORT", or the device
    CString strName;        // the device's own name, where it has one
    CString strState;       // what is there: "ready", "no device", a port's friendly name ...
    CString strLine;        // the slot's line settings where not the default (LineSettings.h)
    CString strFrom;        // for the tip, where the setting comes from in words ("from the
                            // registry"); empty where the tip does not say
    CString strPeer;        // a tcp: target: whether anything listens there now ("listening",
                            // "nothing listening"); empty where it is not looked at
};

// Each platform's answers (SlotMapLinux.cpp, SlotMapWin32.cpp):
// where the slot leads and what is there, looked at without opening anything, within
// dwMilliseconds; a tcp: target is left to the caller.
SlotLead LookAtSlot(LPCSTR pszSlot, DWORD dwMilliseconds);
// Starts the look at a slot on the slot's own thread, for a later LookAtSlot of the same
// slot to take over.
void StartSlotLook(LPCSTR pszSlot);
// For a press: "tcp:HOST:PORT", or the name CreateFileA opens; empty when the slot's
// setting cannot be used, with the setting's name in *pstrSetting and why in *pstrWhy.
CString SlotTarget(LPCSTR pszSlot, CString* pstrSetting, CString* pstrWhy);
// After a press's CreateFileA of pszOpened: where it led, for the report ("/dev/ttyUSB0",
// "\\.\COM12").
CString CommTarget(LPCSTR pszOpened);
// The words of a failed comm call of the press, whose step pszStep names ("cannot open"),
// with the thread's last-error code dwError: "in use by another program", "cannot open:
// ...". Each platform says as much as its system tells.
CString CommFailure(LPCSTR pszStep, DWORD dwError);
// How a user points a slot elsewhere, for --help.
extern const LPCSTR SLOT_SETTING_HELP;

// The same, with a tcp: target told as KISS over TCP (or as malformed) and whether
// anything listens there where the look says, and a serial target's line settings.
SlotLead DescribeSlotLead(LPCSTR pszSlot, DWORD dwMilliseconds);
// Where a lead goes, for people: "/dev/ttyUSB0 (FT232R USB UART)".
CString SlotWhere(const SlotLead& lead);
// One line: "COM5: /dev/ttyUSB0 (FT232R USB UART), ready"; a device whose name names its
// port, or the slot's own port, is told by that name alone, and a look that says where the
// setting comes from says it next: "COM3: USB Serial Port (COM3), ..., by default"; then
// "; lines low, wait 2000 ms" where the slot has line settings.
CString DescribeSlot(int nIndex, DWORD dwMilliseconds);
