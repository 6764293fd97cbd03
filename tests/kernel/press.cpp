// SPDX-License-Identifier: GPL-3.0-or-later
// One Transmit press inside the virtual machine, through the program's own transmit
// path and comm layer:  press [--rtmin-blocked] PORT-INDEX CALLSIGN BAUD-INDEX
// Prints how long the press took, as the window would have waited for it. With
// --rtmin-blocked the press runs in a process started with SIGRTMIN blocked, as a
// signal mask is inherited across exec from whoever starts the program.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "TransmitSequence.h"

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--rtmin-blocked") == 0) {
        sigset_t rt;
        sigemptyset(&rt);
        sigaddset(&rt, SIGRTMIN);
        sigprocmask(SIG_BLOCK, &rt, nullptr);
        execv("/proc/self/exe", (argv[1] = argv[0], argv + 1));
        std::perror("press: exec");
        return 1;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: press [--rtmin-blocked] PORT-INDEX CALLSIGN BAUD-INDEX\n");
        return 2;
    }
    CString callsign = argv[2];
    const auto start = std::chrono::steady_clock::now();
    TransmitTestFrame(std::atoi(argv[1]), callsign, std::atoi(argv[3]));
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("press took %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    return 0;
}
