// SPDX-License-Identifier: GPL-3.0-or-later
#include "TransmitSequence.h"

#include <chrono>

#include "KissTcp.h"
#include "Monitor.h"
#include "SerialOutput.h"

namespace {

PressReport Send(int nPortIndex, const BYTE (&frame)[TEST_FRAME_SIZE], int nBaudIndex,
                 std::chrono::steady_clock::time_point start) {
    PressReport report;
    if (nPortIndex < 0 || nPortIndex >= PORT_COUNT) return report;  // no port is selected
    const DWORD dwBaudRate = nBaudIndex >= 0 && nBaudIndex < RATE_COUNT ? g_RateTable[nBaudIndex] : 0;
    const LPCSTR slot = g_PortTable[nPortIndex];
    report.strSlot = slot;
    CString why;
    const CString target = SlotTarget(slot, &report.strTarget, &why);
    if (target.IsEmpty()) {  // a setting that cannot be used
        report.strStep = "slot";
        report.strWhat = why;
        return report;
    }
    if (IsTcpTarget(target)) {
        BYTE wire[KISS_WIRE_MAX];
        report.strTarget = target;
        SendKissTcp(slot, target, wire, KissTranspose(frame, wire), start, &report);
        return report;
    }
    SendFrame(target, dwBaudRate, frame, &report, slot);
    return report;
}

}  // namespace

PressReport TransmitTestFrame(int nPortIndex, CString& strCallsign, int nBaudIndex, int* pnListen) {
    const auto start = std::chrono::steady_clock::now();
    BYTE frame[TEST_FRAME_SIZE];
    SetFixedBytes(frame);

    while (strCallsign.GetLength() < CALLSIGN_LENGTH) strCallsign += " ";
    FillSourceAddress(frame, strCallsign);

    // Listening on the monitor starts before the frame goes, so that nothing it hears is missed.
    int nListen = 0;
    if (pnListen && nPortIndex >= 0 && nPortIndex < PORT_COUNT) {
        BYTE source[CALLSIGN_LENGTH];
        for (int i = 0; i < CALLSIGN_LENGTH; i++) source[i] = frame[SOURCE_OFFSET + i];
        nListen = StartListening(source, start, g_PortTable[nPortIndex]);
    }
    PressReport report = Send(nPortIndex, frame, nBaudIndex, start);
    if (!report.bSent) CancelListening(nListen), nListen = 0;
    if (pnListen) *pnListen = nListen;
    report.dwMilliseconds = static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    WriteReportLine(report, FALSE);
    return report;
}
