// SPDX-License-Identifier: GPL-3.0-or-later
// Comm ports over termios.
//
// A DOS device name (COMn) finds its device through the port folder (Ports.h). Only a
// serial line opens as a comm port, and only for exclusive use.
#include "OstrelExt.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "BoundedWorker.h"
#include "Errors.h"
#include "Handles.h"
#include "Ports.h"

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid  // glibc 2.36 does not name it
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Without a write time-out, how long a close lets written bytes leave the port.
constexpr auto kCloseWithoutDeadline = std::chrono::milliseconds(500);

struct CommPort : HandleObject {
    CommPort(int f, std::string n, std::string d) : fd(f), name(std::move(n)), device(std::move(d)) {}
    int fd;
    std::string name;
    std::string device;
    COMMTIMEOUTS timeouts{};
    bool writeDeadline = false;   // the last write had a total time-out ...
    Clock::time_point drainBy{};  // ... which ends here; written bytes must have left by then
    BOOL Close() override;
};

CommPort* PortOf(HANDLE h) { return dynamic_cast<CommPort*>(HandleObjectOf(h)); }

// What can go wrong with a port, each with the errno it leaves (0: the failed call's own),
// the code Windows gives for the same fault (0: told by the errno) and the words of the
// failure; where the words name a cause, it is that errno's text.
enum class Fault {
    CannotLook, NotAnswering, CannotReadFolder, NotSerialLine, KernelConsole, CannotOpen, InUse,
    CannotTakeExclusive, CannotReadSettings, CannotSetSettings, Unsupported, NoRate, WriteFailed, WriteStalled, Stalled,
    CannotSetModemLines,
    ReadFailed,
};
// The words of a fault that tells a port's state begin with that state's words (Ports.h).
struct FaultText {
    Fault fault;
    int err;
    DWORD code;
    std::optional<PortState> state;
    const char* text;
    bool namesCause;
};
constexpr FaultText kFaults[] = {
    {Fault::CannotLook, 0, ERROR_GEN_FAILURE, {}, "cannot look at the port", true},
    {Fault::NotAnswering, ETIMEDOUT, ERROR_SEM_TIMEOUT, PortState::NoAnswer, ": its file system did not answer in time", false},
    {Fault::CannotReadFolder, 0, ERROR_PATH_NOT_FOUND, {}, "cannot read the port folder", true},
    {Fault::NotSerialLine, ENOTTY, ERROR_FILE_NOT_FOUND, PortState::NotSerial, "", false},
    {Fault::KernelConsole, EPERM, ERROR_ACCESS_DENIED, PortState::Console, ", not opened as a port", false},
    {Fault::CannotOpen, 0, 0, {}, "cannot open", true},
    {Fault::InUse, 0, ERROR_ACCESS_DENIED, PortState::InUse, " by another program", true},
    {Fault::CannotTakeExclusive, 0, ERROR_ACCESS_DENIED, {}, "cannot take exclusive use", true},
    {Fault::CannotReadSettings, 0, ERROR_GEN_FAILURE, {}, "cannot read the line settings", true},
    {Fault::CannotSetSettings, 0, ERROR_GEN_FAILURE, {}, "cannot set the line settings", true},
    {Fault::Unsupported, EINVAL, ERROR_INVALID_PARAMETER, {}, "line settings not supported", true},
    {Fault::NoRate, EINVAL, ERROR_INVALID_PARAMETER, {}, "no rate: the line is at 0 bit/s, which hangs it up", false},
    {Fault::WriteFailed, 0, ERROR_GEN_FAILURE, {}, "write failed", true},
    {Fault::WriteStalled, ETIMEDOUT, ERROR_SEM_TIMEOUT, {}, "write stalled", false},
    {Fault::Stalled, ETIMEDOUT, ERROR_SEM_TIMEOUT, {}, "line stalled, unsent bytes dropped", true},
    {Fault::CannotSetModemLines, 0, ERROR_GEN_FAILURE, {}, "cannot set the modem lines", true},
    {Fault::ReadFailed, 0, ERROR_GEN_FAILURE, {}, "read failed", true},
};

