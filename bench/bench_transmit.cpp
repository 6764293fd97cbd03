// One Transmit press against a pseudo-terminal, beside the floor: the same system
// calls written directly, with no layer in between.
#include <benchmark/benchmark.h>

#include <sys/file.h>
#include <sys/ioctl.h>

#include "../tests/Pty.h"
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

// open, exclusive use, read-modify-write 1200 8N1 binary, write, drain check, close.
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
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        int held = 0;
        ioctl(fd, TIOCGEXCL, &held);
        flock(fd, LOCK_EX | LOCK_NB);
        ioctl(fd, TIOCEXCL);
        termios t;
        tcgetattr(fd, &t);
        cfsetspeed(&t, B1200);
        t.c_cflag = (t.c_cflag & ~(CSIZE | PARENB | CSTOPB)) | CS8;
        t.c_oflag &= ~OPOST;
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

}  // namespace

BENCHMARK_MAIN();
