// Comm ports over termios.
//
// A port name "COM1" to "COM8" is looked up in the user's port folder
// ($OSTREL_PORTS_DIR, else $XDG_CONFIG_HOME/ostrel/ports, else ~/.config/ostrel/ports):
// an entry named like the port there (normally a symlink) is the device. With no entry,
// COMn is /dev/ttyS<n-1>. Only a terminal opens as a comm port, and only for exclusive use.
#include "Win32.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid  // glibc 2.36 does not name it
#endif

namespace {

using Clock = std::chrono::steady_clock;

// How long past its own wire time a frame may take to leave a port before the
// line counts as stalled.
constexpr auto kDrainMargin = std::chrono::milliseconds(500);

struct CommPort {
    int fd;
    std::string name;
    std::string device;
    Clock::time_point drainBy;  // when written bytes must have left the port
    termios line{};             // the line settings as last read or set
    bool lineKnown = false;
};

CommPort* PortOf(HANDLE h) {
    return h == nullptr || h == INVALID_HANDLE_VALUE ? nullptr : static_cast<CommPort*>(h);
}

// One line on standard error naming the port, its device and the system's reason.
void Report(const std::string& name, const std::string& device, const char* what, int err) {
    const char* hint = err == EACCES ? " (is this user in the dialout group?)" : "";
    std::fprintf(stderr, "ostrel: %s (%s): %s: %s%s\n", name.c_str(), device.c_str(), what,
                 std::strerror(err), hint);
}

std::string PortDirectory() {
    if (const char* dir = std::getenv("OSTREL_PORTS_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/ostrel/ports";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : "";
    }
    return std::string(home) + "/.config/ostrel/ports";
}

// "COM1".."COM8" to its device path; empty for any other name.
std::string DevicePath(LPCSTR name) {
    if (!name || std::strncmp(name, "COM", 3) != 0 || name[3] < '1' || name[3] > '8' || name[4] != '\0')
        return {};
    std::string entry = PortDirectory() + "/" + name;
    struct stat st;
    if (lstat(entry.c_str(), &st) != 0 && errno == ENOENT) return "/dev/ttyS" + std::to_string(name[3] - '1');
    return entry;
}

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
    // A comm port's data path is binary: no output processing touches a byte.
    t->c_oflag &= ~OPOST;
    return true;
}

// How long n bytes take on the line at the port's current settings.
Clock::duration WireTime(CommPort* port, DWORD n) {
    if (!port->lineKnown) port->lineKnown = tcgetattr(port->fd, &port->line) == 0;
    const DCB dcb = port->lineKnown ? DcbOf(port->line) : DCB{};
    const DWORD rate = dcb.BaudRate ? dcb.BaudRate : 1200;
    const DWORD bitsPerByte = 1 + (dcb.ByteSize ? dcb.ByteSize : 8) + (dcb.Parity != NOPARITY) +
                              (dcb.StopBits == TWOSTOPBITS ? 2 : 1);
    return std::chrono::microseconds(std::uint64_t{n} * bitsPerByte * 1000000 / rate);
}

// The port's line settings now; false (and one line on standard error) when they cannot be read.
bool ReadLine(const CommPort* port, termios* t) {
    if (tcgetattr(port->fd, t) == 0) return true;
    Report(port->name, port->device, "cannot read the line settings", errno);
    return false;
}

int MillisecondsUntil(Clock::time_point t) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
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
    const int closed = close(fd);
    if (armed) timer_delete(timer);
    return closed;
}

}  // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD, DWORD dwShareMode, SECURITY_ATTRIBUTES*, DWORD dwCreationDisposition,
                   DWORD, HANDLE) {
    const std::string name = lpFileName ? lpFileName : "";
    const std::string device = DevicePath(lpFileName);
    if (device.empty() || dwCreationDisposition != OPEN_EXISTING) {
        errno = ENOENT;
        return INVALID_HANDLE_VALUE;
    }
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Report(name, device, "cannot open", errno);
        return INVALID_HANDLE_VALUE;
    }
    auto fail = [&](const char* what, int err) {
        Report(name, device, what, err);
        close(fd);
        errno = err;
        return INVALID_HANDLE_VALUE;
    };
    // Only a terminal answers TIOCGEXCL. Another program's TIOCEXCL stops an ordinary
    // user's open already; asking covers a privileged one, whom it does not stop.
    int held = 0;
    if (ioctl(fd, TIOCGEXCL, &held) != 0) return fail("cannot open", errno == EINVAL ? ENOTTY : errno);
    if (dwShareMode == 0) {
        if (held) return fail("in use by another program", EBUSY);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
            return fail("in use by another program", errno == EWOULDBLOCK ? EBUSY : errno);
        if (ioctl(fd, TIOCEXCL) != 0) return fail("cannot take exclusive use", errno);
    }
    return new CommPort{fd, name, device, Clock::now()};
}

