// SPDX-License-Identifier: GPL-3.0-or-later
// One Transmit press beside its floor (the same system calls written directly, with no
// layer in between), over a pseudo-terminal and over KISS TCP.
//
// A busy machine drifts: what runs a few seconds later runs on another machine. So each
// press and its floor run in turn, in pairs, each for a short stretch, again and again;
// the figure is the median of the per-pair ratios, with their interquartile range.
//
//     bench_transmit [pairs] [seconds per run]        (default: 21 pairs of 0.2 s)
#include <sys/file.h>
#include <sys/ioctl.h>

#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "../tests/Pty.h"
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "../tests/TcpPeer.h"
#include "TransmitSequence.h"

namespace {

const std::uint8_t kFrame[34] = {0xC0, 0x00, 0xA8, 0x8A, 0xA6, 0xA8, 0x40, 0x40, 0x60, 0x9C, 0x60, 0x9C,
                                 0x8A, 0x40, 0x40, 0x61, 0x03, 0xF0, 0x54, 0x68, 0x69, 0x73, 0x20, 0x69,
                                 0x73, 0x20, 0x61, 0x20, 0x74, 0x65, 0x73, 0x74, 0x2E, 0xC0};

// A slot as the program names it: COM1 is index 0.
void Press(int slot, const char* callsign) {
    CString text = callsign;
    TransmitTestFrame(slot - 1, text, 0);
}

void Interrupt(int) {}

// What a close needs that a stalled line must not hold: a timer whose signal ends the
// close's wait at the deadline, taken by this thread for the close alone.
int CloseBy(int fd) {
    static const bool handled = [] {
        struct sigaction sa {};
        sa.sa_handler = Interrupt;
        return sigaction(SIGRTMIN, &sa, nullptr) == 0;
    }();
    (void)handled;
    sigevent ev{};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = SIGRTMIN;
    ev._sigev_un._tid = gettid();
    timer_t timer;
    timer_create(CLOCK_MONOTONIC, &ev, &timer);
    itimerspec when{};
    when.it_value.tv_nsec = 800'000'000;
    when.it_interval.tv_nsec = 10'000'000;
    timer_settime(timer, 0, &when, nullptr);
    sigset_t rt, before;
    sigemptyset(&rt);
    sigaddset(&rt, SIGRTMIN);
    pthread_sigmask(SIG_UNBLOCK, &rt, &before);
    const int closed = close(fd);
    timer_delete(timer);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return closed;
}

// The least a correct press does, as system calls: the port folder's entry read, the
// device looked at before the open (what is no serial line is never opened) and after it
// (what opened is what was looked at, a terminal, not the process's own), exclusive use,
// read-modify-write 1200 8N1 binary and the check that the line took it, the write, the
// drain check, and the close bounded by its timer.
void PtyFloor(const std::string& path) {
    char link[4096];
    const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) std::abort();
    link[n] = '\0';
    struct stat st;
    stat(link, &st);
    const int fd = open(link, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    fstat(fd, &st);
    int held = 0;
    ioctl(fd, TIOCGEXCL, &held);
    pid_t session = 0;
    ioctl(fd, TIOCGSID, &session);
    flock(fd, LOCK_EX | LOCK_NB);
    ioctl(fd, TIOCEXCL);
    termios t;
    tcgetattr(fd, &t);
    cfsetspeed(&t, B1200);
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8 | CLOCAL;
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_iflag &= ~(INLCR | IGNCR | ICRNL | IUCLC | ISTRIP | BRKINT | PARMRK | IXON | IXOFF | IXANY);
    tcsetattr(fd, TCSANOW, &t);
    tcgetattr(fd, &t);
    if (write(fd, kFrame, sizeof kFrame) != sizeof kFrame) std::abort();
    int queued = 0;
    ioctl(fd, TIOCOUTQ, &queued);
    ioctl(fd, TIOCNXCL);
    CloseBy(fd);
}

// The floor of a TCP press: the port folder's entry read, resolve, connect without
// blocking, write, wait for the acknowledgement, end in order, close.
void TcpFloor(const std::string& entry, const std::string& service) {
    char link[4096];
    if (readlink(entry.c_str(), link, sizeof link) < 0) std::abort();
    addrinfo hints{}, *list = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    if (getaddrinfo("127.0.0.1", service.c_str(), &hints, &list) != 0) std::abort();
    const int fd = socket(list->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(fd, list->ai_addr, list->ai_addrlen);
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, 2000);
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    freeaddrinfo(list);
    if (send(fd, kFrame, sizeof kFrame, MSG_NOSIGNAL) != sizeof kFrame) std::abort();
    // Until the peer has acknowledged the frame, as a press waits.
    int unacknowledged = 0;
    while (ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) {
        pollfd in{fd, POLLIN, 0};
        poll(&in, 1, 2);
    }
    shutdown(fd, SHUT_WR);
    char sink[512];
    recv(fd, sink, sizeof sink, MSG_DONTWAIT);
    close(fd);
}

double Now(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

struct PerOp {
    double wall, cpu;  // nanoseconds
    long count;
};

// Runs op over and over for about `seconds`; the time of one, in wall and in this thread's CPU.
PerOp Run(const std::function<void()>& op, double seconds) {
    op();  // a first one outside the clock: caches and the page table warm
    const double wall0 = Now(CLOCK_MONOTONIC), cpu0 = Now(CLOCK_THREAD_CPUTIME_ID);
    long n = 0;
    double wall = 0;
    do {
        for (int i = 0; i < 16; i++) op();
        n += 16;
        wall = Now(CLOCK_MONOTONIC) - wall0;
    } while (wall < seconds * 1e9);
    return {wall / static_cast<double>(n), (Now(CLOCK_THREAD_CPUTIME_ID) - cpu0) / static_cast<double>(n), n + 1};
}

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double at = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<std::size_t>(at);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

struct Bench {
    const char* name;
    std::function<void()> op;
    std::vector<PerOp> runs;
};

void PrintTimes(const Bench& b) {
    std::vector<double> wall, cpu;
    for (const PerOp& r : b.runs) {
        wall.push_back(r.wall / 1000);
        cpu.push_back(r.cpu / 1000);
    }
    std::printf("  %-34s wall %8.1f us (IQR %.1f-%.1f)   CPU %8.1f us (IQR %.1f-%.1f)\n", b.name, Quantile(wall, 0.5),
                Quantile(wall, 0.25), Quantile(wall, 0.75), Quantile(cpu, 0.5), Quantile(cpu, 0.25), Quantile(cpu, 0.75));
}

void PrintRatio(const Bench& press, const Bench& floor) {
    std::vector<double> wall, cpu;
    for (std::size_t i = 0; i < press.runs.size(); i++) {
        wall.push_back(press.runs[i].wall / floor.runs[i].wall);
        cpu.push_back(press.runs[i].cpu / floor.runs[i].cpu);
    }
    std::printf("  %-34s wall %.2fx (IQR %.2f-%.2f)   CPU %.2fx (IQR %.2f-%.2f)   over %zu pairs\n",
                (std::string(press.name) + " / floor").c_str(), Quantile(wall, 0.5), Quantile(wall, 0.25),
                Quantile(wall, 0.75), Quantile(cpu, 0.5), Quantile(cpu, 0.25), Quantile(cpu, 0.75), wall.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 21;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 0.2;
    if (pairs < 1 || seconds <= 0) {
        std::fprintf(stderr, "usage: bench_transmit [pairs] [seconds per run]\n");
        return 2;
    }

    PortsDir ports;
    Pty pty;
    TcpPeer peer(TcpPeer::Reads);
    const std::string service = std::to_string(peer.port);
    ports.Map(1, pty.path);
    ports.Map(2, "tcp:127.0.0.1:" + service);
    ports.Map(3, "tcp:localhost:" + service);
    const std::string com1 = ports.dir + "/COM1";
    const std::string megabyte(1 << 20, 'x');
    std::uint8_t buf[64];
    auto drain = [&] {
        if (read(pty.master, buf, sizeof buf) <= 0) std::abort();
    };

    // Each pair: the press first in one round, its floor first in the next.
    Bench ptyPress{"pty press", [&] {
        Press(1, "N0NE");
        drain();
    }, {}};
    Bench ptyFloor{"pty floor", [&] {
        PtyFloor(com1);
        drain();
    }, {}};
    Bench tcpPress{"tcp press (127.0.0.1)", [&] { Press(2, "N0NE"); }, {}};
    Bench tcpFloor{"tcp floor", [&] { TcpFloor(ports.dir + "/COM2", service); }, {}};
    Bench named{"tcp press (localhost, resolved)", [&] { Press(3, "N0NE"); }, {}};
    Bench big{"pty press, megabyte callsign", [&] {
        Press(1, megabyte.c_str());
        drain();
    }, {}};
    long tcpSent = 0;
    for (int round = 0; round < pairs; round++) {
        for (auto [a, b] : {std::pair{&ptyPress, &ptyFloor}, std::pair{&tcpPress, &tcpFloor}}) {
            if (round % 2) std::swap(a, b);
            a->runs.push_back(Run(a->op, seconds));
            b->runs.push_back(Run(b->op, seconds));
        }
        named.runs.push_back(Run(named.op, seconds));
        big.runs.push_back(Run(big.op, seconds));
        tcpSent += tcpPress.runs.back().count + tcpFloor.runs.back().count + named.runs.back().count;
    }

    std::printf("per operation, median over %d runs of %.2f s each (interquartile range):\n", pairs, seconds);
    for (const Bench* b : {&ptyPress, &ptyFloor, &tcpPress, &tcpFloor, &named, &big}) PrintTimes(*b);
    std::printf("press against its floor, median of the per-pair ratios:\n");
    PrintRatio(ptyPress, ptyFloor);
    PrintRatio(tcpPress, tcpFloor);
    const std::size_t got = peer.WaitReceived(static_cast<std::size_t>(tcpSent)).size();
    std::printf("frames the TCP peer took: %zu of %ld\n", got, tcpSent);
    return got == static_cast<std::size_t>(tcpSent) ? 0 : 1;
}
