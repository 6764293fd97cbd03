// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialOutput.h"

#include <string>

#include "LineSettings.h"
#include "PortSlots.h"

namespace {

BOOL Failed(PressReport* r, LPCSTR pszStep, LPCSTR pszPrefix, DWORD dwError) {
    r->strStep = pszStep;
    r->strWhat = CommFailure(pszPrefix, dwError);
    return FALSE;
}

}  // namespace

BOOL SendFrame(LPCSTR pszDevice, DWORD dwBaudRate, const BYTE (&frame)[TEST_FRAME_SIZE], PressReport* pReport,
               LPCSTR pszSlot) {
    HANDLE hPort = CreateFileA(pszDevice, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD dwOpenError = GetLastError();
    pReport->strTarget = CommTarget(pszDevice);
    // Missing, not a serial line, or held by another program.
    if (hPort == INVALID_HANDLE_VALUE) return Failed(pReport, "open", "cannot open", dwOpenError);

    // Read-modify-write: only the rate and the line format change. A port whose
    // settings cannot be read or set gets nothing, rather than a frame at the wrong settings.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    BOOL bSent = FALSE;
    // The slot's line settings are read once the port has opened: the folder or key that
    // holds them has just answered for the slot.
    const LineSettings line = pszSlot ? ReadLineSettings(pszSlot) : LineSettings();
    if (dwBaudRate == 0) dwBaudRate = line.dwRate;  // the slot's rate where the press names none
    if (!line.strWhy.IsEmpty()) {
        pReport->strStep = "slot";
        pReport->strWhat = DescribeLineSettings(line);
    } else if (!GetCommState(hPort, &dcb)) {
        Failed(pReport, "settings", "cannot read the line settings", GetLastError());
    } else {
        if (dwBaudRate != 0) dcb.BaudRate = dwBaudRate;
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        if (!SetCommState(hPort, &dcb)) {
            Failed(pReport, "settings", "cannot set the line settings", GetLastError());
        } else if (line.bLinesLow &&
                   (!EscapeCommFunction(hPort, CLRDTR) || !EscapeCommFunction(hPort, CLRRTS))) {
            // After the settings, which on Windows set DTR and RTS as the DCB has them. A port
            // that cannot drop them gets nothing: its TNC may reset or key on them.
            Failed(pReport, "lines", "cannot drop DTR and RTS", GetLastError());
        } else {
            // A TNC that restarts at the open is given its time, the window answering meanwhile.
            if (line.dwWaitMs) WaitAnswering(line.dwWaitMs);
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
            pReport->dwRate = dcb.BaudRate;
            DWORD dwWritten = 0;
            if (!WriteFile(hPort, wire, static_cast<DWORD>(nLength), &dwWritten, nullptr)) {
                Failed(pReport, "write", "write failed", GetLastError());
            } else if (dwWritten != static_cast<DWORD>(nLength)) {
                // A write time-out: the port took only part of the frame.
                pReport->strStep = "write";
                pReport->strWhat = ("write stalled: the line took " + std::to_string(dwWritten) + " of " +
                                    std::to_string(nLength) +
                                    " bytes within the write time-out (held by flow control, or nothing takes its output)")
                                       .c_str();
            } else {
                pReport->nBytes = nLength;
                bSent = TRUE;
            }
            if (!bSent) PurgeComm(hPort, PURGE_TXABORT | PURGE_TXCLEAR);  // what is left of the frame is not sent later
        }
    }
    // A close that fails after a whole write: the line stalled and what it held was dropped.
    if (!CloseHandle(hPort) && bSent) {
        bSent = FALSE;
        pReport->nBytes = 0;
        Failed(pReport, "write", "cannot close", GetLastError());
    }
    return pReport->bSent = bSent;
}
