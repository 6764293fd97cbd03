// SPDX-License-Identifier: GPL-3.0-or-later
// WSAPoll: a socket of any number. select's fd_set holds only the first 1024 descriptors,
// and a process may have many more open.
#include "SocketWait.h"

int WaitSocketFor(SOCKET s, bool bRead, long nMilliseconds) {
    WSAPOLLFD p{};
    p.fd = s;
    p.events = bRead ? POLLIN : POLLOUT;  // a failure (POLLERR, POLLHUP) is always reported
    return WSAPoll(&p, 1, static_cast<int>(nMilliseconds));
}
