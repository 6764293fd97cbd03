// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortSlots.h"

#include <string>

#include "KissTcp.h"
#include "LineSettings.h"
#include "Monitor.h"

const LPCSTR g_PortTable[PORT_COUNT] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};

CString SlotWhere(const SlotLead& lead) {
    std::string where = static_cast<LPCSTR>(lead.strTarget);
    if (!lead.strName.IsEmpty()) where += std::string(" (") + static_cast<LPCSTR>(lead.strName) + ")";
    return where.c_str();
}

namespace {

// Where, for the tip: a device's name alone where it names the device's port ("USB Serial
// Port (COM3)") or where the slot leads to its own port, and nothing for the slot's own
// port without a name, so that no name is told twice.
std::string TipWhere(LPCSTR pszSlot, const SlotLead& lead) {
    const std::string name = static_cast<LPCSTR>(lead.strName);
    const std::string target = static_cast<LPCSTR>(lead.strTarget);
    if (target == pszSlot) return name;
    if (!name.empty() && name.find("(" + target + ")") != std::string::npos) return name;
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
