// SPDX-License-Identifier: GPL-3.0-or-later
#include "Menu.h"

#include <QMenu>
#include <QTimer>

#include <memory>

#include "Codepage.h"
#include "Window.h"

void PopupMenu(HMENU menu, QWidget* owner, QPoint at, bool byKey, std::function<void(UINT_PTR)> chosen) {
    QTimer::singleShot(0, owner, [menu, owner, at, byKey, chosen = std::move(chosen)] {
        auto* popup = new QMenu(owner);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        for (const auto& item : menu->items) {
            if (item.flags & MF_SEPARATOR) {
                popup->addSeparator();
                continue;
            }
            const UINT_PTR id = item.id;
            // What follows a tab is the item's shortcut: shown as such, and not part of its name.
            const QString text = FromAnsi(item.text.c_str());
            QAction* action = popup->addAction(text.section('\t', 0, 0));
            if (text.contains('\t')) action->setShortcut(QKeySequence(text.section('\t', 1)));
            QObject::connect(action, &QAction::triggered, owner, [chosen, id] { chosen(id); });
        }
        popup->popup(at);
        if (byKey && !popup->actions().isEmpty()) popup->setActiveAction(popup->actions().first());
    });
}

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
    if (!hWnd || !hWnd->IsDialog() || !(hWnd->style & WS_SYSMENU)) return nullptr;
    if (!hWnd->systemMenu || bRevert) {
        // The standard entries for a dialog frame without minimise and maximise boxes.
        hWnd->systemMenu = std::make_shared<HMENU__>();
        hWnd->systemMenu->items = {{MF_STRING, SC_MOVE, "&Move"}, {MF_SEPARATOR, 0, ""}, {MF_STRING, SC_CLOSE, "&Close\tAlt+F4"}};
    }
    return bRevert ? nullptr : hWnd->systemMenu.get();
}

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    if (!hMenu) return FALSE;
    hMenu->items.push_back({uFlags, uIDNewItem, (uFlags & MF_SEPARATOR) || !lpNewItem ? "" : lpNewItem});
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu) { return hMenu ? static_cast<int>(hMenu->items.size()) : -1; }
