// The process's standard streams, as Win32 names them.
#include <unistd.h>

#include "Win32.h"

HANDLE GetStdHandle(DWORD nStdHandle) {
    // Standing for descriptors 1 and 2, which process start keeps open.
    if (nStdHandle == STD_OUTPUT_HANDLE) return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(STDOUT_FILENO) + 0x10);
    if (nStdHandle == STD_ERROR_HANDLE) return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(STDERR_FILENO) + 0x10);
    return nullptr;
}

BOOL AttachConsole(DWORD) { return FALSE; }

// Set by process start; a process that never set them has no arguments.
int __argc = 0;
char** __argv = nullptr;
