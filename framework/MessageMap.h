// SPDX-License-Identifier: GPL-3.0-or-later
// Message maps: a static table per class, chained to its base class's table and
// searched derived-first. Each entry calls its handler on the object it was found for.
#pragma once

#include "Win32.h"

class CCmdTarget;

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // WM_COMMAND and WM_NOTIFY entries also match a notification code and a
                    // control id (for WM_NOTIFY, id 0 matches any control)
    UINT nCode;
    UINT nID;
    LRESULT (*pfnCall)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;  // ends with an entry whose pfnCall is null
};

#define DECLARE_MESSAGE_MAP()                        \
protected:                                           \
    static const AFX_MSGMAP* GetThisMessageMap();    \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                             \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }      \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                                      \
        using ThisClass [[maybe_unused]] = theClass;                                                      \
        using TheBaseClass = baseClass;                                                    \
        static const AFX_MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                 \
    {0, 0, 0, nullptr}};                                                  \
        static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
        return &map;                                                      \
    }

#define AFX_HANDLER(body) [](CCmdTarget* p, [[maybe_unused]] WPARAM wParam, [[maybe_unused]] LPARAM lParam) -> LRESULT { \
    [[maybe_unused]] auto* pThis = static_cast<ThisClass*>(p);                                                         \
    body                                                                                                              \
}

#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, (id), AFX_HANDLER(pThis->memberFxn(); return 0;)},
#define ON_BN_CLICKED(id, memberFxn) {WM_COMMAND, BN_CLICKED, (id), AFX_HANDLER(pThis->memberFxn(); return 0;)},
// WM_NOTIFY with notification code `code` from control `id` (0: from any): the handler
// answers TRUE when it handled it, and sets *pResult.
#define ON_NOTIFY_EX(code, id, memberFxn)                                                           \
    {WM_NOTIFY, (code), (id), AFX_HANDLER(LRESULT result = 0;                                      \
                                          pThis->memberFxn(static_cast<UINT>(wParam),             \
                                                           reinterpret_cast<NMHDR*>(lParam), &result); \
                                          return result;)},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, AFX_HANDLER(pThis->OnPaint(); return 0;)},
#define ON_WM_QUERYDRAGICON() \
    {WM_QUERYDRAGICON, 0, 0, AFX_HANDLER(return reinterpret_cast<LRESULT>(pThis->OnQueryDragIcon());)},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, AFX_HANDLER(pThis->OnTimer(static_cast<UINT_PTR>(wParam)); return 0;)},
#define ON_WM_SYSCOMMAND() \
    {WM_SYSCOMMAND, 0, 0, AFX_HANDLER(pThis->OnSysCommand(static_cast<UINT>(wParam), lParam); return 0;)},
