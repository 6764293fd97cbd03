// SPDX-License-Identifier: GPL-3.0-or-later
// The system's serial ports on Linux (GetSerialPortsA), each with the slot that leads to it
// or the port-folder link that would.
#include "PortList.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "OstrelExt.h"
#include "PortSlots.h"

namespace {

// How long the list waits for each slot's look.
constexpr DWORD kSlotBoundMs = 2000;
constexpr DWORD kMostPorts = 256;

// The port folder, as the comm layer finds it, for the link that puts a port in a slot.
std::string PortFolder() {
    char folder[4096];
    const DWORD n = GetPortFolderA(folder, sizeof folder);
    return n < sizeof folder ? std::string(folder, n) : std::string();
}

}  // namespace

int ListSystemPorts() {
    std::vector<SERIALPORTA> ports(kMostPorts);
    const DWORD found = GetSerialPortsA(ports.data(), kMostPorts);
    ports.resize(found < kMostPorts ? found : kMostPorts);
    // Where each slot leads now, looked at together within one bound.
    SlotLead leads[PORT_COUNT];
    for (int i = 0; i < PORT_COUNT; i++) StartSlotLook(g_PortTable[i]);
    for (int i = 0; i < PORT_COUNT; i++) leads[i] = LookAtSlot(g_PortTable[i], kSlotBoundMs);

    std::printf("Serial ports of this system:\n");
    if (ports.empty()) std::printf("  none that sysfs lists\n");
    for (const SERIALPORTA& p : ports) {
        std::string what = p.szKind;
        if (*p.szAlias) what += std::string(", ") + p.szAlias;
        if (*p.szById) what += std::string(", ") + p.szById;
        if (p.bConsole) what += ", the kernel's console";
        std::printf("%s: %s\n", p.szDevice, what.c_str());
        if (p.bConsole) {
            std::printf("  not for a slot: the kernel writes its console there\n");
            continue;
        }
        std::string in;
        std::error_code ec;
        const std::filesystem::path device = std::filesystem::canonical(p.szDevice, ec);
        for (int i = 0; i < PORT_COUNT && !ec; i++) {
            // The same device whatever links lead there (its by-id name, serial0).
            std::error_code slotError;
            if (!leads[i].bAnswered || leads[i].strTarget.IsEmpty() ||
                std::filesystem::canonical(static_cast<LPCSTR>(leads[i].strTarget), slotError) != device || slotError)
                continue;
            in += std::string(in.empty() ? "" : ", ") + g_PortTable[i] + " (" + static_cast<LPCSTR>(leads[i].strSource) + ")";
        }
        // The link that stays with the device: its by-id name, else the board's serial0.
        const char* stable = *p.szById ? p.szById : *p.szAlias ? p.szAlias : p.szDevice;
        if (!in.empty()) std::printf("  in %s\n", in.c_str());
        else std::printf("  to put it in a slot: mkdir -p %s && ln -s %s %s/COMn\n", PortFolder().c_str(), stable,
                         PortFolder().c_str());
    }
    if (found > kMostPorts) std::printf("  and %u more\n", static_cast<unsigned>(found - kMostPorts));
    return std::fflush(stdout) == 0 ? 0 : 1;
}
