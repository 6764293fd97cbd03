// SPDX-License-Identifier: GPL-3.0-or-later
// Real pseudo-terminals as serial ports, and a port folder that maps COM slots to them.
#pragma once

#include <pty.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bounds.h"

using Bytes = std::vector<std::uint8_t>;

// The termios speed of a rate in bit/s, for the rates a serial line commonly runs at; B0 else.
inline speed_t SpeedCode(unsigned long rate) {
    struct Code {
        unsigned long rate;
        speed_t code;
    };
    static const Code kCodes[] = {{300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
                                  {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200},
                                  {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const Code& c : kCodes)
        if (c.rate == rate) return c.code;
    return B0;
}

// The far end (master) is what a TNC would read; the test keeps the near end (slave)
// open too, to look at its settings, as another program on the machine would.
class Pty {
public:
    Pty() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
        path = ttyname(slave);
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Whatever arrives within the wait, stopping early once `want` bytes are in.
    Bytes Read(std::size_t want, int waitMs = 10000) const {
        Bytes got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs(waitMs));
        while (got.size() < want) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
            std::uint8_t buf[4096];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        return got;
    }

    // Fills the line until it takes no more: as if nobody read the far end for long.
    void FillUntilFull() const {
        fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
        termios t = Settings();
        t.c_oflag &= ~OPOST;
        Set(t);
        const std::uint8_t fill[256] = {};
        while (write(slave, fill, sizeof fill) > 0) {
        }
    }

    termios Settings() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
    void Set(const termios& t) const { tcsetattr(slave, TCSANOW, &t); }

    int master = -1;
    int slave = -1;
    std::string path;
};

// A port folder of the test's own, named by OSTREL_PORTS_DIR while it lives.
class PortsDir {
public:
    PortsDir() {
        char tmpl[] = "/tmp/ostrel-ports-XXXXXX";
        dir = mkdtemp(tmpl);
        setenv("OSTREL_PORTS_DIR", dir.c_str(), 1);
    }
    ~PortsDir() {
        unsetenv("OSTREL_PORTS_DIR");
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    PortsDir(const PortsDir&) = delete;
    PortsDir& operator=(const PortsDir&) = delete;

    // COMn becomes a symlink to target.
    void Map(int n, const std::string& target) const {
        const std::string entry = dir + "/COM" + std::to_string(n);
        unlink(entry.c_str());
        if (symlink(target.c_str(), entry.c_str()) != 0) throw std::runtime_error("symlink");
    }

    std::string dir;
};

// The process's descriptors of one kind: O_PATH ones (which open no device: the comm layer
// keeps one for each name it looked at, so that an open reaches what its look saw), the
// inotify instance it watches the folders of its looks with, or every other.
enum class Descriptors { Open, Path, Watch };
inline int DescriptorCount(Descriptors kind) {
    int n = 0;
    for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        std::ifstream info("/proc/self/fdinfo/" + e.path().filename().string());
        unsigned long flags = 0;
        for (std::string line; std::getline(info, line);)
            if (line.rfind("flags:", 0) == 0) flags = std::stoul(line.substr(6), nullptr, 8);
        const Descriptors is = target == "anon_inode:inotify" ? Descriptors::Watch
                               : (flags & O_PATH)             ? Descriptors::Path
                                                              : Descriptors::Open;
        if (is == kind) n++;
    }
    return n;
}

// Descriptors open on something: a press must leave none behind.
inline int OpenDescriptorCount() { return DescriptorCount(Descriptors::Open); }

// The default frame, byte for byte.
inline const Bytes kDefaultFrame = {0xC0, 0x00, 0xA8, 0x8A, 0xA6, 0xA8, 0x40, 0x40, 0x60, 0x9C, 0x60, 0x9C,
                                    0x8A, 0x40, 0x40, 0x61, 0x03, 0xF0, 0x54, 0x68, 0x69, 0x73, 0x20, 0x69,
                                    0x73, 0x20, 0x61, 0x20, 0x74, 0x65, 0x73, 0x74, 0x2E, 0xC0};
