// SPDX-License-Identifier: GPL-3.0-or-later
// Winsock's select: its fd_set is a count and an array of sockets, so a socket of any
// value has its place there. WSAPoll reports no failed connect before Windows 10 2004.
#include "SocketWait.h"

int WaitSocketFor(SOCKET s, bool bRead, long nMilliseconds) {
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval tv{};
    tv.tv_sec = nMilliseconds / 1000;
    tv.tv_usec = (nMilliseconds % 1000) * 1000;
    return select(0, bRead ? &ready : nullptr, bRead ? nullptr : &ready, &failed, &tv);  // Winsock ignores the count
}
