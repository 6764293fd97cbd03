// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortSlots.h"

#include <string>

#include "KissTcp.h"
#include "LineSettings.h"
#include "Monitor.h"

const LPCSTR g_PortTable[PORT_COUNT] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};

// The target and the device's name; the name alone where it names the target itself, as
// Device Manager's "USB Serial Port (COM3)" does.
CString SlotWhere(const SlotLead& lead) {
    const std::string name = static_cast<LPCSTR>(lead.strName);
    std::string where = static_cast<LPCSTR>(lead.strTarget);
    if (!name.empty() && name.find("(" + where + ")") != std::string::npos) return name.c_str();
    if (!name.empty()) where += " (" + name + ")";
    return where.c_str();
}

namespace {

// Where, for the tip: as SlotWhere, but for a slot that leads to its own port the device's
// name alone, or nothing, so that the tip names the slot once.
std::string TipWhere(LPCSTR pszSlot, const SlotLead& lead) {
    if (std::string(static_cast<LPCSTR>(lead.strTarget)) == pszSlot) return static_cast<LPCSTR>(lead.strName);
    return static_cast<LPCSTR>(SlotWhere(lead));
}

}  // namespace

SlotLead DescribeSlotLead(LPCSTR pszSlot, DWORD dwMilliseconds) {
    SlotLead lead = LookAtSlot(pszSlot, dwMilliseconds);
    if (lead.bAnswered && IsTcpTarget(lead.strTarget)) {
        TcpAddress address;
        lead.strName.Empty();
        const bool formed = ParseTcpTarget(lead.strTarget, &address);
        std::string state = formed ? "KISS over TCP" : KISS_TCP_MALFORMED;
        if (formed && !lead.strPeer.IsEmpty()) state += std::string(", ") + static_cast<LPCSTR>(lead.strPeer);
        lead.strState = state.c_str();
    } else if (lead.bAnswered) {
        // Read once the slot's setting has answered, as a press reads them once it has opened.
        lead.strLine = DescribeLineSettings(ReadLineSettings(pszSlot));
    }
    return lead;
}

CString DescribeSlot(int nIndex, DWORD dwMilliseconds) {
    if (nIndex < 0 || nIndex >= PORT_COUNT) return CString();
    const LPCSTR slot = g_PortTable[nIndex];
    const SlotLead lead = DescribeSlotLead(slot, dwMilliseconds);
    if (!lead.bAnswered && lead.strTarget.IsEmpty()) return (std::string(slot) + ": its device does not answer").c_str();
    const std::string where = TipWhere(slot, lead);
    std::string line = std::string(slot) + ": " + (where.empty() ? "" : where + ", ") + static_cast<LPCSTR>(lead.strState);
    if (!lead.strFrom.IsEmpty()) line += std::string(", ") + static_cast<LPCSTR>(lead.strFrom);
    if (!lead.strLine.IsEmpty()) line += std::string("; ") + static_cast<LPCSTR>(lead.strLine);
    return line.c_str();
}
