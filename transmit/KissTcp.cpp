// SPDX-License-Identifier: GPL-3.0-or-later
#include "KissTcp.h"

#include "BoundedWorker.h"
#include "SocketWait.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

const LPCSTR KISS_TCP_MALFORMED = "not an address of the form tcp:HOST:PORT";

namespace {

using Clock = std::chrono::steady_clock;

// The longest a press may take: the look at its slot, resolving, connecting, writing and
// closing together.
constexpr auto kBound = std::chrono::seconds(2);

// A step of the press failed: the report says which, and why.
BOOL Report(PressReport* r, LPCSTR pszStep, const std::string& what) {
    r->strStep = pszStep;
    r->strWhat = what.c_str();
    return r->bSent = FALSE;
}

// The same words for a socket error on every platform.
std::string ErrorText(int err) {
    switch (err) {
        case WSAECONNREFUSED: return "Connection refused";
        case WSAETIMEDOUT: return "Connection timed out";
        case WSAECONNRESET: return "Connection reset by peer";
        case WSAECONNABORTED: return "Connection aborted";
        case WSAENETUNREACH: return "Network is unreachable";
        case WSAEHOSTUNREACH: return "No route to host";
        case WSAEADDRNOTAVAIL: return "Cannot assign requested address";
        case WSAENOTCONN: return "Transport endpoint is not connected";
        case WSAESHUTDOWN: return "Broken pipe";
        default: return "error " + std::to_string(err);
    }
}

// Waits until s can be read (bRead) or written, or has failed, up to the deadline (and
// at most capMs). 0 when the deadline came.
int WaitSocket(SOCKET s, bool bRead, Clock::time_point deadline, long capMs = -1) {
    long ms = MillisecondsUntil(deadline);
    if (capMs >= 0 && ms > capMs) ms = capMs;
    return WaitSocketFor(s, bRead, ms);
}

// Name lookups, one at a time, on a worker of their own: a lookup that never answers keeps
// that one thread, and the presses that follow wait for it, never past their deadlines.
struct NameLookup {
    BoundedWorker* worker = nullptr;
    std::string host, service;  // of the lookup under way, or the last
    int status = 0;
    addrinfo* list = nullptr;  // the last lookup's answer, until a press takes it
};

void LookUp(void* pv) {
    auto& l = *static_cast<NameLookup*>(pv);
    l.worker->Lock();
    const std::string host = l.host, service = l.service;
    l.worker->Unlock();
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    l.worker->Lock();
    if (l.list) freeaddrinfo(l.list);
    l.list = list;
    l.status = status;
    l.worker->Unlock();
}

// The lookups' thread with no lookup for this long ends; the next lookup starts another.
constexpr DWORD kIdleMs = 1000;

NameLookup& Lookups() {
    static NameLookup* const lookup = [] {
        auto* l = new NameLookup;  // kept to the end, as its worker is
        l->worker = new BoundedWorker(&LookUp, l, kIdleMs);
        return l;
    }();
    return *lookup;
}

// The addresses of host and service by the deadline. A numeric address needs no lookup.
// FALSE, with the reason, when there are none.
BOOL Resolve(const TcpAddress& a, Clock::time_point deadline, addrinfo** list, std::string* why) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    if (getaddrinfo(a.host, a.service, &hints, list) == 0) return TRUE;
    NameLookup& l = Lookups();
    const auto until = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - l.worker->Started()); };
    l.worker->Lock();
    BOOL ok = FALSE;
    for (;;) {
        // A lookup of another name under way is let finish first.
        const bool ours = l.host == static_cast<LPCSTR>(a.host) && l.service == static_cast<LPCSTR>(a.service);
        if (!l.worker->UnderWay() || !ours) {
            if (l.worker->UnderWay() && !l.worker->Wait(until())) {
                *why = "no answer in time";
                break;
            }
            l.host = static_cast<LPCSTR>(a.host);
            l.service = static_cast<LPCSTR>(a.service);
            if (l.list) freeaddrinfo(l.list);
            l.list = nullptr;
            if (!l.worker->Start()) {
                *why = "no thread for the name lookup";
                break;
            }
        }
        if (!l.worker->Wait(until())) {
            *why = "no answer in time";
        } else if (l.status != 0) {
            *why = gai_strerror(l.status);
        } else if (!l.list) {
            continue;  // another press took this answer: look again
        } else {
            *list = l.list;
            l.list = nullptr;
            ok = TRUE;
        }
        break;
    }
    l.worker->Unlock();
    return ok;
}

