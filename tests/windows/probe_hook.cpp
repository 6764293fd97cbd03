// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded by the window system into the process whose menu the probe reads: on the
// probe's message it lists the items of the open menu and sends them back. And into a
// window's process to send it WM_DPICHANGED, whose suggested frame must be that process's.
// And into a dialog's process to read its focus and how its tips are laid out, with the
// fonts they are drawn in.
#include <windows.h>
#include <commctrl.h>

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

namespace {

// Each shown tooltip of this thread: its frame, its text, the widest a line may be
// (TTM_GETMAXTIPWIDTH) and what its text needs in its own font broken at that width.
std::string Tips() {
    std::string out;
    const DWORD thread = GetCurrentThreadId();
    for (HWND w = FindWindowExA(nullptr, nullptr, TOOLTIPS_CLASSA, nullptr); w;
         w = FindWindowExA(nullptr, w, TOOLTIPS_CLASSA, nullptr)) {
        if (!IsWindowVisible(w) || GetWindowThreadProcessId(w, nullptr) != thread) continue;
        char text[1024] = "";
        GetWindowTextA(w, text, sizeof text);
        RECT frame{}, client{};
        GetWindowRect(w, &frame);
        GetClientRect(w, &client);
        RECT margin{};
        SendMessageA(w, TTM_GETMARGIN, 0, reinterpret_cast<LPARAM>(&margin));
        const int widest = static_cast<int>(SendMessageA(w, TTM_GETMAXTIPWIDTH, 0, 0));
        RECT need{0, 0, widest > 0 ? widest : 32767, 0};
        HDC dc = GetDC(w);
        HGDIOBJ was = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(w, WM_GETFONT, 0, 0)));
        DrawTextA(dc, text, -1, &need, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS | (widest > 0 ? DT_WORDBREAK : DT_SINGLELINE));
        SelectObject(dc, was);
        ReleaseDC(w, dc);
        char line[1400];
        std::snprintf(line, sizeof line, "tip=%ld,%ld,%ld,%ld %ld,%ld %d %ld,%ld %s\n", frame.left, frame.top, frame.right,
                      frame.bottom, client.right - margin.left - margin.right, client.bottom - margin.top - margin.bottom,
                      widest, need.right, need.bottom, text);
        out += line;
    }
    return out;
}

}  // namespace

// The focus of the window's thread (its id, handle and frame), 100 of the dialog's units
// across in pixels (MapDialogRect), the height of the dialog's own font, and the shown tips.
extern "C" __declspec(dllexport) LRESULT CALLBACK ReadFocusHook(int code, WPARAM wp, LPARAM lp) {
    static const UINT kRead = RegisterWindowMessageA("OstrelProbeReadFocus");
    const auto* msg = reinterpret_cast<const MSG*>(lp);
    if (code == HC_ACTION && wp == PM_REMOVE && msg->message == kRead) {
        HWND reply = reinterpret_cast<HWND>(msg->wParam);
        HWND focus = GetFocus();
        RECT r{};
        GetWindowRect(focus, &r);
        RECT units{0, 0, 100, 0};
        MapDialogRect(msg->hwnd, &units);
        char line[200];
        std::snprintf(line, sizeof line, "id=%d\nhwnd=%llu\nrect=%ld,%ld,%ld,%ld\nunits=%ld\nfont=%ld\n", GetDlgCtrlID(focus),
                      static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(focus)), r.left, r.top, r.right, r.bottom,
                      units.right, FontHeight(msg->hwnd));
        std::string out = line + Tips();
        COPYDATASTRUCT data{0, static_cast<DWORD>(out.size()), out.data()};
        SendMessageA(reply, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}
