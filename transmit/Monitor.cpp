// SPDX-License-Identifier: GPL-3.0-or-later
// One session on the monitor at a time, on a thread of its own: the presses that overlap
// share it, so that each copy of a frame heard is taken once, by the oldest press still
// listening for it. A press that has heard its frame takes the further copies of it (one
// through each digipeater, and the direct one) while it is within its bound, so that a
// digipeated copy of one press's frame is never taken for the next press's. The session
// ends when no press is listening.
#include "Monitor.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "KissDecoder.h"
#include "KissTcp.h"
#include "PortSlots.h"
#include "SocketWait.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::milliseconds(MONITOR_BOUND_MS);
// How long a caller waits past the bound for a session held up (a name lookup that hangs)
// before the listening is taken as unreachable.
constexpr auto kMargin = std::chrono::milliseconds(1500);
// How long the session waits on the socket before it looks at the bounds again.
constexpr long kSliceMs = 50;

// The listenings are touched for microseconds at a time, by the window's thread and the
// session's: a spin on an atomic flag, which both platforms' compilers have.
class SpinLock {
public:
    void Lock() {
        while (m_flag.test_and_set(std::memory_order_acquire)) {
        }
    }
    void Unlock() { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

class Hold {
public:
    explicit Hold(SpinLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~Hold() { m_lock.Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    SpinLock& m_lock;
};

struct Listening {
    int nId = 0;
    BYTE source[CALLSIGN_LENGTH] = {};
    Clock::time_point start, deadline;
    MonitorHearing hearing;
    std::vector<std::string> copies;  // the copies heard: "" direct, else the digipeater
    bool bReleased = false;
};

struct Hub {
    SpinLock lock;
    std::vector<Listening> listenings;  // in the order of their presses
    int nNextId = 1;
    bool bRunning = false;  // a session's thread is on
    HANDLE hThread = nullptr;
    CString strTarget;      // the session's monitor
};

// Never freed: a session held up at exit writes into nothing freed.
Hub& TheHub() {
    static Hub* const hub = new Hub;
    return *hub;
}

bool SocketsStarted() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// Called with the lock held: the listenings whose bound ran out have not heard; those
// whose owner asks no more and that take no copies any longer are gone.
void Expire(Hub& hub, Clock::time_point now) {
    for (Listening& l : hub.listenings)
        if (l.hearing.kind == MonitorHearing::LISTENING && now >= l.deadline) l.hearing.kind = MonitorHearing::NOT_HEARD;
    std::vector<Listening> kept;
    for (Listening& l : hub.listenings) {
        const bool takesCopies = l.hearing.kind == MonitorHearing::HEARD && now < l.deadline;
        if (!l.bReleased || l.hearing.kind == MonitorHearing::LISTENING || takesCopies) kept.push_back(std::move(l));
    }
    hub.listenings.swap(kept);
}

bool AnyListening(const Hub& hub) {
    for (const Listening& l : hub.listenings)
        if (l.hearing.kind == MonitorHearing::LISTENING) return true;
    return false;
}

// Called with the lock held: every listening still under way comes to this end.
void FailAll(Hub& hub, const std::string& why) {
    for (Listening& l : hub.listenings)
        if (l.hearing.kind == MonitorHearing::LISTENING) {
            l.hearing.kind = MonitorHearing::UNREACHABLE;
            l.hearing.strWhy = why.c_str();
        }
}

// Called with the lock held: a frame heard goes to a press that already heard its copy
// and has not had it this way, else to the oldest press listening for it.
void Take(Hub& hub, const std::vector<BYTE>& frame, Clock::time_point now) {
    CString via;
    for (Listening& l : hub.listenings) {
        if (l.hearing.kind != MonitorHearing::HEARD || now >= l.deadline || !IsTestFrameFrom(frame, l.source, &via)) continue;
        const std::string way = static_cast<LPCSTR>(via);
        bool had = false;
        for (const std::string& c : l.copies) had = had || c == way;
        if (!had) return l.copies.push_back(way);
    }
    for (Listening& l : hub.listenings) {
        if (l.hearing.kind != MonitorHearing::LISTENING || !IsTestFrameFrom(frame, l.source, &via)) continue;
        l.hearing.kind = MonitorHearing::HEARD;
        l.hearing.dwAfterMs = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now - l.start).count());
        l.hearing.strVia = via;
        l.copies.assign(1, static_cast<LPCSTR>(via));
        return;
    }
}

// The monitor, opened: a KISS TCP connection, or a serial line.
struct Source {
    SOCKET s = INVALID_SOCKET;
    HANDLE h = INVALID_HANDLE_VALUE;
};

// Opens the monitor by the deadline; FALSE and why when it cannot.
BOOL OpenMonitor(const CString& target, Clock::time_point deadline, Source* source, std::string* why) {
    if (IsTcpTarget(target)) {
        TcpAddress address;
        if (!ParseTcpTarget(target, &address)) return *why = KISS_TCP_MALFORMED, FALSE;
        if (!SocketsStarted()) return *why = "no sockets on this system", FALSE;
        source->s = ConnectTcp(address, deadline, why);
        return source->s != INVALID_SOCKET;
    }
    // A second TNC on a serial line: its rate as it is, 8 data bits, no parity, one stop bit.
    HANDLE h = CreateFileA(MonitorDevice(target), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return *why = static_cast<LPCSTR>(CommFailure("cannot open", GetLastError())), FALSE;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    const BOOL read = GetCommState(h, &dcb);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;  // what is there, or the first byte within a slice
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = static_cast<DWORD>(kSliceMs);
    if (!read || !SetCommState(h, &dcb) || !SetCommTimeouts(h, &timeouts)) {
        *why = static_cast<LPCSTR>(CommFailure("cannot set the line settings", GetLastError()));
        CloseHandle(h);
        return FALSE;
    }
    source->h = h;
    return TRUE;
}

// What the monitor passes up within a slice: the count of bytes, 0 for none, -1 when it
// failed (with why).
int ReadSome(const Source& source, BYTE* buffer, int size, std::string* why) {
    if (source.h != INVALID_HANDLE_VALUE) {
        DWORD got = 0;
        if (!ReadFile(source.h, buffer, static_cast<DWORD>(size), &got, nullptr))
            return *why = static_cast<LPCSTR>(CommFailure("read failed", GetLastError())), -1;
        return static_cast<int>(got);
    }
    const int ready = WaitSocketFor(source.s, true, kSliceMs);
    if (ready == 0) return 0;
    const int n = ready < 0 ? -1 : static_cast<int>(recv(source.s, reinterpret_cast<char*>(buffer), size, 0));
    if (n > 0) return n;
    const int err = n < 0 ? WSAGetLastError() : 0;
    if (n < 0 && err == WSAEWOULDBLOCK) return 0;
    if (n == 0) *why = "it closed the connection";
    else if (err == WSAECONNRESET) *why = "connection reset: Connection reset by peer";
    else why->assign("connection failed: error ").append(std::to_string(err));
    return -1;
}

void CloseMonitor(const Source& source) {
    if (source.s != INVALID_SOCKET) closesocket(source.s);
    if (source.h != INVALID_HANDLE_VALUE) CloseHandle(source.h);
}

// Reads the monitor until no press listens, the bound of the last one runs out, or the
// monitor fails. Any bytes in any amounts: the decoder keeps no more than a frame's worth.
DWORD WINAPI Session(LPVOID) {
    Hub& hub = TheHub();
    CString target;
    Clock::time_point deadline;
    {
        Hold hold(hub.lock);
        target = hub.strTarget;
        for (const Listening& l : hub.listenings)
            if (l.hearing.kind == MonitorHearing::LISTENING && l.deadline > deadline) deadline = l.deadline;
    }
    std::string why;
    Source source;
    if (!OpenMonitor(target, deadline, &source, &why)) {
        Hold hold(hub.lock);
        FailAll(hub, why);
        hub.bRunning = false;
        return 0;
    }
    CKissDecoder decoder;
    std::vector<std::vector<BYTE>> frames;
    BYTE buffer[4096];
    for (;;) {
        {
            Hold hold(hub.lock);
            Expire(hub, Clock::now());
            if (!AnyListening(hub)) {
                hub.bRunning = false;
                break;
            }
        }
        const int n = ReadSome(source, buffer, sizeof buffer, &why);
        if (n < 0) {
            Hold hold(hub.lock);
            FailAll(hub, why);
            hub.bRunning = false;
            break;
        }
        frames.clear();
        decoder.Feed(buffer, n, &frames);
        const auto now = Clock::now();
        Hold hold(hub.lock);
        for (const auto& frame : frames) Take(hub, frame, now);
    }
    CloseMonitor(source);
    return 0;
}

Listening* Find(Hub& hub, int nId) {
    for (Listening& l : hub.listenings)
        if (l.nId == nId) return &l;
    return nullptr;
}

std::string Seconds(DWORD ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms / 1000.0);
    return text;
}

// What the press's line says after its slot and target.
std::string HearingWhat(const MonitorHearing& h) {
    switch (h.kind) {
        case MonitorHearing::HEARD:
            return "heard on the air after " + Seconds(h.dwAfterMs) + " s" +
                   (h.strVia.IsEmpty() ? "" : std::string(" via ") + static_cast<LPCSTR>(h.strVia));
        case MonitorHearing::NOT_HEARD:
            return "sent, but not heard within " + std::to_string(MONITOR_BOUND_MS / 1000) + " s";
        case MonitorHearing::UNREACHABLE:
            return std::string("sent; the monitor at ") + static_cast<LPCSTR>(h.strTarget) + " cannot be reached: " +
                   static_cast<LPCSTR>(h.strWhy);
        case MonitorHearing::LISTENING:
            return std::string("sent; listening on the monitor at ") + static_cast<LPCSTR>(h.strTarget);
        case MonitorHearing::NONE: break;
    }
    return "";
}

}  // namespace

int StartListening(const BYTE (&source)[CALLSIGN_LENGTH], Clock::time_point pressStart, LPCSTR pszSlot) {
    CString source_;
    const CString target = MonitorTarget(&source_);
    if (target.IsEmpty()) return 0;
    Hub& hub = TheHub();
    Listening l;
    for (int i = 0; i < CALLSIGN_LENGTH; i++) l.source[i] = source[i];
    l.start = pressStart;
    l.deadline = pressStart + kBound;
    l.hearing.kind = MonitorHearing::LISTENING;
    l.hearing.strTarget = target;
    const bool pressed = MonitorIsSlot(target, pszSlot);
    if (pressed) {
        l.hearing.kind = MonitorHearing::UNREACHABLE;
        l.hearing.strWhy = (std::string("it leads where ") + pszSlot + " does, and the pressed port is never opened twice").c_str();
    }
    bool start = false;
    int nId = 0;
    HANDLE hOld = nullptr;
    {
        Hold hold(hub.lock);
        nId = l.nId = hub.nNextId++;
        if (hub.nNextId <= 0) hub.nNextId = 1;
        hub.listenings.push_back(l);
        if (!hub.bRunning && !pressed) {
            start = hub.bRunning = true;
            hub.strTarget = target;
            hOld = hub.hThread;
            hub.hThread = nullptr;
        }
    }
    if (hOld) CloseHandle(hOld);
    if (start) {
        HANDLE hThread = CreateThread(nullptr, 0, &Session, nullptr, 0, nullptr);
        Hold hold(hub.lock);
        hub.hThread = hThread;
        if (!hThread) {
            FailAll(hub, "no thread to listen on");
            hub.bRunning = false;
        }
    }
    return nId;
}

void CancelListening(int nListen) {
    if (nListen == 0) return;
    Hub& hub = TheHub();
    Hold hold(hub.lock);
    if (Listening* l = Find(hub, nListen)) {
        l->hearing.kind = MonitorHearing::NONE;
        l->bReleased = true;
    }
    Expire(hub, Clock::now());
}

MonitorHearing ListeningOutcome(int nListen, BOOL bRelease) {
    MonitorHearing hearing;
    if (nListen == 0) return hearing;
    Hub& hub = TheHub();
    Hold hold(hub.lock);
    const auto now = Clock::now();
    if (Listening* l = Find(hub, nListen)) {
        // A session held up past the bound (a lookup or a system call that does not
        // answer) leaves the press no word from the monitor.
        if (l->hearing.kind == MonitorHearing::LISTENING && now >= l->deadline + kMargin) {
            l->hearing.kind = MonitorHearing::UNREACHABLE;
            l->hearing.strWhy = "no answer in time";
        }
        hearing = l->hearing;
        if (bRelease) l->bReleased = true;
    }
    Expire(hub, now);
    return hearing;
}

MonitorHearing WaitListening(int nListen) {
    const auto end = Clock::now() + kBound + kMargin + kMargin;
    for (;;) {
        const MonitorHearing hearing = ListeningOutcome(nListen, FALSE);
        if (hearing.kind != MonitorHearing::LISTENING || Clock::now() >= end) return ListeningOutcome(nListen, TRUE);
        HANDLE hThread = nullptr;
        {
            Hub& hub = TheHub();
            Hold hold(hub.lock);
            hThread = hub.hThread;
        }
        // The session's thread ends once no press listens; it is asked again every slice.
        if (hThread) WaitForSingleObject(hThread, static_cast<DWORD>(kSliceMs));
    }
}

CString HearingText(const PressReport& report, const MonitorHearing& h) {
    std::string text = static_cast<LPCSTR>(ReportText(report));
    const std::string target = static_cast<LPCSTR>(h.strTarget);
    switch (h.kind) {
        case MonitorHearing::HEARD:
            text += ". Heard on the air after " + Seconds(h.dwAfterMs) + " s" +
                    (h.strVia.IsEmpty() ? "" : std::string(" via ") + static_cast<LPCSTR>(h.strVia));
            break;
        case MonitorHearing::NOT_HEARD: text += ", but not heard within " + std::to_string(MONITOR_BOUND_MS / 1000) + " s"; break;
        case MonitorHearing::UNREACHABLE:
            text += "; the monitor at " + target + " cannot be reached: " + static_cast<LPCSTR>(h.strWhy);
            break;
        case MonitorHearing::LISTENING: text += "; listening on the monitor at " + target; break;
        case MonitorHearing::NONE: break;
    }
    return text.c_str();
}

CString HearingLine(const PressReport& report, const MonitorHearing& hearing) {
    PressReport line = report;  // the one line of a press, with what the monitor heard
    line.bSent = FALSE;
    line.strWhat = HearingWhat(hearing).c_str();
    return ReportLine(line);
}

void WriteHearingLine(const PressReport& report, const MonitorHearing& hearing, BOOL bHeardToo) {
    if (hearing.kind == MonitorHearing::NONE || hearing.kind == MonitorHearing::LISTENING) return;
    const bool heard = hearing.kind == MonitorHearing::HEARD;
    if (heard && !bHeardToo) return;
    std::FILE* out = heard ? stdout : stderr;
    std::fprintf(out, "%s\n", static_cast<LPCSTR>(HearingLine(report, hearing)));
    std::fflush(out);
}

namespace {

// How long a look at the monitor may try to reach it, whoever waits for it.
constexpr auto kLookBound = std::chrono::seconds(2);
// How long a look's answer serves those who ask again (a screen reader asks often).
constexpr auto kLookServes = std::chrono::seconds(2);

// The look at whether the monitor answers: one at a time, on a thread of its own.
struct MonitorLook {
    SpinLock lock;
    bool bUnderWay = false;
    HANDLE hThread = nullptr;
    CString strTarget;
    CString strAnswer;  // the last look's
    Clock::time_point answered;
};

MonitorLook& TheLook() {
    static MonitorLook* const look = new MonitorLook;  // never freed, as the hub
    return *look;
}

DWORD WINAPI LookThread(LPVOID) {
    MonitorLook& look = TheLook();
    CString target;
    {
        Hold hold(look.lock);
        target = look.strTarget;
    }
    std::string why;
    Source source;
    const BOOL answers = IsTcpTarget(target) ? OpenMonitor(target, Clock::now() + kLookBound, &source, &why) : FALSE;
    CloseMonitor(source);
    // A serial monitor is not opened to be looked at: an open raises DTR, which resets many TNCs.
    Hold hold(look.lock);
    look.strAnswer = answers ? "answers" : IsTcpTarget(target) ? ("does not answer (" + why + ")").c_str() : "a serial line";
    look.bUnderWay = false;
    look.answered = Clock::now();
    return 0;
}

}  // namespace

CString DescribeMonitor(DWORD dwMilliseconds) {
    CString source;
    const CString target = MonitorTarget(&source);
    if (target.IsEmpty()) return CString();
    MonitorLook& look = TheLook();
    HANDLE hThread = nullptr, hOld = nullptr;
    bool start = false;
    {
        Hold hold(look.lock);
        const bool serves = !look.strAnswer.IsEmpty() && look.strTarget == target && Clock::now() - look.answered < kLookServes;
        if (!look.bUnderWay && !serves) {
            start = look.bUnderWay = true;
            look.strTarget = target;
            look.strAnswer.Empty();
            hOld = look.hThread;
            look.hThread = nullptr;
        }
    }
    if (hOld) CloseHandle(hOld);
    if (start) {
        hThread = CreateThread(nullptr, 0, &LookThread, nullptr, 0, nullptr);
        Hold hold(look.lock);
        look.hThread = hThread;
        if (!hThread) {
            look.bUnderWay = false;
            look.strAnswer = "cannot be looked at now";
        }
    } else {
        Hold hold(look.lock);
        hThread = look.hThread;
    }
    if (hThread) WaitForSingleObject(hThread, dwMilliseconds);
    CString answer;
    {
        Hold hold(look.lock);
        answer = look.bUnderWay || look.strAnswer.IsEmpty() ? CString("does not answer yet") : look.strAnswer;
    }
    return ("Monitor: " + std::string(static_cast<LPCSTR>(target)) + " (" + static_cast<LPCSTR>(source) + "), " +
            static_cast<LPCSTR>(answer))
        .c_str();
}

void ListMonitor() {
    // The --ports list's own bound for each look.
    const CString row = DescribeMonitor(2000);
    if (!row.IsEmpty()) std::printf("%s\n", static_cast<LPCSTR>(row));
}
