// SPDX-License-Identifier: GPL-3.0-or-later
// A monitor's KISS TCP port on the loopback address: it takes every connection and passes
// up what the test gives it, to every connection it holds; or refuses, or floods.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Pty.h"

class MonitorPeer {
public:
    // flood: bytes sent over and over to each connection from its start, until the peer ends.
    explicit MonitorPeer(Bytes flood = {}) : m_flood(std::move(flood)) {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(m_listen, reinterpret_cast<sockaddr*>(&a), len);
        listen(m_listen, 64);
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        m_accepter = std::thread([this] { Accept(); });
    }
    ~MonitorPeer() {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        m_accepter.join();
        for (auto& t : m_flooders) t.join();
        for (int fd : m_conns) close(fd);
        close(m_listen);
    }
    MonitorPeer(const MonitorPeer&) = delete;
    MonitorPeer& operator=(const MonitorPeer&) = delete;

    // Passes bytes up once to every connection: those it holds now, and each it takes later
    // (a session that connects after the frame went out still gets them).
    void Send(const Bytes& bytes) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_sent = bytes;
        for (int fd : m_conns) (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    int port = 0;

private:
    void Accept() {
        for (;;) {
            const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0 || m_stop) {
                if (fd >= 0) close(fd);
                return;
            }
            std::lock_guard<std::mutex> hold(m_lock);
            m_conns.push_back(fd);
            if (!m_sent.empty()) (void)!send(fd, m_sent.data(), m_sent.size(), MSG_NOSIGNAL);
            if (!m_flood.empty())
                m_flooders.emplace_back([this, fd] {
                    while (!m_stop && send(fd, m_flood.data(), m_flood.size(), MSG_NOSIGNAL) > 0) {
                    }
                });
        }
    }

    Bytes m_flood;
    Bytes m_sent;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<int> m_conns;
    std::vector<std::thread> m_flooders;
    std::thread m_accepter;
};
