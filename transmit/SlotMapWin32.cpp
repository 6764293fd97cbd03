// SPDX-License-Identifier: GPL-3.0-or-later
// Where a slot leads on Windows, looked at on the slot's own thread (one per slot, reused)
// so that the window never waits past the bound it gives: the per-user key
// HKCU\Software\Ostrel\Ports may hold a REG_SZ value per slot: "COM12" opens that port (as
// \\.\COM12), "tcp:HOST:PORT" makes the slot a KISS TCP TNC. A slot with no value opens its
// own name. A value that is there but cannot be used (not text, too long, empty, a DOS
// device alias such as AUX, not a port's name) makes the slot lead nowhere: it never falls
// back to the slot's own port, which may be another TNC. What is at a port is told as
// Device Manager tells it, without opening the port: an open raises DTR, which resets many
// TNCs. A TCP slot's look connects to the TNC and closes at once, to tell whether anything
// listens there.
#include "PortSlots.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "BoundedWorker.h"
#include "KissTcp.h"
#include "SetupApi.h"

const LPCSTR SLOT_SETTING_HELP =
    "A slot is pointed elsewhere by a value in the registry key HKCU\\Software\\Ostrel\\Ports.\n"
    "For example\n"
    "  reg add HKCU\\Software\\Ostrel\\Ports /v COM1 /t REG_SZ /d COM12 /f\n"
    "  reg add HKCU\\Software\\Ostrel\\Ports /v COM5 /t REG_SZ /d tcp:127.0.0.1:8001 /f   (KISS over TCP)\n";

namespace {

constexpr LPCSTR kPortsKey = "Software\\Ostrel\\Ports";
// A device name as CreateFileA takes it after \\.\: letters, digits, '_' and '-' ("COM12",
// "CNCA0"), so that a value cannot name a file, a pipe or a path.
bool IsPortName(const std::string& name) {
    return !name.empty() && name.size() < 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Whether Windows takes the name for one of its DOS devices that is no serial port of its
// own number: AUX (COM1 under another name), PRN, CON, NUL, COM0, LPT0 to LPT9, in any case
// and with what Windows ignores after such a name (a ':' or '.' and what follows, spaces).
bool IsDosDeviceAlias(std::string name) {
    name.erase(std::min(name.find_first_of(".:"), name.size()));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    if (name == "AUX" || name == "PRN" || name == "CON" || name == "NUL" || name == "COM0") return true;
    return name.size() == 4 && name.compare(0, 3, "LPT") == 0 && name[3] >= '0' && name[3] <= '9';
}

// A slot's value in the key: none (the slot opens its own name), or what it names (a
// port's name, without any \\.\ it was written with, or a tcp: target) and, for one that
// cannot be used, the value as written (or the value's path) and why not. A press and a
// look both take the slot from here, so that a press goes where the look says.
struct Setting {
    bool present = false;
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
    setting.present = true;
    setting.value = (std::string("HKCU\\") + kPortsKey + "\\" + pszSlot).c_str();  // named so when unreadable
    if (status == ERROR_MORE_DATA) return setting.why = "the value is too long", setting;
    if (status != ERROR_SUCCESS) return setting.why = "the value cannot be read", setting;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return setting.why = "the value is not text (REG_SZ)", setting;
    value[size] = '\0';
    const std::string text = value;
    // An empty value is still a value (Wine's own port map takes "" for "no port"): the slot
    // leads nowhere rather than to its own port, which the user may have meant to leave.
    if (text.empty())
        return setting.why = (std::string("the value is empty (delete it to open ") + pszSlot + ")").c_str(), setting;
    std::string name = text;
    if (name.rfind("\\\\.\\", 0) == 0) name.erase(0, 4);
    setting.value = name.c_str();
    if (IsTcpTarget(setting.value)) return setting;
    if (IsDosDeviceAlias(name)) setting.why = "a DOS device alias, not a port";
    else if (!IsPortName(name)) setting.why = "not the name of a port (COM12) nor tcp:HOST:PORT";
    if (!setting.why.IsEmpty()) setting.value = text.c_str();  // shown as written
    return setting;
}

// The name Device Manager shows for the present port named pszPort; empty if the Ports
// class lists no such port.
CString DeviceManagerName(LPCSTR pszPort) {
    for (const PresentPort& port : PresentPorts())
        if (lstrcmpiA(port.name.c_str(), pszPort) == 0) return port.shown.c_str();
    return CString();
}

// Whether HARDWARE\DEVICEMAP\SERIALCOMM, the system's map of the serial ports its drivers
// made, lists pszPort.
bool SerialCommLists(LPCSTR pszPort) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    bool found = false;
    for (DWORD i = 0; !found; i++) {
        char name[256], data[256];
        DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) != ERROR_SUCCESS)
            break;
        data[dataSize] = '\0';
        found = type == REG_SZ && lstrcmpiA(data, pszPort) == 0;
    }
    RegCloseKey(key);
    return found;
}

// Windows keeps no documented record of which program has a port open that can be read
// without opening the port, and an open raises DTR and RTS, which resets many TNCs: the
// look says so instead of finding out.
constexpr LPCSTR kUseUntold = "whether another program has it open cannot be told without opening it";

// How long a look waits for a TCP TNC to take a connection: within a tip's bound.
constexpr long kListenBoundMs = 200;

