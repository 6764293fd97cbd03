// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <cstdio>
#include <cstring>

#include "PortSlots.h"

namespace {

constexpr const char* kUsage = "usage: ostrel [--ports | --help | --version]";

int Help() {
    std::printf("%s\n"
                "Sends one KISS test frame to a TNC on a COM slot: type the callsign, pick the slot\n"
                "and the rate, press Transmit.\n\n"
                "  --ports    list the eight COM slots: where each leads and what is there now\n"
                "  --help     show this help\n"
                "  --version  show the version\n\n"
                "%s",
                kUsage, SLOT_SETTING_HELP);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Version() {
    std::printf("ostrel %s\n", OSTREL_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// A program of the Windows subsystem starts without standard streams: started from a
// console, it writes to that console. A process that has them keeps them.
void UseParentConsole() {
    if (!GetStdHandle(STD_OUTPUT_HANDLE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
}

}  // namespace

BOOL RunCommandLine(int argc, char** argv, int* pnExitCode) {
    if (argc <= 1) return FALSE;
    UseParentConsole();
    // "/?" is how a Windows user asks a program for help: it is --help.
    const char* option = std::strcmp(argv[1], "/?") == 0 ? "--help" : argv[1];
    if (argc > 2 || (std::strcmp(option, "--ports") && std::strcmp(option, "--help") && std::strcmp(option, "--version"))) {
        std::fprintf(stderr, "%s\n", kUsage);
        *pnExitCode = 2;
    } else if (std::strcmp(option, "--ports") == 0) {
        *pnExitCode = ListSlots();
    } else if (std::strcmp(option, "--help") == 0) {
        *pnExitCode = Help();
    } else {
        *pnExitCode = Version();
    }
    return TRUE;
}
