// One Transmit press against a pseudo-terminal, beside the floor: the same system
// calls written directly, with no layer in between.
#include <benchmark/benchmark.h>

#include <sys/file.h>
#include <sys/ioctl.h>

#include <netdb.h>

#include "../tests/Pty.h"
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include "../tests/TcpPeer.h"
#include "TransmitSequence.h"

namespace {

void TransmitSequence(benchmark::State& state) {
    PortsDir ports;
    Pty pty;
    ports.Map(1, pty.path);
    std::uint8_t buf[64];
    for (auto _ : state) {
        CString callsign = "N0NE";
        TransmitTestFrame(0, callsign, 0);
        benchmark::DoNotOptimize(read(pty.master, buf, sizeof buf));
    }
}
BENCHMARK(TransmitSequence);

// The same press with a megabyte pasted in as the callsign.
void TransmitSequenceMegabyteCallsign(benchmark::State& state) {
    PortsDir ports;
    Pty pty;
    ports.Map(1, pty.path);
    const std::string big(1 << 20, 'x');
    std::uint8_t buf[64];
    for (auto _ : state) {
        CString callsign = big.c_str();
        TransmitTestFrame(0, callsign, 0);
        benchmark::DoNotOptimize(read(pty.master, buf, sizeof buf));
    }
}
BENCHMARK(TransmitSequenceMegabyteCallsign);

// The port folder entry read, the device looked at before and after the open, exclusive
// use, read-modify-write 1200 8N1 binary, write, drain check, close.
void Floor(benchmark::State& state) {
    PortsDir ports;  // opened through the same symlink a user would name
    Pty pty;
    ports.Map(1, pty.path);
    const std::string path = ports.dir + "/COM1";
    static const std::uint8_t frame[34] = {0xC0, 0x00, 0xA8, 0x8A, 0xA6, 0xA8, 0x40, 0x40, 0x60, 0x9C, 0x60, 0x9C,
                                           0x8A, 0x40, 0x40, 0x61, 0x03, 0xF0, 0x54, 0x68, 0x69, 0x73, 0x20, 0x69,
                                           0x73, 0x20, 0x61, 0x20, 0x74, 0x65, 0x73, 0x74, 0x2E, 0xC0};
    std::uint8_t buf[64];
    for (auto _ : state) {
        char link[4096];
        benchmark::DoNotOptimize(readlink(path.c_str(), link, sizeof link));
        struct stat st;
        stat(path.c_str(), &st);
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        fstat(fd, &st);
        int held = 0;
        ioctl(fd, TIOCGEXCL, &held);
        pid_t session = 0;
        benchmark::DoNotOptimize(ioctl(fd, TIOCGSID, &session));
        flock(fd, LOCK_EX | LOCK_NB);
        ioctl(fd, TIOCEXCL);
        termios t;
        tcgetattr(fd, &t);
        tcgetattr(fd, &t);
        cfsetspeed(&t, B1200);
        t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8 | CLOCAL;
        t.c_oflag &= ~OPOST;
        t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_iflag &= ~(INLCR | IGNCR | ICRNL | IUCLC | ISTRIP | BRKINT | PARMRK);
        tcsetattr(fd, TCSANOW, &t);
        tcgetattr(fd, &t);
        benchmark::DoNotOptimize(write(fd, frame, sizeof frame));
        int queued = 0;
        ioctl(fd, TIOCOUTQ, &queued);
        ioctl(fd, TIOCNXCL);
        close(fd);
        benchmark::DoNotOptimize(read(pty.master, buf, sizeof buf));
    }
}
BENCHMARK(Floor);

// A press on a slot that is a KISS TNC over TCP, to a local peer that reads every connection.
void TransmitOverTcp(benchmark::State& state, const char* host) {
    TcpPeer peer(TcpPeer::Reads);
    PortsDir ports;
    ports.Map(1, std::string("tcp:") + host + ":" + std::to_string(peer.port));
    for (auto _ : state) {
        CString callsign = "N0NE";
        TransmitTestFrame(0, callsign, 0);
    }
    state.counters["frames"] = static_cast<double>(peer.WaitReceived(state.iterations()).size());
}
BENCHMARK_CAPTURE(TransmitOverTcp, address, "127.0.0.1");
BENCHMARK_CAPTURE(TransmitOverTcp, name, "localhost");

// The floor of a TCP press: resolve, connect without blocking, write, wait for the
// acknowledgement, end in order, close.
void TcpFloor(benchmark::State& state) {
    TcpPeer peer(TcpPeer::Reads);
    const std::string service = std::to_string(peer.port);
    static const std::uint8_t frame[34] = {0xC0, 0x00, 0xA8, 0x8A, 0xA6, 0xA8, 0x40, 0x40, 0x60, 0x9C, 0x60, 0x9C,
                                           0x8A, 0x40, 0x40, 0x61, 0x03, 0xF0, 0x54, 0x68, 0x69, 0x73, 0x20, 0x69,
                                           0x73, 0x20, 0x61, 0x20, 0x74, 0x65, 0x73, 0x74, 0x2E, 0xC0};
    for (auto _ : state) {
        addrinfo hints{}, *list = nullptr;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        getaddrinfo("127.0.0.1", service.c_str(), &hints, &list);
        const int fd = socket(list->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(fd, list->ai_addr, list->ai_addrlen);
        pollfd p{fd, POLLOUT, 0};
        poll(&p, 1, 2000);
        int err = 0;
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        freeaddrinfo(list);
        benchmark::DoNotOptimize(send(fd, frame, sizeof frame, MSG_NOSIGNAL));
        // Until the peer has acknowledged the frame, as a press waits.
        int unacknowledged = 0;
        while (ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) {
            pollfd in{fd, POLLIN, 0};
            poll(&in, 1, 2);
        }
        shutdown(fd, SHUT_WR);
        char sink[512];
        benchmark::DoNotOptimize(recv(fd, sink, sizeof sink, MSG_DONTWAIT));
        close(fd);
    }
    state.counters["frames"] = static_cast<double>(peer.WaitReceived(state.iterations()).size());
}
BENCHMARK(TcpFloor);

}  // namespace

BENCHMARK_MAIN();
