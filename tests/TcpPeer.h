// SPDX-License-Identifier: GPL-3.0-or-later
// A KISS TNC's TCP port on the loopback address, behaving well or badly.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Bounds.h"

// The calling thread on one CPU alone, for as long as this lives: with a Floods peer's
// CPU, every press of the thread has that peer running ahead of it.
class OneCpu {
public:
    explicit OneCpu(int cpu) {
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCpu() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;

private:
    cpu_set_t m_saved{};
};

class TcpPeer {
public:
    enum Kind {
        Reads,         // takes each connection and reads it to its end
        NeverReads,    // takes each connection and never reads from it
        ClosesAtOnce,  // takes each connection and closes it at once
        NeverAccepts,  // its queue of connections is full: a connect waits without end
        Resets,        // takes each connection and resets it at once
        Floods,        // takes each connection, reads it, and sends to it without pause until
                       // the connection fails (for at most kFloodFor: a press that reads
                       // without end still ends, long after its bound)
    };
    static constexpr int kFloodFor = 25;  // seconds

    // On the loopback address of IPv6 or IPv4, at port `at` (0: any free one).
    explicit TcpPeer(Kind kind, bool ipv6 = false, int at = 0) : m_kind(kind) {
        m_listen = socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage addr{};
        socklen_t len;
        if (ipv6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            a->sin6_port = htons(static_cast<std::uint16_t>(at));
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&addr);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a->sin_port = htons(static_cast<std::uint16_t>(at));
            len = sizeof *a;
        }
        if (m_listen < 0 || bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(m_listen, kind == NeverAccepts ? 0 : 4096) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("loopback listen");
        port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
        if (kind == NeverAccepts) {
            // One connection fills a queue of length 0; later ones wait for an accept that never comes.
            for (int i = 0; i < 2; i++) {
                const int fd = socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
                connect(fd, reinterpret_cast<sockaddr*>(&addr), len);
                m_held.push_back(fd);
            }
            usleep(100 * 1000);
        } else {
            cpu = std::max(sched_getcpu(), 0);
            m_thread = std::thread([this] {
                if (m_kind == Floods) {
                    cpu_set_t one;
                    CPU_ZERO(&one);
                    CPU_SET(cpu, &one);
                    const sched_param first{1};
                    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                    pthread_setschedparam(pthread_self(), SCHED_FIFO, &first);
                }
                Serve();
            });
        }
    }
    ~TcpPeer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (int fd : m_held) close(fd);
        close(m_listen);
    }
    TcpPeer(const TcpPeer&) = delete;
    TcpPeer& operator=(const TcpPeer&) = delete;

    // What each finished connection carried, in order (Reads); or, for NeverReads, what
    // lies unread in each connection now.
    std::vector<std::vector<std::uint8_t>> Received() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_kind == NeverReads) {
            std::vector<std::vector<std::uint8_t>> queued;
            for (int fd : m_held) {
                std::uint8_t buf[4096];
                const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT | MSG_PEEK);
                queued.emplace_back(buf, buf + (n > 0 ? n : 0));
            }
            return queued;
        }
        return m_received;
    }
    // Waits up to waitMs (longer on a slow run) for `count` finished connections.
    std::vector<std::vector<std::uint8_t>> WaitReceived(std::size_t count, int waitMs = 10000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs(waitMs));
        while (Received().size() < count && std::chrono::steady_clock::now() < until) usleep(10 * 1000);
        return Received();
    }

    int port = 0;
    int cpu = 0;  // Floods: the CPU its thread runs on

private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            if (m_kind == ClosesAtOnce) {
                close(fd);
            } else if (m_kind == Resets) {
                const linger abort{1, 0};  // a close that drops the connection: RST
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                close(fd);
            } else if (m_kind == Floods) {
                Flood(fd);
            } else if (m_kind == NeverReads) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_held.push_back(fd);
            } else {
                const timeval limit{3, 0};  // a connection left open ends the read
                setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
                std::vector<std::uint8_t> got;
                std::uint8_t buf[4096];
                ssize_t n;
                while ((n = read(fd, buf, sizeof buf)) > 0) got.insert(got.end(), buf, buf + n);
                close(fd);
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_received.push_back(std::move(got));
            }
        }
    }

    // What a TNC on a busy channel does at its worst: frames to the client without a pause,
    // while it reads the client's. What the client sent counts once it has ended its side.
    // Across a real link the TNC's data is under way while the client waits for the
    // acknowledgement; on the loopback interface a client is through before a peer's
    // thread has woken. So this thread runs at real-time priority on one CPU (`cpu`), where
    // the client presses too (OneCpu): whenever it can send, it runs at once, ahead of the
    // client, and refills every gap the client's reads leave. Where that priority is not
    // to be had (not root), it floods all the same, only later.
    void Flood(int fd) {
        std::vector<std::uint8_t> out(65536, 0xC0), got;
        std::uint8_t buf[4096];
        bool ended = false;
        const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(kFloodFor);
        while (!m_stop && std::chrono::steady_clock::now() < stop) {
            pollfd p{fd, static_cast<short>(ended ? POLLOUT : POLLIN | POLLOUT), 0};
            if (poll(&p, 1, 20) <= 0) continue;
            if (ended && (p.revents & (POLLHUP | POLLERR))) break;  // the connection is over
            if (!ended && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) got.insert(got.end(), buf, buf + n);
                if (n == 0) {
                    ended = true;
                    const std::lock_guard<std::mutex> lock(m_mutex);
                    m_received.push_back(got);
                }
                if (n < 0 && errno != EAGAIN) break;
            }
            if ((p.revents & POLLOUT) && send(fd, out.data(), out.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN)
                break;  // the client reset the connection
        }
        close(fd);
    }

    Kind m_kind;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<int> m_held;
    std::vector<std::vector<std::uint8_t>> m_received;
};
