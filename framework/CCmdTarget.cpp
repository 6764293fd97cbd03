// SPDX-License-Identifier: GPL-3.0-or-later
#include "CCmdTarget.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, WPARAM wParam, LPARAM lParam) const {
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfnCall; e++) {
            if (e->nMessage != message) continue;
            if (message == WM_COMMAND && (e->nCode != HIWORD(wParam) || e->nID != LOWORD(wParam))) continue;
            if (message == WM_NOTIFY &&
                (!lParam || e->nCode != reinterpret_cast<const NMHDR*>(lParam)->code ||
                 (e->nID != 0 && e->nID != reinterpret_cast<const NMHDR*>(lParam)->idFrom)))
                continue;
            return e;
        }
    }
    return nullptr;
}