// The code Windows gives when a device cannot be opened, by the errno of the open.
DWORD OpenErrorCode(int err) {
    switch (err) {
        case ENOENT: case ENXIO: case ENODEV: case ENOTDIR: return ERROR_FILE_NOT_FOUND;
        case EACCES: case EPERM: case EBUSY: case EROFS: return ERROR_ACCESS_DENIED;
        case ELOOP: case ENAMETOOLONG: return ERROR_CANT_RESOLVE_FILENAME;
        default: return ERROR_GEN_FAILURE;
    }
}

// The thread's last-error code for the fault, with its words (then `more`) as what
// FormatMessageA gives for it; errno is left as the fault's, or err where the fault takes
// the failed call's. Nothing is written anywhere: the caller reports.
void Fail(const std::string&, const std::string&, Fault fault, int err = 0, const std::string& more = "") {
    const FaultText& f = *std::find_if(std::begin(kFaults), std::end(kFaults), [&](const FaultText& t) { return t.fault == fault; });
    if (f.err) err = f.err;
    SetLastErrorText(f.code ? f.code : OpenErrorCode(err), std::string(f.state ? StateWords(*f.state) : "") + f.text +
                                                               (f.namesCause ? ": " : "") +
                                                               (f.namesCause ? std::strerror(err) : "") + more);
    errno = err;
}

