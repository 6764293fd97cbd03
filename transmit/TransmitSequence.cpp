#include "TransmitSequence.h"

#include "SerialOutput.h"

const LPCSTR g_PortTable[PORT_COUNT] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"};
const DWORD g_RateTable[RATE_COUNT] = {1200, 4800, 9600, 19200};

void TransmitTestFrame(int nPortIndex, CString& strCallsign, int nBaudIndex) {
    BYTE frame[TEST_FRAME_SIZE];
    SetFixedBytes(frame);

    while (strCallsign.GetLength() < CALLSIGN_LENGTH) strCallsign += " ";
    FillSourceAddress(frame, strCallsign);

    if (nPortIndex < 0 || nPortIndex >= PORT_COUNT) return;  // no port is selected
    const DWORD dwBaudRate = nBaudIndex >= 0 && nBaudIndex < RATE_COUNT ? g_RateTable[nBaudIndex] : 0;
    SendFrame(g_PortTable[nPortIndex], dwBaudRate, frame);
}
