// SPDX-License-Identifier: GPL-3.0-or-later
// Icons of the program's resources: LoadIconA, and the icons as Qt sees them.
#include "Icons.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <map>
#include <memory>

struct HICON__ {
    QIcon icon;
    int images = 0;
};

namespace {

// Icons are shared and live as long as the desktop session does; one per icon resource.
std::map<HRSRC, std::unique_ptr<HICON__>>& LoadedIcons() {
    static std::map<HRSRC, std::unique_ptr<HICON__>> icons;
    return icons;
}

}  // namespace

HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    HRSRC res = FindResourceA(hInstance, lpIconName, RT_GROUP_ICON);
    if (!res || !QCoreApplication::instance()) return nullptr;
    auto& icons = LoadedIcons();
    std::unique_ptr<HICON__>& icon = icons[res];
    if (icon) return icon.get();
    if (icons.size() == 1) qAddPostRoutine([] { LoadedIcons().clear(); });
    icon = std::make_unique<HICON__>();
    QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(LockResource(LoadResource(hInstance, res))),
                                                 static_cast<qsizetype>(SizeofResource(hInstance, res)));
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
