// SPDX-License-Identifier: GPL-3.0-or-later
// Why no window can open, told before the toolkit tries: the toolkit's own connect to an X
// display whose queue of connections is full waits for good, and where it cannot connect
// its words ("could not connect to display :7") do not say why. A failure this check does
// not foresee is the toolkit's to report, from its own message (DesktopSession.cpp).
#include "NoWindow.h"

#include <QLibraryInfo>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// "" when a Unix socket at path takes a connection, else why not.
std::string ConnectUnix(const std::string& path, bool abstract) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() + 1 >= sizeof addr.sun_path) return "name too long";
    std::memcpy(addr.sun_path + (abstract ? 1 : 0), path.data(), path.size());
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
    // Without blocking: a server whose listen queue is full would hold a blocking connect
    // for good. A Unix socket answers such a connect with EAGAIN at once; it is tried
    // again until the bound.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::strerror(errno);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int err;
    while ((err = connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0 ? 0 : errno) == EAGAIN &&
           std::chrono::steady_clock::now() < deadline)
        usleep(10000);
    if (err == EINPROGRESS) {  // not a Unix socket's way, but waited for as on any socket
        pollfd p{fd, POLLOUT, 0};
        socklen_t size = sizeof err;
        if (poll(&p, 1, 2000) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = ETIMEDOUT;
    }
    close(fd);
    if (err == EAGAIN) return "it does not answer: its queue of connections is full";
    return err ? std::strerror(err) : "";
}

// Why no X11 window can open; "" when one may.
std::string WhyNoX11() {
    const std::string display = Env("DISPLAY");
    if (display.empty()) return "DISPLAY is not set";
    const std::size_t colon = display.rfind(':');
    const std::string host = colon == std::string::npos ? "" : display.substr(0, colon);
    if (colon == std::string::npos) return "DISPLAY " + display + " is not a display name";
    if (!host.empty() && host != "unix") return "";  // a display over the network: the toolkit's to try
    const std::string socket = "/tmp/.X11-unix/X" + display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (ConnectUnix(socket, true).empty()) return "";
    const std::string why = ConnectUnix(socket, false);
    return why.empty() ? "" : "cannot connect to the X display " + display + " (" + why + ")";
}

// Why no Wayland window can open; "" when one may.
std::string WhyNoWayland() {
    const std::string name = Env("WAYLAND_DISPLAY").empty() ? "wayland-0" : Env("WAYLAND_DISPLAY");
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    if (name.front() != '/' && runtime.empty()) return "XDG_RUNTIME_DIR is not set, so no Wayland display can be found";
    const std::string why = ConnectUnix(name.front() == '/' ? name : runtime + "/" + name, false);
    if (!why.empty()) return "cannot connect to the Wayland display " + name + " (" + why + ")";
    std::vector<std::string> dirs = {QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()};
    for (std::string rest = Env("QT_PLUGIN_PATH"); !rest.empty();) {
        const std::size_t sep = rest.find(':');
        dirs.push_back(rest.substr(0, sep));
        rest = sep == std::string::npos ? "" : rest.substr(sep + 1);
    }
    struct stat st;
    for (const std::string& dir : dirs)
        if (stat((dir + "/platforms/libqwayland-generic.so").c_str(), &st) == 0) return "";
    return "Qt's Wayland platform plugin is not installed (Debian package qt6-wayland)";
}

}  // namespace

// Why no window can open, by the choice the toolkit makes: the platform QT_QPA_PLATFORM
// names, else Wayland in a Wayland session, then X11. "" when a window may open.
std::string WhyNoWindow() {
    const std::string platform = Env("QT_QPA_PLATFORM");
    const bool x11 = platform.empty() || platform.find("xcb") != std::string::npos;
    const bool wayland = platform.find("wayland") != std::string::npos ||
                         (platform.empty() && Env("XDG_SESSION_TYPE") == "wayland");
    if (!x11 && !wayland) return "";  // offscreen, vnc and the like need no display
    if (Env("DISPLAY").empty() && Env("WAYLAND_DISPLAY").empty()) return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    std::string why;
    for (const auto& [tried, reason] : {std::pair{wayland, wayland ? WhyNoWayland() : ""}, std::pair{x11, x11 ? WhyNoX11() : ""}}) {
        if (!tried) continue;
        if (reason.empty()) return "";
        why += (why.empty() ? "" : "; ") + reason;
    }
    return why;
}
