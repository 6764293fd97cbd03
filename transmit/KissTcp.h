// SPDX-License-Identifier: GPL-3.0-or-later
// KISS over TCP: a slot that leads to "tcp:HOST:PORT" is a TNC's TCP port. Each press
// looks up its slot, resolves, connects, writes the frame and closes, all within two
// seconds of its start.
#pragma once

#include <chrono>
#include <string>

#include "Afx.h"
#include "PressReport.h"

struct TcpAddress {
    CString host;     // a name, an IPv4 address, or an IPv6 address (without its brackets)
    CString service;  // decimal digits, 1 to 65535
};

// "tcp:HOST:PORT", HOST a name, an IPv4 address or an IPv6 address in brackets (an IPv6
// address without them takes the last colon as the port's). PORT is decimal digits from
// 1 to 65535 and nothing else. FALSE for anything else.
BOOL ParseTcpTarget(LPCSTR pszTarget, TcpAddress* pAddress);
BOOL IsTcpTarget(LPCSTR pszTarget);  // it starts with "tcp:", well formed or not

// The line a malformed target gets, after the slot and its target.
extern const LPCSTR KISS_TCP_MALFORMED;

// Whether anything listens at pszTarget now, for a look at the slot: the name resolved on
// the caller's thread, then a connect within nMilliseconds, closed at once with nothing
// written. "listening"; "nothing listening" (refused, unreachable, no such name); "no
// answer within N ms"; empty for a malformed target or where the system has no sockets.
CString KissTcpListening(LPCSTR pszTarget, long nMilliseconds);

// Writes the wire bytes to the TNC at pszTarget. Whatever the peer does, it returns within
// two seconds of pressStart, the time the press began; the report gets the bytes sent, or
// the step that failed and why. TRUE when the peer's system acknowledged every byte (or
// the system cannot tell): not that the peer's program has read them.
BOOL SendKissTcp(LPCSTR pszSlot, LPCSTR pszTarget, const BYTE* pWire, int nLength,
                 std::chrono::steady_clock::time_point pressStart, PressReport* pReport);

// A non-blocking socket connected to address by the deadline, resolved and connected as a
// press does; else INVALID_SOCKET and why ("cannot connect: Connection refused"). Sockets
// must have been started (WSAStartup).
SOCKET ConnectTcp(const TcpAddress& address, std::chrono::steady_clock::time_point deadline, std::string* pWhy);
