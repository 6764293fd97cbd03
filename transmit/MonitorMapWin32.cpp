// SPDX-License-Identifier: GPL-3.0-or-later
// Where the monitor leads on Windows: the REG_SZ value MONITOR of the key where the slots
// are pointed elsewhere, HKCU\Software\Ostrel\Ports.
#include "Monitor.h"

#include "KissTcp.h"
#include "PortSlots.h"

#include <string>

const LPCSTR MONITOR_SETTING_HELP =
    "A monitor, a receiver that hears the frame back off the air (a software TNC's KISS\n"
    "TCP port, decoding a second radio or an SDR), is set by a value MONITOR there:\n"
    "  reg add HKCU\\Software\\Ostrel\\Ports /v MONITOR /t REG_SZ /d tcp:127.0.0.1:8011 /f\n"
    "or a second TNC in KISS mode, by its port's name (COM4).\n";

CString MonitorTarget(CString* pstrSource) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Ostrel\\Ports", 0, KEY_READ, &key) != ERROR_SUCCESS) return CString();
    char value[1024] = "";
    DWORD size = sizeof value - 1, type = 0;
    const LSTATUS status = RegQueryValueExA(key, "MONITOR", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return CString();
    value[size] = '\0';
    *pstrSource = "registry";
    return value;
}

CString MonitorDevice(const CString& strTarget) {
    const std::string name = static_cast<LPCSTR>(strTarget);
    return (name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name).c_str();
}

BOOL MonitorIsSlot(const CString& strTarget, LPCSTR pszSlot) {
    CString setting, why;
    const CString slot = SlotTarget(pszSlot, &setting, &why);
    if (slot.IsEmpty()) return FALSE;
    if (IsTcpTarget(strTarget)) return lstrcmpiA(slot, strTarget) == 0;
    return lstrcmpiA(MonitorDevice(slot), MonitorDevice(strTarget)) == 0;
}