// A connected socket to one of the addresses by the deadline, else INVALID_SOCKET and the
// error. Each address gets its share of the time left, so that one that never answers (an
// IPv6 address of a name whose TNC listens on IPv4 only) leaves time for the next.
SOCKET Connect(const addrinfo* list, Clock::time_point deadline, int* err) {
    *err = WSAETIMEDOUT;
    long remaining = 0;
    for (const addrinfo* a = list; a; a = a->ai_next) remaining++;
    for (const addrinfo* a = list; a && Clock::now() < deadline; a = a->ai_next, remaining--) {
        const auto until = Clock::now() + (deadline - Clock::now()) / remaining;
        SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (s == INVALID_SOCKET) {
            *err = WSAGetLastError();
            continue;
        }
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) return s;
        *err = WSAGetLastError();
        if (*err == WSAEWOULDBLOCK || *err == WSAEINPROGRESS) {
            const int n = WaitSocket(s, false, until);
            int soError = 0;
            socklen_t len = sizeof soError;
            if (n == 0) *err = WSAETIMEDOUT;
            else if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len) != 0) *err = WSAGetLastError();
            else *err = soError;
            if (n > 0 && *err == 0) return s;
        }
        closesocket(s);
    }
    return INVALID_SOCKET;
}

// Every byte written, by the deadline. FALSE with the line to report.
BOOL Write(SOCKET s, const BYTE* p, int n, Clock::time_point deadline, std::string* why) {
    int done = 0;
    auto lastProgress = Clock::now();
    while (done < n) {
        const int sent = static_cast<int>(send(s, reinterpret_cast<const char*>(p + done), n - done, 0));
        if (sent > 0) {
            done += sent;
            lastProgress = Clock::now();
            continue;
        }
        const int err = WSAGetLastError();
        if (sent < 0 && err != WSAEWOULDBLOCK) return *why = "write failed: " + ErrorText(err), FALSE;
        if (WaitSocket(s, false, deadline) == 0) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress).count();
            return *why = "write stalled: the TNC took no data for " + std::to_string(ms) + " ms", FALSE;
        }
    }
    return TRUE;
}

// Reads and drops what the TNC sent, until none is left, the TNC has ended its side, or
// `until` has come: a TNC that sends without pause would keep the press reading for good.
// At least one read, so that a reset is seen. FALSE, with the error, when the connection
// failed (a reset); an orderly end from the peer is no failure.
BOOL Drain(SOCKET s, Clock::time_point until, int* err) {
    char sink[512];
    for (;;) {
        const int n = static_cast<int>(recv(s, sink, sizeof sink, 0));
        if (n > 0) {
            if (Clock::now() < until) continue;
            return TRUE;
        }
        if (n == 0) return TRUE;
        *err = WSAGetLastError();
        return *err == WSAEWOULDBLOCK;
    }
}

// How long one look at the acknowledgement may spend reading what the TNC sent.
constexpr auto kLookEvery = std::chrono::milliseconds(2);

// Waits, by the deadline, until the peer has acknowledged every byte written, so that a
// peer that resets the connection first is seen: a peer whose system took the bytes has
// them, whether its program reads them or not. That is all a press can know: a peer that
// resets just after its system acknowledged them looks the same. Where the system cannot
// tell what is unacknowledged (SIO_TCP_INFO fails), the bytes are taken as delivered.
BOOL WaitAcknowledged(SOCKET s, Clock::time_point deadline, std::string* why) {
    for (;;) {
        DWORD version = 0, got = 0;
        TCP_INFO_v0 info{};
        const bool known =
            WSAIoctl(s, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &got, nullptr, nullptr) == 0;
        // Read after the look: a reset that emptied the queue has left its error by then.
        int err = 0;
        if (!Drain(s, std::min(deadline, Clock::now() + kLookEvery), &err))
            return *why = "connection reset: " + ErrorText(err), FALSE;
        if (!known || info.BytesInFlight == 0) return TRUE;
        // A connection that is over with bytes unacknowledged was reset: they never arrive.
        if (info.State == TCPSTATE_CLOSED) {
            int soError = 0;
            socklen_t len = sizeof soError;
            getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &len);
            return *why = "connection reset: " + ErrorText(soError ? soError : WSAECONNRESET), FALSE;
        }
        if (MillisecondsUntil(deadline) == 0)
            return *why = "the TNC acknowledged no data within " +
                          std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(kBound).count()) + " ms",
                   FALSE;
        WaitSocket(s, true, deadline, kLookEvery.count());
    }
}

// Winsock started for the process, once.
bool SocketsStarted() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

}  // namespace

