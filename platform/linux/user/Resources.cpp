// SPDX-License-Identifier: GPL-3.0-or-later
// Looking up the program's resources, and loading its strings.
#include <algorithm>

#include "OstrelExt.h"

#include <unistd.h>

struct HINSTANCE__ {};

namespace {

const RESOURCE* Of(HRSRC h) { return reinterpret_cast<const RESOURCE*>(h); }

}  // namespace

HINSTANCE GetModuleHandleA(LPCSTR) {
    static HINSTANCE__ module;
    return &module;
}

HRSRC FindResourceA(HINSTANCE, LPCSTR lpName, LPCSTR lpType) {
    if (!lpName || !IS_INTRESOURCE(lpName)) return nullptr;
    for (int i = 0; i < g_nResources; i++)
        if (g_Resources[i].type == lpType && MAKEINTRESOURCE(g_Resources[i].id) == lpName)
            return reinterpret_cast<HRSRC>(const_cast<RESOURCE*>(&g_Resources[i]));
    return nullptr;
}

HGLOBAL LoadResource(HINSTANCE, HRSRC hResInfo) { return hResInfo ? Of(hResInfo)->data : nullptr; }

LPCVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HINSTANCE, HRSRC hResInfo) { return hResInfo ? Of(hResInfo)->size : 0; }

DWORD GetModuleFileNameA(HINSTANCE, LPSTR lpFilename, DWORD nSize) {
    if (!lpFilename || nSize == 0) return 0;
    const ssize_t n = readlink("/proc/self/exe", lpFilename, nSize - 1);
    const DWORD length = n > 0 ? static_cast<DWORD>(n) : 0;
    lpFilename[length] = '\0';
    return length;
}

// Copies string uID into the buffer, cut to fit; returns its length there.
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    HRSRC res = FindResourceA(hInstance, MAKEINTRESOURCE(uID), RT_STRING);
    if (!lpBuffer || cchBufferMax <= 0) return 0;
    const char* s = res ? static_cast<const char*>(Of(res)->data) : "";
    const int copied = std::min(res ? static_cast<int>(Of(res)->size) : 0, cchBufferMax - 1);
    std::copy_n(s, copied, lpBuffer);
    lpBuffer[copied] = '\0';
    return copied;
}
