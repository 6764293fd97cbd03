// SPDX-License-Identifier: GPL-3.0-or-later
// Process start: standard streams, the command line handed to the program's WinMain, and the
// desktop session (DesktopSession.cpp), started when the program first needs a window.
#include <QString>

#include <cstddef>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "Codepage.h"
#include "Desktop.h"
#include "DesktopSession.h"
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
    return EndDesktopSession(status);
}
