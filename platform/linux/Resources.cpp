// Looking up the program's resources, and loading its strings and icons.
#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <map>
#include <memory>

#include "Icons.h"
#include "Win32.h"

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

}  // namespace

HINSTANCE GetModuleHandleA(LPCSTR) {
    static HINSTANCE__ module;
    return &module;
}

HRSRC FindResourceA(HINSTANCE, LPCSTR lpName, UINT type) {
    if (!lpName || !IS_INTRESOURCE(lpName)) return nullptr;
    const auto id = static_cast<UINT>(reinterpret_cast<std::uintptr_t>(lpName));
    for (int i = 0; i < g_nResources; i++)
        if (g_Resources[i].type == type && g_Resources[i].id == id) return &g_Resources[i];
    return nullptr;
}

LPCVOID LockResource(HRSRC hResInfo) { return hResInfo ? hResInfo->data : nullptr; }

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    HRSRC res = FindResourceA(hInstance, MAKEINTRESOURCE(uID), RT_STRING);
    const char* s = res ? static_cast<const char*>(res->data) : nullptr;
    const int n = s ? static_cast<int>(res->size) : 0;
    if (!lpBuffer) return 0;
    if (cchBufferMax == 0) {
        *reinterpret_cast<LPCSTR*>(lpBuffer) = s;
        return n;
    }
    const int copied = std::min(n, cchBufferMax - 1);
    for (int i = 0; i < copied; i++) lpBuffer[i] = s[i];
    lpBuffer[copied] = '\0';
    return copied;
}

HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    HRSRC res = FindResourceA(hInstance, lpIconName, RT_GROUP_ICON);
    if (!res || !QCoreApplication::instance()) return nullptr;
    auto& icons = LoadedIcons();
    std::unique_ptr<HICON__>& icon = icons[res->id];
    if (icon) return icon.get();
    if (icons.size() == 1) qAddPostRoutine([] { LoadedIcons().clear(); });
    icon = std::make_unique<HICON__>();
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(res->data), static_cast<qsizetype>(res->size));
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
