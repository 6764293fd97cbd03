// SPDX-License-Identifier: GPL-3.0-or-later
// DOS device names to Linux devices (Ports.h): QueryDosDeviceA and what is there now.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <string>

#include "Ports.h"
#include "OstrelExt.h"

namespace {

void CopyOut(const std::string& s, char* out, std::size_t size) {
    const std::size_t n = std::min(s.size(), size - 1);
    s.copy(out, n);
    out[n] = '\0';
}

}  // namespace

DWORD QueryDosDeviceA(LPCSTR lpDeviceName, LPSTR lpTargetPath, DWORD ucchMax) {
    // Looked up on the name's own thread: a port folder on a file system that stops
    // answering costs the caller the bound.
    PortLook look;
    if (!FindPortBy(lpDeviceName, kPortLookBound, &look)) return errno = ENOENT, 0;
    if (look.lookError) return errno = look.lookError, 0;
    const PortTarget& t = look.target;
    // A folder that cannot be read leaves the name's target unknown.
    if (t.folderError) return errno = ENOENT, 0;
    if (t.device.empty()) return errno = ENOENT, 0;  // a name only the port folder gives, with no entry
    // As on Windows, a list of strings ending with an empty one.
    if (!lpTargetPath || t.device.size() + 2 > ucchMax) return errno = ENAMETOOLONG, 0;
    std::memcpy(lpTargetPath, t.device.c_str(), t.device.size() + 1);
    lpTargetPath[t.device.size() + 1] = '\0';
    return static_cast<DWORD>(t.device.size() + 2);
}

BOOL GetDosDeviceStateA(LPCSTR lpDeviceName, DOSDEVICESTATEA* lpState, DWORD dwMilliseconds) {
    if (!lpState) return FALSE;
    *lpState = DOSDEVICESTATEA{};
    PortLook look;
    if (!LookAtPort(lpDeviceName, std::chrono::milliseconds(dwMilliseconds), &look)) return FALSE;  // no such name
    lpState->bAnswered = look.lookError == 0;
    lpState->bMapped = look.target.fromFolder;
    CopyOut(look.target.device, lpState->szTarget, sizeof lpState->szTarget);
    CopyOut(look.status.name, lpState->szName, sizeof lpState->szName);
    CopyOut(look.lookError && look.lookError != ETIMEDOUT
                ? std::string("cannot be looked at now (") + std::strerror(look.lookError) + ")"
                : StateText(look.status),
            lpState->szState, sizeof lpState->szState);
    return TRUE;
}

DWORD GetPortFolderA(LPSTR lpBuffer, DWORD nSize) {
    const std::string folder = PortDirectory();
    if (!lpBuffer || folder.size() + 1 > nSize) return static_cast<DWORD>(folder.size() + 1);
    CopyOut(folder, lpBuffer, nSize);
    return static_cast<DWORD>(folder.size());
}
