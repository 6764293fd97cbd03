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

SlotLead DescribeSlotLead(LPCSTR pszSlot, DWORD dwMilliseconds) {
    SlotLead lead = LookAtSlot(pszSlot, dwMilliseconds);
    if (lead.bAnswered && IsTcpTarget(lead.strTarget)) {
        TcpAddress address;
        lead.strName.Empty();
        lead.strState = ParseTcpTarget(lead.strTarget, &address) ? "KISS over TCP" : KISS_TCP_MALFORMED;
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
    std::string line = std::string(slot) + ": " + static_cast<LPCSTR>(SlotWhere(lead)) + ", " + static_cast<LPCSTR>(lead.strState);
    if (!lead.strLine.IsEmpty()) line += std::string("; ") + static_cast<LPCSTR>(lead.strLine);
    return line.c_str();
}
