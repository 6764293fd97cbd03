// SPDX-License-Identifier: GPL-3.0-or-later
#include "TransmitSequence.h"

#include <chrono>

#include "KissTcp.h"
#include "SerialOutput.h"

const DWORD g_RateTable[RATE_COUNT] = {1200, 4800, 9600, 19200};

void TransmitTestFrame(int nPortIndex, CString& strCallsign, int nBaudIndex) {
    const auto start = std::chrono::steady_clock::now();
    BYTE frame[TEST_FRAME_SIZE];
    SetFixedBytes(frame);

    while (strCallsign.GetLength() < CALLSIGN_LENGTH) strCallsign += " ";
    FillSourceAddress(frame, strCallsign);

    if (nPortIndex < 0 || nPortIndex >= PORT_COUNT) return;  // no port is selected
    const DWORD dwBaudRate = nBaudIndex >= 0 && nBaudIndex < RATE_COUNT ? g_RateTable[nBaudIndex] : 0;
    const LPCSTR slot = g_PortTable[nPortIndex];
    const CString target = SlotTarget(slot);
    if (target.IsEmpty()) return;  // a setting that cannot be used: the look has said why
    if (IsTcpTarget(target)) {
        BYTE wire[KISS_WIRE_MAX];
        SendKissTcp(slot, target, wire, KissTranspose(frame, wire), start);
        return;
    }
    SendFrame(target, dwBaudRate, frame);
}
