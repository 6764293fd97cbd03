// SPDX-License-Identifier: GPL-3.0-or-later
// Where the monitor leads on Linux: the port folder's entry MONITOR, a DOS device name
// that only the port folder gives a device (QueryDosDeviceA).
#include "Monitor.h"

const LPCSTR MONITOR_SETTING_HELP =
    "A monitor, a receiver that hears the frame back off the air (a software TNC's KISS\n"
    "TCP port, decoding a second radio or an SDR), is set by an entry MONITOR there:\n"
    "  ln -s tcp:localhost:8011 ~/.config/ostrel/ports/MONITOR\n"
    "or a second TNC in KISS mode: ln -s /dev/ttyUSB1 ~/.config/ostrel/ports/MONITOR\n";

CString MonitorTarget(CString* pstrSource) {
    char target[4096];
    if (!QueryDosDeviceA("MONITOR", target, sizeof target) || !target[0]) return CString();
    *pstrSource = "port folder";
    return target;
}

CString MonitorDevice(const CString&) { return "MONITOR"; }

BOOL MonitorIsSlot(const CString& strTarget, LPCSTR pszSlot) {
    char target[4096];
    return QueryDosDeviceA(pszSlot, target, sizeof target) && strTarget == CString(target);
}
