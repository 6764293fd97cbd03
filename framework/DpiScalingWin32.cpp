// SPDX-License-Identifier: GPL-3.0-or-later
#include "DpiScaling.h"

#include <cstring>
#include <map>
#include <string>

namespace {

template <typename F>
F User32(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("user32.dll"), name)));
}

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE: the awareness that leaves WM_DPICHANGED to
// the program. A system without GetThreadDpiAwarenessContext (before Windows 10 1607)
// sends WM_DPICHANGED only to a program that is per-monitor aware: v1, the only one.
bool LeftToTheProgram() {
    using GetContext = HANDLE(WINAPI*)();
    using Equal = BOOL(WINAPI*)(HANDLE, HANDLE);
    static const auto getContext = User32<GetContext>("GetThreadDpiAwarenessContext");
    static const auto equal = User32<Equal>("AreDpiAwarenessContextsEqual");
    if (!getContext || !equal) return true;
    return equal(getContext(), reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-3))) != FALSE;
}

// The DPI the window was made at: its own (Windows 10 1607 and later), its monitor's
// (Windows 8.1), else the screen's.
UINT MadeAtDpi(HWND hWnd) {
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto forWindow = User32<GetDpiForWindow>("GetDpiForWindow");
    if (forWindow) {
        if (const UINT dpi = forWindow(hWnd)) return dpi;
    }
    using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    if (HMODULE shcore = ::LoadLibraryA("shcore.dll")) {
        const auto forMonitor = reinterpret_cast<GetDpiForMonitor>(
            reinterpret_cast<void*>(::GetProcAddress(shcore, "GetDpiForMonitor")));
        UINT x = 0, y = 0;
        if (forMonitor && SUCCEEDED(forMonitor(::MonitorFromWindow(hWnd, MONITOR_DEFAULTTONEAREST), 0, &x, &y)) && y)
            return y;
    }
    HDC dc = ::GetDC(nullptr);
    const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc) ::ReleaseDC(nullptr, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

// The font like this one at another DPI. A font made here is scaled from the one it
// was made from, so that its height does not drift from change to change. One per face
// and height for the program's lifetime: a dialog that goes back to a DPI gets the font
// it had there, and the few a program meets stay few.
HFONT ScaledFont(HFONT hFont, UINT from, UINT to) {
    struct Made {
        LOGFONTA base;
        UINT baseDpi;
    };
    static std::map<HFONT, Made> made;
    static std::map<std::string, HFONT> fonts;
    LOGFONTA font{};
    auto it = made.find(hFont);
    if (it != made.end()) {
        font = it->second.base;
        from = it->second.baseDpi;
    } else if (!hFont || !::GetObjectA(hFont, sizeof font, &font)) {
        return nullptr;
    }
    const Made base{font, from};
    font.lfHeight = ::MulDiv(font.lfHeight, static_cast<int>(to), static_cast<int>(from));
    font.lfWidth = ::MulDiv(font.lfWidth, static_cast<int>(to), static_cast<int>(from));
    const std::string key(reinterpret_cast<const char*>(&font), sizeof font);
    auto cached = fonts.find(key);
    if (cached == fonts.end()) {
        HFONT hScaled = ::CreateFontIndirectA(&font);
        if (!hScaled) return nullptr;
        cached = fonts.emplace(key, hScaled).first;
        made.emplace(hScaled, base);
    }
    return cached->second;
}

LONG Scale(LONG v, UINT from, UINT to) { return ::MulDiv(v, static_cast<int>(to), static_cast<int>(from)); }

}  // namespace

BOOL AfxScaleDialogForDpi(HWND hDlg, UINT* pnDpi, UINT nNewDpi, const RECT* pSuggested) {
    if (!pSuggested || nNewDpi == 0 || !LeftToTheProgram()) return FALSE;
    const UINT from = *pnDpi ? *pnDpi : MadeAtDpi(hDlg);
    *pnDpi = nNewDpi;
    ::SetWindowPos(hDlg, nullptr, pSuggested->left, pSuggested->top, pSuggested->right - pSuggested->left,
                   pSuggested->bottom - pSuggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (from == nNewDpi) return TRUE;
    HFONT hDialogFont = reinterpret_cast<HFONT>(::SendMessageA(hDlg, WM_GETFONT, 0, 0));
    if (HFONT hScaled = ScaledFont(hDialogFont, from, nNewDpi))
        ::SendMessageA(hDlg, WM_SETFONT, reinterpret_cast<WPARAM>(hScaled), FALSE);
    for (HWND hChild = ::GetWindow(hDlg, GW_CHILD); hChild; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        RECT r{};
        ::GetWindowRect(hChild, &r);
        ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&r), 2);
        // A combo box's height is its list's when dropped down, not its closed field's.
        char name[16] = "";
        ::GetClassNameA(hChild, name, sizeof name);
        LONG height = r.bottom - r.top;
        RECT dropped{};
        if (std::strcmp(name, "ComboBox") == 0 &&
            ::SendMessageA(hChild, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)))
            height = dropped.bottom - dropped.top;
        ::SetWindowPos(hChild, nullptr, Scale(r.left, from, nNewDpi), Scale(r.top, from, nNewDpi),
                       Scale(r.right - r.left, from, nNewDpi), Scale(height, from, nNewDpi),
                       SWP_NOZORDER | SWP_NOACTIVATE);
        if (HFONT hScaled = ScaledFont(reinterpret_cast<HFONT>(::SendMessageA(hChild, WM_GETFONT, 0, 0)), from, nNewDpi))
            ::SendMessageA(hChild, WM_SETFONT, reinterpret_cast<WPARAM>(hScaled), TRUE);
    }
    ::InvalidateRect(hDlg, nullptr, TRUE);
    return TRUE;
}
