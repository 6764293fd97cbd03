// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded by the window system into the process whose menu the probe reads: on the
// probe's message it lists the items of the open menu and sends them back. And into a
// window's process to send it WM_DPICHANGED, whose suggested frame must be that process's.
#include <windows.h>

#include <cstdio>
#include <string>

extern "C" __declspec(dllexport) LRESULT CALLBACK ReadMenuHook(int code, WPARAM wp, LPARAM lp) {
    static const UINT kRead = RegisterWindowMessageA("OstrelProbeReadMenu");
    const auto* msg = reinterpret_cast<const MSG*>(lp);
    if (code == HC_ACTION && wp == PM_REMOVE && msg->message == kRead) {
        HWND reply = reinterpret_cast<HWND>(msg->wParam);
        HWND popup = reinterpret_cast<HWND>(msg->lParam);
        HMENU menu = reinterpret_cast<HMENU>(SendMessageA(popup, MN_GETHMENU, 0, 0));
        std::string out = std::string("system=") + (menu && menu == GetSystemMenu(msg->hwnd, FALSE) ? "1" : "0") + "\n";
        const int count = menu ? GetMenuItemCount(menu) : 0;
        for (int i = 0; i < count; i++) {
            char text[128] = "";
            MENUITEMINFOA item{};
            item.cbSize = sizeof item;
            item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
            item.dwTypeData = text;
            item.cch = sizeof text;
            GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &item);
            if (item.fType & MFT_SEPARATOR)
                out += "separator\n";
            else
                out += "item=" + std::to_string(item.wID) + ((item.fState & MFS_GRAYED) ? " grayed " : " ") + text + "\n";
        }
        COPYDATASTRUCT data{0, static_cast<DWORD>(out.size()), out.data()};
        SendMessageA(reply, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

namespace {

LONG FontHeight(HWND hwnd) {
    LOGFONTA font{};
    HFONT handle = reinterpret_cast<HFONT>(SendMessageA(hwnd, WM_GETFONT, 0, 0));
    return handle && GetObjectA(handle, sizeof font, &font) ? font.lfHeight : 0;
}

// The window's frame, then each child: id, its place in the client area, its font's height.
std::string Layout(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    char line[128];
    std::snprintf(line, sizeof line, "frame=%ld,%ld,%ld,%ld\n", r.left, r.top, r.right, r.bottom);
    std::string out = line;
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
        std::snprintf(line, sizeof line, "child=%d %ld,%ld,%ld,%ld %ld\n", GetDlgCtrlID(child), r.left, r.top, r.right,
                      r.bottom, FontHeight(child));
        out += line;
    }
    return out;
}

}  // namespace

// The order is the reply window's title: "DPI L,T,R,B V".
extern "C" __declspec(dllexport) LRESULT CALLBACK DpiChangedHook(int code, WPARAM wp, LPARAM lp) {
    static const UINT kChange = RegisterWindowMessageA("OstrelProbeDpiChanged");
    const auto* msg = reinterpret_cast<const MSG*>(lp);
    if (code == HC_ACTION && wp == PM_REMOVE && msg->message == kChange) {
        HWND reply = reinterpret_cast<HWND>(msg->wParam);
        char order[128] = "";
        DWORD_PTR got = 0;
        SendMessageTimeoutA(reply, WM_GETTEXT, sizeof order, reinterpret_cast<LPARAM>(order), SMTO_ABORTIFHUNG, 5000, &got);
        unsigned dpi = 96;
        RECT suggested{};
        int awareness = 2;
        std::sscanf(order, "%u %ld,%ld,%ld,%ld %d", &dpi, &suggested.left, &suggested.top, &suggested.right,
                    &suggested.bottom, &awareness);
        // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE (-3) or _V2 (-4), for this thread meanwhile.
        using SetContext = HANDLE(WINAPI*)(HANDLE);
        auto setContext = reinterpret_cast<SetContext>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("user32.dll"), "SetThreadDpiAwarenessContext")));
        std::string out = "before\n" + Layout(msg->hwnd);
        HANDLE was = setContext ? setContext(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(awareness == 1 ? -3 : -4))) : nullptr;
        out += std::string("set=") + (was ? "1" : "0") + "\n";
        SendMessageA(msg->hwnd, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        if (was) setContext(was);
        out += "after\n" + Layout(msg->hwnd);
        COPYDATASTRUCT data{0, static_cast<DWORD>(out.size()), out.data()};
        SendMessageA(reply, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}
