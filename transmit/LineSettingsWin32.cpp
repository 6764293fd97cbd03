// SPDX-License-Identifier: GPL-3.0-or-later
// A slot's line settings on Windows: values beside the slot's own in the per-user key
// HKCU\Software\Ostrel\Ports: COM1.Lines (REG_SZ "low" or "port"), COM1.WaitMs and
// COM1.Rate (REG_DWORD, or REG_SZ digits).
#include "LineSettings.h"

#include <string>

const LPCSTR LINE_SETTING_HELP =
    "A slot's line settings are values beside its own in that key, for example\n"
    "  reg add HKCU\\Software\\Ostrel\\Ports /v COM1.Lines /t REG_SZ /d low /f       (DTR and RTS dropped after the open)\n"
    "  reg add HKCU\\Software\\Ostrel\\Ports /v COM1.WaitMs /t REG_DWORD /d 2000 /f  (a wait after the open, at most 10000 ms)\n"
    "  reg add HKCU\\Software\\Ostrel\\Ports /v COM1.Rate /t REG_DWORD /d 57600 /f   (the rate when the rate box names none)\n";

namespace {

void ReadOne(HKEY key, LPCSTR pszSlot, LPCSTR pszName, LineSettings* pSettings) {
    const std::string value = std::string(pszSlot) + "." + pszName;
    BYTE data[64];
    DWORD size = sizeof data, type = 0;
    const LSTATUS status = RegQueryValueExA(key, value.c_str(), nullptr, &type, data, &size);
    if (status == ERROR_FILE_NOT_FOUND) return;  // the default
    if (status == ERROR_MORE_DATA) return RefuseLineSetting(pszSlot, pszName, "the value is too long", pSettings);
    if (status != ERROR_SUCCESS) return RefuseLineSetting(pszSlot, pszName, "the value cannot be read", pSettings);
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD number;
        CopyMemory(&number, data, sizeof number);
        return TakeLineSettingNumber(pszSlot, pszName, number, pSettings);
    }
    if (type != REG_SZ) return RefuseLineSetting(pszSlot, pszName, "the value is neither REG_SZ nor REG_DWORD", pSettings);
    // A REG_SZ need not end with its NUL, and may hold one early: the text ends at the first.
    int n = 0;
    while (n < static_cast<int>(size) && data[n] != 0) n++;
    TakeLineSetting(pszSlot, pszName, reinterpret_cast<const char*>(data), n, pSettings);
}

}  // namespace

LineSettings ReadLineSettings(LPCSTR pszSlot) {
    LineSettings settings;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Ostrel\\Ports", 0, KEY_READ, &key) != ERROR_SUCCESS) return settings;
    for (LPCSTR name : {LINE_SETTING_LINES, LINE_SETTING_WAIT, LINE_SETTING_RATE}) ReadOne(key, pszSlot, name, &settings);
    RegCloseKey(key);
    return settings;
}