// A handle that is no comm port, or a missing argument.
BOOL BadHandle() {
    errno = EBADF;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// The device (or port folder) that this thread's last open reached.
thread_local std::string t_lastTarget;

struct SpeedCode {
    DWORD rate;
    speed_t code;
};
constexpr SpeedCode kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// The rate of a speed code; 0 for a code without a standard rate.
DWORD RateOf(speed_t code) {
    for (const auto& s : kSpeeds)
        if (s.code == code) return s.rate;
    return 0;
}

bool CodeOf(DWORD rate, speed_t* code) {
    for (const auto& s : kSpeeds)
        if (s.rate == rate) return *code = s.code, true;
    return false;
}

DCB DcbOf(const termios& t) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = RateOf(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
        case CS5: dcb.ByteSize = 5; break;
        case CS6: dcb.ByteSize = 6; break;
        case CS7: dcb.ByteSize = 7; break;
        default: dcb.ByteSize = 8; break;
    }
    if (!(t.c_cflag & PARENB))
        dcb.Parity = NOPARITY;
    else if (t.c_cflag & CMSPAR)
        dcb.Parity = (t.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        dcb.Parity = (t.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    dcb.StopBits = (t.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    return dcb;
}

// Applies to t what dcb changes against the settings t already holds.
bool ApplyDcb(const DCB& dcb, termios* t) {
    const DCB now = DcbOf(*t);
    if (dcb.BaudRate != now.BaudRate) {
        speed_t code;
        if (!CodeOf(dcb.BaudRate, &code)) return false;
        cfsetospeed(t, code);
        cfsetispeed(t, code);
    }
    if (dcb.ByteSize != now.ByteSize) {
        static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
        if (dcb.ByteSize < 5 || dcb.ByteSize > 8) return false;
        t->c_cflag = (t->c_cflag & ~CSIZE) | kSizes[dcb.ByteSize - 5];
    }
    if (dcb.Parity != now.Parity) {
        if (dcb.Parity > SPACEPARITY) return false;
        t->c_cflag &= ~(PARENB | PARODD | CMSPAR);
        if (dcb.Parity != NOPARITY) t->c_cflag |= PARENB;
        if (dcb.Parity == ODDPARITY || dcb.Parity == MARKPARITY) t->c_cflag |= PARODD;
        if (dcb.Parity == MARKPARITY || dcb.Parity == SPACEPARITY) t->c_cflag |= CMSPAR;
    }
    if (dcb.StopBits != now.StopBits) {
        if (dcb.StopBits == ONESTOPBIT) t->c_cflag &= ~CSTOPB;
        else if (dcb.StopBits == TWOSTOPBITS) t->c_cflag |= CSTOPB;
        else return false;
    }
    // A comm port's data path is binary both ways: no output processing touches a byte,
    // and nothing received is echoed, edited, translated or taken as a signal, nor as XON
    // or XOFF. Every terminal starts with XON/XOFF on, which a comm port does not: a byte
    // 0x13 in what a TNC passes up would stop the frame, and an XOFF sent when the input
    // filled would land inside it. Hardware flow control and the modem lines stay as they
    // are; carrier detect is ignored, as on Win32.
    t->c_oflag &= ~OPOST;
    t->c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t->c_iflag &= ~(INLCR | IGNCR | ICRNL | IUCLC | ISTRIP | BRKINT | PARMRK | IXON | IXOFF | IXANY);
    t->c_cflag |= CLOCAL;
    return true;
}

bool IsBinary(const termios& t) {
    return !(t.c_oflag & OPOST) && !(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) &&
           !(t.c_iflag & (INLCR | IGNCR | ICRNL | ISTRIP | IXON | IXOFF));
}

// The port's line settings now; false (and one line on standard error) when they cannot be read.
bool ReadLineSettings(const CommPort* port, termios* t) {
    if (tcgetattr(port->fd, t) == 0) return true;
    Fail(port->name, port->device, Fault::CannotReadSettings, errno);
    return false;
}

void Interrupt(int) {}

// close() on a line held by flow control waits up to the driver's closing time (30 s)
// for the UART's FIFO or an adapter's own buffer to empty: bytes that TIOCOUTQ does not
// count and TCOFLUSH does not reach. A signal ends that wait at the deadline; the close
// then completes and the driver drops what the hardware held.
int CloseBy(int fd, Clock::time_point deadline) {
    static const bool interruptible = [] {
        struct sigaction sa {};
        sa.sa_handler = Interrupt;  // no SA_RESTART: the wait ends
        return sigaction(SIGRTMIN, &sa, nullptr) == 0;
    }();
    sigevent ev{};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = SIGRTMIN;
    ev.sigev_notify_thread_id = gettid();
    timer_t timer;
    const bool armed = interruptible && timer_create(CLOCK_MONOTONIC, &ev, &timer) == 0;
    if (armed) {
        // At the deadline, then every 10 ms in case a signal comes before the wait starts.
        const auto first = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::max<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(1)));
        itimerspec when{};
        when.it_interval.tv_nsec = 10'000'000;
        when.it_value.tv_sec = static_cast<time_t>(first.count() / 1'000'000'000);
        when.it_value.tv_nsec = static_cast<long>(first.count() % 1'000'000'000);
        timer_settime(timer, 0, &when, nullptr);
    }
    // A signal mask is inherited across exec: a process started with SIGRTMIN blocked
    // would never see the timer's signal. This thread takes it for the close alone.
    sigset_t rt, before;
    sigemptyset(&rt);
    sigaddset(&rt, SIGRTMIN);
    const bool unblocked = armed && pthread_sigmask(SIG_UNBLOCK, &rt, &before) == 0;
    const int closed = close(fd);
    const int err = errno;
    if (armed) timer_delete(timer);
    if (unblocked) pthread_sigmask(SIG_SETMASK, &before, nullptr);  // one that came was taken while unblocked
    errno = err;
    return closed;
}

HANDLE OpenSerial(const PortLook& look, DWORD dwShareMode) {
    const PortTarget& target = look.target;
    const std::string& name = target.slot;
    const std::string& device = target.device;
    // What is plainly no serial line is not opened at all (an open may have effects of its
    // own), nor is the kernel's console, which a stray frame would garble and reconfigure.
    // A device whose kind cannot be told without opening it (no sysfs, a driver's own
    // major) is opened, and must answer as a terminal before anything is written to it.
    struct stat st = look.st;
    if (look.statError) return Fail(name, device, Fault::CannotOpen, look.statError), INVALID_HANDLE_VALUE;
    if (IsKernelConsole(st)) return Fail(name, device, Fault::KernelConsole), INVALID_HANDLE_VALUE;
    if (SerialLineKind(st) == LineKind::NotSerial) return Fail(name, device, Fault::NotSerialLine), INVALID_HANDLE_VALUE;
    const int fd = ReopenDevice(look, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        const std::string group = err == EACCES ? ExaminePort(target).group : "";
        Fail(name, device, Fault::CannotOpen, err, group.empty() ? "" : " (is this user in the " + group + " group?)");
        return INVALID_HANDLE_VALUE;
    }
    auto fail = [&](Fault fault, int err = 0) {
        close(fd);
        Fail(name, device, fault, err);
        return INVALID_HANDLE_VALUE;
    };
    // What opened must be what was looked at, a terminal (only a terminal answers
    // TIOCGEXCL and has line settings), and not this process's own (only that one answers
    // TIOCGSID). Another program's TIOCEXCL stops an ordinary user's open already; asking
    // covers a privileged one, whom it does not stop.
    const dev_t looked = st.st_rdev;
    int held = 0;
    pid_t session = 0;
    termios settings;
    if (fstat(fd, &st) != 0 || st.st_rdev != looked || !S_ISCHR(st.st_mode) || ioctl(fd, TIOCGEXCL, &held) != 0 ||
        tcgetattr(fd, &settings) != 0 || ioctl(fd, TIOCGSID, &session) == 0)
        return fail(Fault::NotSerialLine);
    if (dwShareMode == 0) {
        if (held) return fail(Fault::InUse, EBUSY);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(Fault::InUse, errno == EWOULDBLOCK ? EBUSY : errno);
        if (ioctl(fd, TIOCEXCL) != 0) return fail(Fault::CannotTakeExclusive, errno);
    }
    return static_cast<HandleObject*>(new CommPort(fd, name, device));
}

// Waits until fd takes more output, up to the deadline (none: Clock::time_point::max()).
// False, with errno set, when the deadline passed or the device failed.
bool WaitWritable(int fd, Clock::time_point deadline) {
    pollfd pfd{fd, POLLOUT, 0};
    const bool bounded = deadline != Clock::time_point::max();
    int n;
    while ((n = poll(&pfd, 1, bounded ? static_cast<int>(MillisecondsUntil(deadline)) : -1)) < 0 && errno == EINTR) {
    }
    if (n == 0) return errno = ETIMEDOUT, false;
    if (n < 0) return false;
    if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) return errno = EIO, false;
    return true;
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD, DWORD dwShareMode, SECURITY_ATTRIBUTES*, DWORD dwCreationDisposition,
                   DWORD, HANDLE) {
    // The port folder and the device are looked at on a thread of the name's own, so that a
    // file system that stops answering costs the call kPortLookBound. The open then reaches
    // the device that look opened with O_PATH, without walking its path again.
    PortLook look;
    t_lastTarget.clear();
    if (dwCreationDisposition != OPEN_EXISTING || !FindPortBy(lpFileName, kPortLookBound, &look)) {
        errno = ENOENT;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const PortTarget& target = look.target;
    t_lastTarget = target.folderError ? target.folder : target.device;
    if (look.lookError)
        return Fail(target.slot, target.device, look.lookError == ETIMEDOUT ? Fault::NotAnswering : Fault::CannotLook,
                    look.lookError),
               INVALID_HANDLE_VALUE;
    if (target.folderError)
        return Fail(target.slot, target.folder, Fault::CannotReadFolder, target.folderError), INVALID_HANDLE_VALUE;
    // An address, not a device: not for a comm port to open.
    if (target.address) return Fail(target.slot, target.device, Fault::NotSerialLine), INVALID_HANDLE_VALUE;
    return OpenSerial(look, dwShareMode);
}

BOOL GetCommState(HANDLE hFile, DCB* lpDCB) {
    CommPort* port = PortOf(hFile);
    termios t;
    if (!port || !lpDCB) return BadHandle();
    if (!ReadLineSettings(port, &t)) return FALSE;
    *lpDCB = DcbOf(t);
    return TRUE;
}

BOOL SetCommState(HANDLE hFile, const DCB* lpDCB) {
    CommPort* port = PortOf(hFile);
    termios t;
    if (!port || !lpDCB) return BadHandle();
    if (!ReadLineSettings(port, &t)) return FALSE;
    const termios before = t;
    if (!ApplyDcb(*lpDCB, &t)) return Fail(port->name, port->device, Fault::Unsupported), FALSE;
    // A line left at B0 has no rate to keep: the frame would go out at whatever the
    // driver makes of a hang-up.
    if (cfgetospeed(&t) == B0) return Fail(port->name, port->device, Fault::NoRate), FALSE;
    if (tcsetattr(port->fd, TCSANOW, &t) != 0) return Fail(port->name, port->device, Fault::CannotSetSettings, errno), FALSE;
    // tcsetattr succeeds when any part of the change took; the line must hold all of it,
    // else it goes back to what it was.
    const auto restore = [&](Fault fault, int err) {
        tcsetattr(port->fd, TCSANOW, &before);
        return Fail(port->name, port->device, fault, err), FALSE;
    };
    termios now;
    if (tcgetattr(port->fd, &now) != 0) return restore(Fault::CannotSetSettings, errno);
    const DCB want = DcbOf(t), got = DcbOf(now);
    if (got.BaudRate != want.BaudRate || got.ByteSize != want.ByteSize || got.Parity != want.Parity ||
        got.StopBits != want.StopBits || !IsBinary(now))
        return restore(Fault::Unsupported, 0);
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE hFile, const COMMTIMEOUTS* lpCommTimeouts) {
    CommPort* port = PortOf(hFile);
    if (!port || !lpCommTimeouts) return BadHandle();
    port->timeouts = *lpCommTimeouts;
    return TRUE;
}

BOOL EscapeCommFunction(HANDLE hFile, DWORD dwFunc) {
    CommPort* port = PortOf(hFile);
    if (!port) return BadHandle();
    int bits = dwFunc == CLRDTR ? TIOCM_DTR : dwFunc == CLRRTS ? TIOCM_RTS : 0;
    if (!bits) return errno = EINVAL, SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    if (ioctl(port->fd, TIOCMBIC, &bits) != 0) return Fail(port->name, port->device, Fault::CannotSetModemLines, errno), FALSE;
    return TRUE;
}

BOOL PurgeComm(HANDLE hFile, DWORD dwFlags) {
    CommPort* port = PortOf(hFile);
    if (!port) return BadHandle();
    // Writes are synchronous, so there is never one to abort.
    if (((dwFlags & PURGE_TXCLEAR) && tcflush(port->fd, TCOFLUSH) != 0) ||
        ((dwFlags & PURGE_RXCLEAR) && tcflush(port->fd, TCIFLUSH) != 0))
        return SetLastError(ERROR_GEN_FAILURE), FALSE;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               OVERLAPPED*) {
    CommPort* port = PortOf(hFile);
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    if (!port || (!lpBuffer && nNumberOfBytesToWrite)) return BadHandle();
    // The write waits for the driver to take every byte, for as long as the port's
    // time-outs allow.
    const COMMTIMEOUTS& to = port->timeouts;
    port->writeDeadline = to.WriteTotalTimeoutMultiplier || to.WriteTotalTimeoutConstant;
    port->drainBy = port->writeDeadline ? Clock::now() + std::chrono::milliseconds(std::uint64_t{to.WriteTotalTimeoutMultiplier} *
                                                                                      nNumberOfBytesToWrite +
                                                                                  to.WriteTotalTimeoutConstant)
                                        : Clock::time_point::max();
    const auto* p = static_cast<const BYTE*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = write(port->fd, p + done, nNumberOfBytesToWrite - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if ((n < 0 && errno != EAGAIN) || !WaitWritable(port->fd, port->drainBy)) {
            // As on Windows, a write that times out succeeds with the count it wrote.
            if (errno == ETIMEDOUT) {
                Fail(port->name, port->device, Fault::WriteStalled, 0,
                     ": the line took " + std::to_string(done) + " of " + std::to_string(nNumberOfBytesToWrite) +
                         " bytes within the write time-out (held by flow control, or nothing takes its output)");
                if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
                return TRUE;
            }
            Fail(port->name, port->device, Fault::WriteFailed, errno);
            break;
        }
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return done == nNumberOfBytesToWrite;
}

BOOL CommPort::Close() {
    // Let what was written leave the port, up to the write's deadline; then drop what a
    // stalled line still holds, so that the close itself cannot wait on it.
    const auto until = writeDeadline ? drainBy : Clock::now() + kCloseWithoutDeadline;
    int queued = 0;
    while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && MillisecondsUntil(until) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (queued > 0) tcflush(fd, TCOFLUSH);
    ioctl(fd, TIOCNXCL);
    const bool closed = CloseBy(fd, until) == 0;
    // What was dropped never went out: the close says so.
    if (queued > 0) Fail(name, device, Fault::Stalled);
    delete this;
    return closed && queued <= 0;
}

DWORD GetLastCommTargetA(LPSTR lpBuffer, DWORD nSize) {
    if (!lpBuffer || t_lastTarget.empty() || t_lastTarget.size() >= nSize) return 0;
    std::memcpy(lpBuffer, t_lastTarget.c_str(), t_lastTarget.size() + 1);
    return static_cast<DWORD>(t_lastTarget.size());
}

// Reads as Windows reads a comm port: what the time-outs allow. ReadIntervalTimeout
// MAXDWORD with both totals 0 returns at once with what is there; with the multiplier
// MAXDWORD too, it waits up to the constant for a first byte and returns what is there
// then. Otherwise it reads until the count or the total time-out (multiplier per byte and
// constant; both 0: without end), and after a first byte until a gap longer than the
// interval time-out.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead, OVERLAPPED*) {
    CommPort* port = PortOf(hFile);
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    if (!port || (!lpBuffer && nNumberOfBytesToRead)) return BadHandle();
    const COMMTIMEOUTS& to = port->timeouts;
    const bool untilFirst = to.ReadIntervalTimeout == MAXDWORD;
    const auto start = Clock::now();
    const auto total = untilFirst ? (to.ReadTotalTimeoutMultiplier == MAXDWORD ? start + std::chrono::milliseconds(to.ReadTotalTimeoutConstant) : start)
                       : to.ReadTotalTimeoutMultiplier || to.ReadTotalTimeoutConstant
                           ? start + std::chrono::milliseconds(std::uint64_t{to.ReadTotalTimeoutMultiplier} * nNumberOfBytesToRead +
                                                               to.ReadTotalTimeoutConstant)
                           : Clock::time_point::max();
    auto* p = static_cast<BYTE*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToRead) {
        const ssize_t n = read(port->fd, p + done, nNumberOfBytesToRead - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            if (untilFirst) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return Fail(port->name, port->device, Fault::ReadFailed, errno), FALSE;
        auto until = total;
        if (done > 0 && to.ReadIntervalTimeout && !untilFirst)
            until = std::min(until, Clock::now() + std::chrono::milliseconds(to.ReadIntervalTimeout));
        pollfd pfd{port->fd, POLLIN, 0};
        const int ready = poll(&pfd, 1, until == Clock::time_point::max() ? -1 : static_cast<int>(MillisecondsUntil(until)));
        if (ready == 0) break;  // a time-out: success with what was read
        if (ready < 0 && errno != EINTR) return Fail(port->name, port->device, Fault::ReadFailed, errno), FALSE;
        if (ready > 0 && (pfd.revents & (POLLERR | POLLNVAL))) return Fail(port->name, port->device, Fault::ReadFailed, EIO), FALSE;
        if (ready > 0 && (pfd.revents & POLLHUP) && !(pfd.revents & POLLIN)) break;  // nothing more comes now
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
    return TRUE;
}