SOCKET ConnectTcp(const TcpAddress& address, Clock::time_point deadline, std::string* pWhy) {
    addrinfo* list = nullptr;
    std::string why;
    if (!Resolve(address, deadline, &list, &why)) {
        pWhy->assign("cannot resolve ").append(address.host).append(": ").append(why);
        return INVALID_SOCKET;
    }
    int err = 0;
    const SOCKET s = Connect(list, deadline, &err);
    freeaddrinfo(list);
    if (s == INVALID_SOCKET) *pWhy = "cannot connect: " + ErrorText(err);
    return s;
}

BOOL IsTcpTarget(LPCSTR pszTarget) { return pszTarget && std::strncmp(pszTarget, "tcp:", 4) == 0; }

BOOL ParseTcpTarget(LPCSTR pszTarget, TcpAddress* pAddress) {
    if (!IsTcpTarget(pszTarget)) return FALSE;
    const std::string address = pszTarget + 4;
    std::string host, port;
    if (!address.empty() && address.front() == '[') {
        const std::size_t close = address.find(']');
        if (close == std::string::npos || close + 1 >= address.size() || address[close + 1] != ':') return FALSE;
        host = address.substr(1, close - 1);
        port = address.substr(close + 2);
    } else {
        const std::size_t colon = address.rfind(':');
        if (colon == std::string::npos) return FALSE;
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
    }
    if (host.empty() || port.empty()) return FALSE;
    long value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return FALSE;
        value = value * 10 + (c - '0');
        if (value > 65535) return FALSE;  // no wrap-around onto another port
    }
    if (value < 1 || value > 65535) return FALSE;
    pAddress->host = host.c_str();
    pAddress->service = std::to_string(value).c_str();
    return TRUE;
}

CString KissTcpListening(LPCSTR pszTarget, long nMilliseconds) {
    TcpAddress address;
    if (!ParseTcpTarget(pszTarget, &address) || !SocketsStarted()) return CString();
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(address.host, address.service, &hints, &list) != 0 || !list) return "nothing listening";
    int err = 0;
    SOCKET s = Connect(list, Clock::now() + std::chrono::milliseconds(nMilliseconds), &err);
    freeaddrinfo(list);
    if (s != INVALID_SOCKET) {
        closesocket(s);
        return "listening";
    }
    if (err == WSAETIMEDOUT) return ("no answer within " + std::to_string(nMilliseconds) + " ms").c_str();
    return "nothing listening";
}

BOOL SendKissTcp(LPCSTR, LPCSTR pszTarget, const BYTE* pWire, int nLength, Clock::time_point pressStart,
                 PressReport* pReport) {
    const auto deadline = pressStart + kBound;
    TcpAddress address;
    if (!ParseTcpTarget(pszTarget, &address)) {
        return Report(pReport, "slot", KISS_TCP_MALFORMED);
    }
    if (!SocketsStarted()) {
        return Report(pReport, "connect", "no sockets on this system");
    }
    addrinfo* list = nullptr;
    std::string why;
    if (!Resolve(address, deadline, &list, &why)) {
        return Report(pReport, "connect", "cannot resolve " + std::string(address.host) + ": " + why);
    }
    int err = 0;
    SOCKET s = Connect(list, deadline, &err);
    freeaddrinfo(list);
    if (s == INVALID_SOCKET) {
        return Report(pReport, "connect", "cannot connect: " + ErrorText(err));
    }
    const bool written = Write(s, pWire, nLength, deadline, &why);
    if (!written || !WaitAcknowledged(s, deadline, &why)) {
        Report(pReport, written ? "acknowledgement" : "write", why);
        // What the TNC has not acknowledged must not reach it later, once the press has
        // said it failed: the system would go on sending it after an ordinary close. The
        // connection is reset instead, and the unsent bytes dropped.
        linger reset{};
        reset.l_onoff = 1;
        reset.l_linger = 0;
        setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), static_cast<int>(sizeof reset));
        closesocket(s);
        return FALSE;
    }
    // The frame is delivered, as far as a press can know (see WaitAcknowledged). The
    // connection ends in order, never by a reset of ours, which may make the TNC's system
    // drop what its program has not read yet: our end goes first, after the frame; then
    // what the TNC sent is read and dropped until it has ended its side, none is left, or
    // the press's time is up. What it still sends after that, the system answers with a
    // reset, as TCP answers data for a connection that is closed.
    shutdown(s, SD_SEND);
    Drain(s, deadline, &err);
    closesocket(s);
    pReport->nBytes = nLength;
    return pReport->bSent = TRUE;
}
