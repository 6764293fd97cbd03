// SPDX-License-Identifier: GPL-3.0-or-later
// Ostrel.com, the console companion of Ostrel.exe (Windows only). A program of the console
// subsystem: cmd, finding Ostrel.com before Ostrel.exe when a user types `ostrel`, waits
// for it, so that --ports, --help, --version, --transmit and /? print before the next
// prompt and leave their exit status in %ERRORLEVEL%. With no option it starts the window,
// Ostrel.exe beside it, and returns at once.
#include <cstdio>
#include <cstring>
#include <string>

#include "CommandLine.h"

int main(int argc, char** argv) {
    int code = 0;
    if (RunCommandLine(argc, argv, &code)) return code;
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string exe(self, n < sizeof self ? n : 0);
    const std::size_t dot = exe.find_last_of('.');
    if (exe.empty() || dot == std::string::npos) return std::fprintf(stderr, "ostrel: cannot find Ostrel.exe\n"), 1;
    exe.replace(dot, std::string::npos, ".exe");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string commandLine = "\"" + exe + "\"";
    if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "ostrel: cannot start %s: error %lu\n", exe.c_str(), static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}
