// SPDX-License-Identifier: GPL-3.0-or-later
// Menus: the window's system menu as data, and a menu shown as a Qt popup.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Win32.h"

class QPoint;
class QWidget;

struct HMENU__ {
    struct Item {
        UINT flags;
        UINT_PTR id;
        std::string text;
    };
    std::vector<Item> items;
};

// Pops menu up at `at` (global) over owner, once the key or click that asked for it is done
// with. Opened by a key, it shows its first item highlighted. A choice calls chosen with its id.
void PopupMenu(HMENU menu, QWidget* owner, QPoint at, bool byKey, std::function<void(UINT_PTR)> chosen);
