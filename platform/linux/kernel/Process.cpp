// SPDX-License-Identifier: GPL-3.0-or-later
// The process's standard streams, as Win32 names them.
#include "Handles.h"

namespace {

// Descriptors 1 and 2, which process start keeps open; closing the handle leaves them open.
struct StandardStream : HandleObject {
    BOOL Close() override { return TRUE; }
};
StandardStream g_output, g_error;

}  // namespace

HANDLE GetStdHandle(DWORD nStdHandle) {
    if (nStdHandle == STD_OUTPUT_HANDLE) return static_cast<HandleObject*>(&g_output);
    if (nStdHandle == STD_ERROR_HANDLE) return static_cast<HandleObject*>(&g_error);
    return nullptr;
}

BOOL AttachConsole(DWORD) { return FALSE; }

// Set by process start; a process that never set them has no arguments.
int __argc = 0;
char** __argv = nullptr;
