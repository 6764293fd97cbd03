// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop session: the toolkit (QApplication), started when the program first needs a
// window, and taken apart at the end.
#include "DesktopSession.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Accessibility.h"
#include "NoWindow.h"
#include "Win32.h"

namespace {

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

}  // namespace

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

int EndDesktopSession(int status) {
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
