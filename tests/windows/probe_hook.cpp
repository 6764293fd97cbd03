// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded by the window system into the process whose menu the probe reads: on the
// probe's message it lists the items of the open menu and sends them back.
#include <windows.h>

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
