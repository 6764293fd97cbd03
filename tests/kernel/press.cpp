// One Transmit press inside the virtual machine, through the program's own transmit
// path and comm layer:  press PORT-INDEX CALLSIGN BAUD-INDEX
// Prints how long the press took, as the window would have waited for it.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "TransmitSequence.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: press PORT-INDEX CALLSIGN BAUD-INDEX\n");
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