// The look itself: the registry, SetupAPI and, for a TCP slot, a connect that is closed at once.
SlotLead Look(LPCSTR pszSlot) {
    SlotLead lead;
    const Setting setting = ReadSetting(pszSlot);
    lead.strSource = setting.present ? "registry" : "default";
    lead.strFrom = setting.present ? "set in the registry" : "by default";
    lead.strTarget = setting.present ? setting.value : CString(pszSlot);
    if (!setting.why.IsEmpty()) return lead.strState = setting.why, lead;
    if (IsTcpTarget(lead.strTarget)) return lead.strPeer = KissTcpListening(lead.strTarget, kListenBoundMs), lead;
    if (CString name = DeviceManagerName(lead.strTarget); !name.IsEmpty()) {
        lead.strName = name;
        lead.strState = kUseUntold;
    } else if (SerialCommLists(lead.strTarget)) {
        lead.strName = "a serial port Device Manager does not list";
        lead.strState = kUseUntold;
    } else {
        lead.strState = "no device";
    }
    return lead;
}

// A slot's looker: a worker of the slot's own (BoundedWorker) looks whenever it is asked. A
// look that never ends (a registry or SetupAPI call held up by a driver) holds that one
// thread: whoever asks meanwhile waits for that same look, never past the bound from its
// start, and no thread is added.
struct Looker {
    LPCSTR slot = nullptr;
    BoundedWorker* worker = nullptr;
    bool bLooked = false;  // a look has started
    SlotLead lead;         // the last look's answer
};

void LookerWork(LPVOID pv) {
    auto* looker = static_cast<Looker*>(pv);
    const SlotLead lead = Look(looker->slot);
    looker->worker->Lock();
    looker->lead = lead;
    looker->worker->Unlock();
}

// The looker of one of the eight slots; null for any other name.
Looker* LookerOf(LPCSTR pszSlot) {
    static Looker* const lookers = [] {
        auto* all = new Looker[PORT_COUNT];
        for (int i = 0; i < PORT_COUNT; i++) {
            all[i].slot = g_PortTable[i];
            all[i].worker = new BoundedWorker(&LookerWork, &all[i], INFINITE);  // kept for the life of the process
        }
        return all;
    }();
    for (int i = 0; i < PORT_COUNT; i++)
        if (lstrcmpiA(pszSlot, g_PortTable[i]) == 0) return &lookers[i];
    return nullptr;
}

// Starts a look unless one is under way or the last one started at most dwServesMs ago
// (its answer serves). FALSE when the thread cannot start. Called with the lock held.
BOOL Begin(Looker* looker, DWORD dwServesMs) {
    if (looker->worker->UnderWay() ||
        (looker->bLooked && std::chrono::steady_clock::now() - looker->worker->Started() <= std::chrono::milliseconds(dwServesMs)))
        return TRUE;
    if (!looker->worker->Start()) return FALSE;
    looker->bLooked = true;
    return TRUE;
}

SlotLead NoAnswer() {
    SlotLead none;
    none.bAnswered = FALSE;
    return none;
}

}  // namespace

SlotLead LookAtSlot(LPCSTR pszSlot, DWORD dwMilliseconds) {
    Looker* looker = LookerOf(pszSlot);
    if (!looker) return NoAnswer();
    looker->worker->Lock();
    // The bound counts from the start of the look, whoever started it.
    const bool answered = Begin(looker, dwMilliseconds) && looker->worker->Wait(std::chrono::milliseconds(dwMilliseconds));
    const SlotLead lead = answered ? looker->lead : NoAnswer();
    looker->worker->Unlock();
    return lead;
}

void StartSlotLook(LPCSTR pszSlot) {
    if (Looker* looker = LookerOf(pszSlot)) {
        looker->worker->Lock();
        Begin(looker, 0);
        looker->worker->Unlock();
    }
}

CString SlotTarget(LPCSTR pszSlot, CString* pstrSetting, CString* pstrWhy) {
    const Setting setting = ReadSetting(pszSlot);
    if (!setting.why.IsEmpty()) {
        *pstrSetting = setting.value;
        *pstrWhy = setting.why;
        return CString();
    }
    if (!setting.present) return pszSlot;  // the slot's own name, exactly
    if (IsTcpTarget(setting.value)) return setting.value;
    return (std::string("\\\\.\\") + static_cast<LPCSTR>(setting.value)).c_str();  // the form a port above COM9 needs
}

CString CommTarget(LPCSTR pszOpened) { return pszOpened; }

// The system's words for the code, with the words a Linux press gives for the same fault
// where Windows's own say less: a port another program holds is refused as access denied.
CString CommFailure(LPCSTR pszStep, DWORD dwError) {
    char words[512] = "";
    std::string text;
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, dwError, 0, words, sizeof words,
                       nullptr))
        text = words;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "error " + std::to_string(dwError);
    const bool opening = std::string(pszStep) == "cannot open";
    if (opening && dwError == ERROR_ACCESS_DENIED) return ("in use by another program: " + text).c_str();
    if (opening && (dwError == ERROR_FILE_NOT_FOUND || dwError == ERROR_PATH_NOT_FOUND))
        return ("no device: " + text).c_str();
    return (std::string(pszStep) + ": " + text).c_str();
}
