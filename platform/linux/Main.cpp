// SPDX-License-Identifier: GPL-3.0-or-later
// Process start: standard streams, the command line handed to the program's WinMain, and the
// desktop session, started when the program first needs a window.
#include <QApplication>
#include <QLibraryInfo>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "Accessibility.h"
#include "Codepage.h"
#include "Desktop.h"
#include "Win32.h"

namespace {

// Descriptors 0 to 2 that are closed are opened onto /dev/null, so that no file the
// program opens later (the display connection, a port) takes their place.
void OpenStandardStreams() {
    int fd;
    while ((fd = open("/dev/null", O_RDWR)) >= 0 && fd <= 2) {
    }
    if (fd > 2) close(fd);
}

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

// While the toolkit starts, its messages are held back: if it cannot start, one line says
// why instead of its advice and abort; if it can, they are passed on as they came.
QtMessageHandler g_toolkitHandler = nullptr;
std::vector<std::pair<QtMsgType, std::string>> g_heldMessages;

void HoldStartMessage(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    const std::string text = msg.toStdString();
    if (type == QtFatalMsg) {
        std::string reason = text.substr(0, text.find('\n'));
        for (const auto& held : g_heldMessages)
            if (held.first == QtWarningMsg) reason = held.second;
        std::fprintf(stderr, "ostrel: cannot open a window: %s\n", reason.c_str());
        std::_Exit(1);
    }
    g_heldMessages.emplace_back(type, text);
}

void PassHeldMessages() {
    qInstallMessageHandler(g_toolkitHandler);
    for (const auto& [type, text] : g_heldMessages) {
        const QMessageLogger log;
        if (type == QtDebugMsg) log.debug("%s", text.c_str());
        else if (type == QtInfoMsg) log.info("%s", text.c_str());
        else log.warning("%s", text.c_str());
    }
    g_heldMessages.clear();
}

int g_qtArgc = 1;
std::unique_ptr<QApplication> g_app;

// The desktop session, started when the program first needs a window: none can open is
// one line and status 1.
void OpenDesktopSession() {
    if (const std::string why = WhyNoWindow(); !why.empty()) {
        std::fprintf(stderr, "ostrel: cannot open a window: %s\n", why.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    // Qt sees only the program's name.
    g_toolkitHandler = qInstallMessageHandler(HoldStartMessage);
    g_app = std::make_unique<QApplication>(g_qtArgc, __argv);
    PassHeldMessages();
    // Modal dialogs run their own loops and end the program by returning.
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName(QCoreApplication::applicationName());
    InstallAccessibility();
}

}  // namespace

int main(int argc, char** argv) {
    OpenStandardStreams();
    // A standard error nobody reads any more costs a lost line, never the program.
    std::signal(SIGPIPE, SIG_IGN);

    // The program gets its command line as a Windows program does, in its code page
    // (Windows-1252, as text from a control: a character it lacks is "?"); it reads it itself.
    static std::vector<std::string> ansi;
    static std::vector<char*> ansiArgv;
    for (int i = 0; i < argc; i++) ansi.push_back(i == 0 ? argv[0] : ToAnsi(QString::fromLocal8Bit(argv[i])));
    for (std::string& a : ansi) ansiArgv.push_back(a.data());
    ansiArgv.push_back(nullptr);
    __argc = argc;
    __argv = ansiArgv.data();
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (i > 1) commandLine += ' ';
        commandLine += ansi[static_cast<std::size_t>(i)];
    }
    SetDesktopStarter(&OpenDesktopSession);
    const int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), 1);
    // On Wayland the process ends without taking the desktop session apart, and the kernel
    // closes its connection: Qt's Wayland teardown can wait for good on its own event
    // thread (~QWaylandDisplay joining a thread stuck reading the display), which left a
    // program with no window that never ended. On X11 the toolkit is taken apart as usual,
    // which hands what Ostrel put on the clipboard to the clipboard manager.
    if (g_app && QGuiApplication::platformName().startsWith("wayland")) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    g_app.reset();
    return status;
}
