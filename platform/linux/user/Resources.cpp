// SPDX-License-Identifier: GPL-3.0-or-later
// Looking up the program's resources, and loading its strings and icons.
#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <algorithm>
#include <map>
#include <memory>

#include "Icons.h"
#include "OstrelExt.h"

#include <unistd.h>

struct HICON__ {
    QIcon icon;
    int images = 0;
};

struct HINSTANCE__ {};

namespace {

// Icons are shared and live as long as the desktop session does.
std::map<UINT, std::unique_ptr<HICON__>>& LoadedIcons() {
    static std::map<UINT, std::unique_ptr<HICON__>> icons;
    return icons;
}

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

HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    HRSRC res = FindResourceA(hInstance, lpIconName, RT_GROUP_ICON);
    if (!res || !QCoreApplication::instance()) return nullptr;
    auto& icons = LoadedIcons();
    std::unique_ptr<HICON__>& icon = icons[Of(res)->id];
    if (icon) return icon.get();
    if (icons.size() == 1) qAddPostRoutine([] { LoadedIcons().clear(); });
    icon = std::make_unique<HICON__>();
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(Of(res)->data), static_cast<qsizetype>(Of(res)->size));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ico");
    for (int i = 0, n = reader.imageCount(); i < n; i++) {
        QImage image;
        if (!reader.jumpToImage(i) || !reader.read(&image)) continue;
        icon->icon.addPixmap(QPixmap::fromImage(image));
        icon->images++;
    }
    return icon.get();
}

const QIcon& IconOf(HICON hIcon) { return hIcon->icon; }

QPixmap IconPixmap(HICON hIcon, int size) { return hIcon->icon.pixmap(size, size); }

int IconImageCount(HICON hIcon) { return hIcon ? hIcon->images : 0; }
