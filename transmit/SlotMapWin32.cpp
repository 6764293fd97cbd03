// SPDX-License-Identifier: GPL-3.0-or-later
// Where a slot leads on Windows, looked at on a thread of its own so that the window never
// waits past the bound it gives: the per-user key HKCU\Software\Ostrel\Ports may hold a
// REG_SZ value per slot: "COM12" opens that port (as \\.\COM12), "tcp:HOST:PORT" makes the
// slot a KISS TCP TNC. A slot with no value opens its own name. A value that is there but
// cannot be used (not text, too long, not a port's name) makes the slot lead nowhere: it
// never falls back to the slot's own port, which may be another TNC. What is at a port is told
// as Device Manager tells it, without opening the port: an open raises DTR, which resets
// many TNCs.
#include "PortSlots.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "KissTcp.h"

const LPCSTR SLOT_SETTING_HELP =
    "A slot is pointed elsewhere by a value in the registry key HKCU\\Software\\Ostrel\\Ports.\n"
    "For example\n"
    "  reg add HKCU\\Software\\Ostrel\\Ports /v COM1 /t REG_SZ /d COM12 /f\n"
    "  reg add HKCU\\Software\\Ostrel\\Ports /v COM5 /t REG_SZ /d tcp:127.0.0.1:8001 /f   (KISS over TCP)\n";

namespace {

constexpr LPCSTR kPortsKey = "Software\\Ostrel\\Ports";
// The device setup class "Ports (COM & LPT)".
const GUID kPortsClass = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// A device name as CreateFileA takes it after \\.\: letters, digits, '_' and '-' ("COM12",
// "CNCA0"), so that a value cannot name a file, a pipe or a path.
bool IsPortName(const std::string& name) {
    return !name.empty() && name.size() < 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// A slot's value in the key: empty when there is none; else the value (a port's name,
// without any \\.\ it was written with, or a tcp: target) and, for one that cannot be
// used, why not.
struct Setting {
    CString value;
    CString why;
};

Setting ReadSetting(LPCSTR pszSlot) {
    Setting setting;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPortsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return setting;
    char value[1024] = "";
    DWORD size = sizeof value - 1, type = 0;
    const LSTATUS status = RegQueryValueExA(key, pszSlot, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status == ERROR_FILE_NOT_FOUND) return setting;
    setting.value = (std::string("HKCU\\") + kPortsKey + "\\" + pszSlot).c_str();  // named so when unreadable
    if (status == ERROR_MORE_DATA) return setting.why = "the value is too long", setting;
    if (status != ERROR_SUCCESS) return setting.why = "the value cannot be read", setting;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return setting.why = "the value is not text (REG_SZ)", setting;
    value[size] = '\0';
    std::string text = value;
    if (text.rfind("\\\\.\\", 0) == 0) text.erase(0, 4);
    setting.value = text.c_str();
    if (!IsTcpTarget(setting.value) && !text.empty() && !IsPortName(text))
        setting.why = "not the name of a port (COM12) nor tcp:HOST:PORT";
    return setting;
}

// The friendly name of the present port named pszPort ("USB Serial Port (COM3)"); empty if none.
CString FriendlyName(LPCSTR pszPort) {
    HDEVINFO set = SetupDiGetClassDevsA(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return CString();
    CString found;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; found.IsEmpty() && SetupDiEnumDeviceInfo(set, i, &device); i++) {
        HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        char name[256] = "";
        DWORD size = sizeof name - 1, type = 0;
        const bool named = RegQueryValueExA(key, "PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) ==
                               ERROR_SUCCESS && type == REG_SZ;
        RegCloseKey(key);
        if (!named || lstrcmpiA(name, pszPort) != 0) continue;
        char friendly[512] = "";
        if (SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_FRIENDLYNAME, nullptr, reinterpret_cast<BYTE*>(friendly),
                                              sizeof friendly - 1, nullptr))
            found = friendly;
        else
            found = name;
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

// The kernel device that HARDWARE\DEVICEMAP\SERIALCOMM maps to pszPort ("\Device\Serial0"); empty if none.
CString SerialCommDevice(LPCSTR pszPort) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return CString();
    CString found;
    for (DWORD i = 0; found.IsEmpty(); i++) {
        char name[256], data[256];
        DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) != ERROR_SUCCESS)
            break;
        data[dataSize] = '\0';
        if (type == REG_SZ && lstrcmpiA(data, pszPort) == 0) found = name;
    }
    RegCloseKey(key);
    return found;
}

// The look itself: the registry and SetupAPI, which may take their time.
SlotLead Look(const CString& slot) {
    SlotLead lead;
    const Setting setting = ReadSetting(slot);
    lead.strSource = setting.value.IsEmpty() ? "default" : "registry";
    lead.strTarget = setting.value.IsEmpty() ? slot : setting.value;
    if (!setting.why.IsEmpty()) return lead.strState = setting.why, lead;
    if (IsTcpTarget(lead.strTarget)) return lead;
    if (CString friendly = FriendlyName(lead.strTarget); !friendly.IsEmpty()) {
        lead.strState = friendly;
    } else if (CString device = SerialCommDevice(lead.strTarget); !device.IsEmpty()) {
        lead.strState = (std::string("serial port ") + static_cast<LPCSTR>(device)).c_str();
    } else {
        lead.strState = "no device";
    }
    return lead;
}

// A look on a thread of its own; whoever of the two is last frees it.
struct Pending {
    std::atomic<int> refs{2};
    CString slot;
    SlotLead lead;
};

void Release(Pending* p) {
    if (--p->refs == 0) delete p;
}

DWORD WINAPI LookThread(LPVOID pv) {
    auto* p = static_cast<Pending*>(pv);
    p->lead = Look(p->slot);
    Release(p);
    return 0;
}

}  // namespace

SlotLead LookAtSlot(LPCSTR pszSlot, DWORD dwMilliseconds) {
    auto* p = new Pending;
    p->slot = pszSlot;
    HANDLE hThread = CreateThread(nullptr, 0, &LookThread, p, 0, nullptr);
    if (!hThread) {
        delete p;
        SlotLead none;
        none.bAnswered = FALSE;
        return none;
    }
    SlotLead lead;
    if (WaitForSingleObject(hThread, dwMilliseconds) == WAIT_OBJECT_0) lead = p->lead;
    else lead.bAnswered = FALSE;
    CloseHandle(hThread);
    Release(p);
    return lead;
}

CString SlotTarget(LPCSTR pszSlot) {
    const Setting setting = ReadSetting(pszSlot);
    if (!setting.why.IsEmpty()) {
        std::fprintf(stderr, "ostrel: %s (%s): %s\n", pszSlot, static_cast<LPCSTR>(setting.value),
                     static_cast<LPCSTR>(setting.why));
        return CString();
    }
    if (setting.value.IsEmpty()) return pszSlot;  // the slot's own name, exactly
    if (IsTcpTarget(setting.value)) return setting.value;
    return (std::string("\\\\.\\") + static_cast<LPCSTR>(setting.value)).c_str();  // the form a port above COM9 needs
}

// A look here is quick and its thread is not taken over: there is nothing to start early.
void StartSlotLook(LPCSTR) {}
