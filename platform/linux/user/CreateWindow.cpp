// SPDX-License-Identifier: GPL-3.0-or-later
#include "CreateWindow.h"

#include <cstring>
#include <memory>
#include <vector>

#include "ToolTip.h"
#include "Window.h"

namespace {

std::vector<std::unique_ptr<HWND__>> g_popups;  // in creation order

// The classes CreateWindowExA knows, by name.
struct WindowClass {
    LPCSTR name;
    WNDPROC proc;
};
const WindowClass kClasses[] = {{TOOLTIPS_CLASS, &ToolTipWndProc}};

}  // namespace

void DestroyOwned(HWND hOwner) {
    for (std::size_t i = g_popups.size(); i-- > 0;)
        if (i < g_popups.size() && g_popups[i]->owner == hOwner) DestroyWindow(g_popups[i].get());
}

HWND CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR, DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                     HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
    const WindowClass* cls = nullptr;
    for (const WindowClass& c : kClasses)
        if (lpClassName && std::strcmp(c.name, lpClassName) == 0) cls = &c;
    if (!cls) return nullptr;
    auto w = std::make_unique<HWND__>();
    w->style = dwStyle;
    w->wndProc = cls->proc;
    w->owner = hWndParent;
    HWND h = w.get();
    g_popups.push_back(std::move(w));
    CREATESTRUCTA cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
                     nullptr, lpClassName, 0};
    if (SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    return h;
}

BOOL DestroyWindow(HWND hWnd) {
    for (auto it = g_popups.begin(); it != g_popups.end(); ++it) {
        if (it->get() != hWnd) continue;
        SendMessageA(hWnd, WM_DESTROY, 0, 0);
        g_popups.erase(it);
        return TRUE;
    }
    return FALSE;
}
