#include "SerialOutput.h"

void SendFrame(LPCSTR pszDevice, DWORD dwBaudRate, const BYTE (&frame)[TEST_FRAME_SIZE]) {
    HANDLE hPort = CreateFileA(pszDevice, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hPort == INVALID_HANDLE_VALUE) return;  // missing, not a terminal, or held by another program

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
            DWORD dwWritten = 0;
            WriteFile(hPort, wire, static_cast<DWORD>(nLength), &dwWritten, nullptr);
        }
    }
    CloseHandle(hPort);
}
