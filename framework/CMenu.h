// SPDX-License-Identifier: GPL-3.0-or-later
// A menu, here the system menu of a window.
#pragma once

#include "Win32.h"

class CMenu {
public:
    HMENU m_hMenu = nullptr;

    // The one CMenu that stands for hMenu; it lives as long as the program does.
    static CMenu* FromHandle(HMENU hMenu);

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr) {
        return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
    }
};
