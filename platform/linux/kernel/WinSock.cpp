// SPDX-License-Identifier: GPL-3.0-or-later
// The names Winsock has beyond the BSD socket calls, over those calls.
#include <chrono>
#include <csignal>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include "Win32.h"

int WSAStartup(WORD wVersionRequested, WSADATA* lpWSAData) {
    // Winsock reports a write to a connection the peer has closed as an error of the call;
    // here that takes SIGPIPE out of the way, unless the process already chose what it does.
    struct sigaction now {};
    if (sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    if (lpWSAData) *lpWSAData = {wVersionRequested, MAKEWORD(2, 2)};
    return 0;
}

int WSACleanup() { return 0; }

int WSAGetLastError() { return errno; }

int closesocket(SOCKET s) { return close(s); }

int WSAPoll(WSAPOLLFD* fdArray, unsigned long fds, int timeout) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    for (;;) {
        const int n = poll(fdArray, fds, timeout);
        if (n >= 0 || errno != EINTR) return n;
        if (timeout > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
    }
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
    if (cmd != static_cast<long>(FIONBIO) || !argp) return errno = EINVAL, SOCKET_ERROR;
    const int flags = fcntl(s, F_GETFL);
    if (flags < 0) return SOCKET_ERROR;
    return fcntl(s, F_SETFL, *argp ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0 ? 0 : SOCKET_ERROR;
}

int WSAIoctl(SOCKET s, DWORD dwIoControlCode, LPVOID lpvInBuffer, DWORD cbInBuffer, LPVOID lpvOutBuffer,
             DWORD cbOutBuffer, LPDWORD lpcbBytesReturned, OVERLAPPED*, void*) {
    if (dwIoControlCode != SIO_TCP_INFO || !lpvInBuffer || cbInBuffer < sizeof(DWORD) ||
        *static_cast<DWORD*>(lpvInBuffer) != 0 || !lpvOutBuffer || cbOutBuffer < sizeof(TCP_INFO_v0))
        return errno = EINVAL, SOCKET_ERROR;
    // SIOCOUTQ: what the peer has not acknowledged, sent or not.
    int unacknowledged = 0;
    tcp_info ti{};
    socklen_t len = sizeof ti;
    if (ioctl(s, SIOCOUTQ, &unacknowledged) != 0 || getsockopt(s, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0)
        return SOCKET_ERROR;
    auto* info = static_cast<TCP_INFO_v0*>(lpvOutBuffer);
    *info = TCP_INFO_v0{};
    // The kernel's states (ESTABLISHED 1 ... CLOSING 11) by their Windows names.
    static constexpr TCPSTATE kStates[] = {TCPSTATE_CLOSED,     TCPSTATE_ESTABLISHED, TCPSTATE_SYN_SENT,
                                           TCPSTATE_SYN_RCVD,   TCPSTATE_FIN_WAIT_1,  TCPSTATE_FIN_WAIT_2,
                                           TCPSTATE_TIME_WAIT,  TCPSTATE_CLOSED,      TCPSTATE_CLOSE_WAIT,
                                           TCPSTATE_LAST_ACK,   TCPSTATE_LISTEN,      TCPSTATE_CLOSING};
    info->State = ti.tcpi_state < sizeof kStates / sizeof kStates[0] ? kStates[ti.tcpi_state] : TCPSTATE_CLOSED;
    info->Mss = ti.tcpi_snd_mss;
    info->RttUs = ti.tcpi_rtt;
    info->BytesInFlight = static_cast<unsigned long>(unacknowledged);
    info->Cwnd = ti.tcpi_snd_cwnd;
    if (lpcbBytesReturned) *lpcbBytesReturned = sizeof *info;
    return 0;
}
