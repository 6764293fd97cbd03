// SPDX-License-Identifier: GPL-3.0-or-later
#include "PortSlots.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "KissTcp.h"
#include "LineSettings.h"
#include "Monitor.h"

const LPCSTR g_PortTable[PORT_COUNT] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};

namespace {

// How long --ports waits for each slot.
constexpr DWORD kListBoundMs = 2000;

std::string Where(const SlotLead& lead) {
    std::string where = static_cast<LPCSTR>(lead.strTarget);
    if (!lead.strName.IsEmpty()) where += std::string(" (") + static_cast<LPCSTR>(lead.strName) + ")";
    return where;
}

}  // namespace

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
    std::string line = std::string(slot) + ": " + Where(lead) + ", " + static_cast<LPCSTR>(lead.strState);
    if (!lead.strLine.IsEmpty()) line += std::string("; ") + static_cast<LPCSTR>(lead.strLine);
    return line.c_str();
}

int ListSlots() {
    SlotLead leads[PORT_COUNT];
    std::size_t width = 0;
    // Every slot's look starts at once, so that slots that do not answer cost one bound together.
    for (int i = 0; i < PORT_COUNT; i++) StartSlotLook(g_PortTable[i]);
    for (int i = 0; i < PORT_COUNT; i++) {
        leads[i] = DescribeSlotLead(g_PortTable[i], kListBoundMs);
        if (!leads[i].bAnswered) leads[i].strState = "does not answer";
        width = std::max(width, Where(leads[i]).size());
    }
    for (int i = 0; i < PORT_COUNT; i++) {
        std::string state = static_cast<LPCSTR>(leads[i].strState);
        if (!leads[i].strLine.IsEmpty()) state += std::string("; ") + static_cast<LPCSTR>(leads[i].strLine);
        std::printf("%-4s  %-11s  %-*s  %s\n", g_PortTable[i], static_cast<LPCSTR>(leads[i].strSource),
                    static_cast<int>(width), Where(leads[i]).c_str(), state.c_str());
    }
    ListMonitor();
    return std::fflush(stdout) == 0 ? 0 : 1;
}
