// SPDX-License-Identifier: GPL-3.0-or-later
#include "CMenu.h"

#include <map>

CMenu* CMenu::FromHandle(HMENU hMenu) {
    if (!hMenu) return nullptr;
    static std::map<HMENU, CMenu> menus;
    CMenu& menu = menus[hMenu];
    menu.m_hMenu = hMenu;
    return &menu;
}
