// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialOutput.h"

void SendFrame(LPCSTR pszDevice, DWORD dwBaudRate, const BYTE (&frame)[TEST_FRAME_SIZE]) {
    HANDLE hPort = CreateFileA(pszDevice, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hPort == INVALID_HANDLE_VALUE) return;  // missing, not a serial line, or held by another program

    // Read-modify-write: only the rate and the line format change. A port whose
    // settings cannot be read or set gets nothing, rather than a frame at the wrong settings.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (GetCommState(hPort, &dcb)) {
        if (dwBaudRate != 0) dcb.BaudRate = dwBaudRate;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        if (SetCommState(hPort, &dcb)) {
            BYTE wire[KISS_WIRE_MAX];
            const int nLength = KissTranspose(frame, wire);
            // A line held by flow control must not hold the window: the write may take the
            // frame's time on the wire at the rate now in effect (10 bits a byte at 8N1) and
            // a margin. A port that reports no rate is timed as the slowest rate of the list.
            const DWORD dwRate = dcb.BaudRate != 0 ? dcb.BaudRate : 1200;
            COMMTIMEOUTS timeouts{};
            timeouts.WriteTotalTimeoutMultiplier = (10 * 1000 + dwRate - 1) / dwRate;
            timeouts.WriteTotalTimeoutConstant = 500;
            SetCommTimeouts(hPort, &timeouts);
            DWORD dwWritten = 0;
            if (!WriteFile(hPort, wire, static_cast<DWORD>(nLength), &dwWritten, nullptr) ||
                dwWritten != static_cast<DWORD>(nLength))
                PurgeComm(hPort, PURGE_TXABORT | PURGE_TXCLEAR);  // what is left of the frame is not sent later
        }
    }
    CloseHandle(hPort);
}