BOOL GetCommState(HANDLE hFile, DCB* lpDCB) {
    CommPort* port = PortOf(hFile);
    termios t;
    if (!port || !lpDCB) return errno = EBADF, FALSE;
    if (!ReadLine(port, &t)) return FALSE;
    *lpDCB = DcbOf(t);
    port->line = t;
    port->lineKnown = true;
    return TRUE;
}

BOOL SetCommState(HANDLE hFile, const DCB* lpDCB) {
    CommPort* port = PortOf(hFile);
    termios t;
    if (!port || !lpDCB) return errno = EBADF, FALSE;
    if (!ReadLine(port, &t)) return FALSE;
    if (!ApplyDcb(*lpDCB, &t)) {
        Report(port->name, port->device, "line settings not supported", EINVAL);
        return errno = EINVAL, FALSE;
    }
    termios now;
    if (tcsetattr(port->fd, TCSANOW, &t) != 0 || tcgetattr(port->fd, &now) != 0) {
        Report(port->name, port->device, "cannot set the line settings", errno);
        return FALSE;
    }
    // tcsetattr succeeds when any part of the change took; the line must hold all of it.
    const DCB want = DcbOf(t), got = DcbOf(now);
    if (got.BaudRate != want.BaudRate || got.ByteSize != want.ByteSize || got.Parity != want.Parity ||
        got.StopBits != want.StopBits || (now.c_oflag & OPOST)) {
        Report(port->name, port->device, "line settings not supported", EINVAL);
        return errno = EINVAL, FALSE;
    }
    port->line = now;
    port->lineKnown = true;
    return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               OVERLAPPED*) {
    CommPort* port = PortOf(hFile);
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    if (!port || (!lpBuffer && nNumberOfBytesToWrite)) return errno = EBADF, FALSE;
    // The write waits for the driver to take every byte, but never longer than the
    // bytes need on the wire and a margin: a line held by flow control must not hang us.
    port->drainBy = Clock::now() + WireTime(port, nNumberOfBytesToWrite) + kDrainMargin;
    const auto* p = static_cast<const BYTE*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        const ssize_t n = write(port->fd, p + done, nNumberOfBytesToWrite - done);
        if (n > 0) {
            done += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            Report(port->name, port->device, "write failed", errno);
            break;
        }
        pollfd pfd{port->fd, POLLOUT, 0};
        const int left = MillisecondsUntil(port->drainBy);
        if (left == 0 || poll(&pfd, 1, left) == 0) {
            Report(port->name, port->device, "write stalled", ETIMEDOUT);
            errno = ETIMEDOUT;
            break;
        }
        if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            Report(port->name, port->device, "write failed", EIO);
            errno = EIO;
            break;
        }
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return done == nNumberOfBytesToWrite;
}

BOOL CloseHandle(HANDLE hObject) {
    CommPort* port = PortOf(hObject);
    if (!port) return errno = EBADF, FALSE;
    // Let what was written leave the port, up to its deadline; then drop what a
    // stalled line still holds, so that the close itself cannot wait on it.
    int queued = 0;
    while (ioctl(port->fd, TIOCOUTQ, &queued) == 0 && queued > 0 && MillisecondsUntil(port->drainBy) > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (queued > 0) {
        Report(port->name, port->device, "line stalled, unsent bytes dropped", ETIMEDOUT);
        tcflush(port->fd, TCOFLUSH);
    }
    ioctl(port->fd, TIOCNXCL);
    const bool closed = CloseBy(port->fd, port->drainBy) == 0;
    delete port;
    return closed;
}
