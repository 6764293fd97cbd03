// SPDX-License-Identifier: GPL-3.0-or-later
// The system's serial ports on Windows: the ports the serial drivers list in
// HARDWARE\DEVICEMAP\SERIALCOMM and the present devices of the setup class "Ports (COM &
// LPT)", each with Device Manager's name, the slot that leads to it or the registry value
// that would. A Bluetooth port (enumerated by BTHENUM) is outgoing when its instance id
// ends with the remote device's address, incoming when that address is all zeros: Windows
// makes the incoming port for no device in particular.
#include "PortList.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PortSlots.h"
#include "SetupApi.h"

namespace {

struct Port {
    std::string name;      // "COM33"
    std::string friendly;  // Device Manager's name, where SetupAPI has the port
    std::string device;    // the kernel device SERIALCOMM names ("\Device\Serial0")
    std::string bluetooth; // "outgoing", "incoming", or empty for a port of no Bluetooth link
};

bool SameName(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

Port& Entry(std::vector<Port>& ports, const std::string& name) {
    for (Port& p : ports)
        if (SameName(p.name, name)) return p;
    ports.push_back(Port{name, "", "", ""});
    return ports.back();
}

// "COM" and digits: the ports a slot can lead to (the class also holds printer ports).
bool IsComName(const std::string& name) {
    return name.size() > 3 && name.size() < 8 && lstrcmpiA(name.substr(0, 3).c_str(), "COM") == 0 &&
           std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void FromSerialComm(std::vector<Port>& ports) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    for (DWORD i = 0;; i++) {
        char name[256], data[256];
        DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
        const LSTATUS status =
            RegEnumValueA(key, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) break;
        if (status != ERROR_SUCCESS || type != REG_SZ) continue;
        data[dataSize] = '\0';
        if (IsComName(data)) Entry(ports, data).device = name;
    }
    RegCloseKey(key);
}

// From the instance id "BTHENUM\{...}_LOCALMFG&0002\7&2C1A9E3B&0&001A7DDA7113_C00000000": the
// address between the last '&' and the '_' that follows it.
std::string BluetoothDirection(const std::string& instance) {
    if (instance.rfind("BTHENUM\\", 0) != 0) return "";
    const std::size_t amp = instance.rfind('&');
    if (amp == std::string::npos) return "Bluetooth";
    const std::string address = instance.substr(amp + 1, instance.find('_', amp) - amp - 1);
    if (address.size() != 12) return "Bluetooth";
    return address == "000000000000" ? "Bluetooth, incoming" : "Bluetooth, outgoing";
}

void FromSetupApi(std::vector<Port>& ports) {
    for (const PresentPort& present : PresentPorts()) {
        if (!IsComName(present.name)) continue;
        Port& port = Entry(ports, present.name);
        port.friendly = present.shown;
        port.bluetooth = BluetoothDirection(present.instance);
    }
}

int NumberOf(const std::string& name) { return std::atoi(name.c_str() + 3); }

}  // namespace

int ListSystemPorts() {
    std::vector<Port> ports;
    FromSerialComm(ports);
    FromSetupApi(ports);
    std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) { return NumberOf(a.name) < NumberOf(b.name); });
    // Which slot opens each port now: its registry value, else its own name.
    std::string slotOf[PORT_COUNT];
    for (int i = 0; i < PORT_COUNT; i++) {
        CString setting, why;
        std::string target = static_cast<LPCSTR>(SlotTarget(g_PortTable[i], &setting, &why));
        if (target.rfind("\\\\.\\", 0) == 0) target.erase(0, 4);
        slotOf[i] = target;
    }
    std::printf("Serial ports of this system:\n");
    if (ports.empty()) std::printf("  none that SERIALCOMM or SetupAPI lists\n");
    for (const Port& p : ports) {
        std::string what = !p.friendly.empty() ? p.friendly : p.device.empty() ? "serial port" : "serial port " + p.device;
        if (!p.bluetooth.empty()) what += " (" + p.bluetooth + ")";
        std::printf("%s: %s\n", p.name.c_str(), what.c_str());
        std::string in;
        for (int i = 0; i < PORT_COUNT; i++)
            if (SameName(slotOf[i], p.name))
                in += std::string(in.empty() ? "" : ", ") + g_PortTable[i] +
                      (SameName(g_PortTable[i], p.name) ? " (default)" : " (registry)");
        if (!in.empty())
            std::printf("  in %s\n", in.c_str());
        else
            std::printf("  to put it in a slot: reg add HKCU\\Software\\Ostrel\\Ports /v COMn /t REG_SZ /d %s /f\n",
                        p.name.c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
