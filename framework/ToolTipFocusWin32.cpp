// SPDX-License-Identifier: GPL-3.0-or-later
// On Windows the tooltip control shows a tool's tip for the mouse only. A tool whose tip
// follows the focus is subclassed: when it takes the keyboard focus, its tip is asked of
// its dialog as the tooltip control asks it (TTN_GETDISPINFOA), set as the control's
// accessible description through the annotation service of Active Accessibility
// (IAccPropServices::SetHwndPropStr, PROPID_ACC_DESCRIPTION), and shown in a tracking tip
// below the control until the focus leaves.
#include "ToolTipFocus.h"

#include <initguid.h>
#include <oleacc.h>

#include <string>

namespace {

constexpr UINT_PTR kSubclassId = 0x7469;  // "ti"
constexpr UINT_PTR kTrackTool = 1;

struct FocusTool {
    HWND hFocusTip;
    HWND hTip;
    HWND hOwner;
    int nWidth;  // dialog units
};

// The annotation service, made once on the thread of the dialog when the focus first comes
// to a tool; null where the system has none. OLE32 is loaded then, from the system folder,
// rather than at start: the window shows without it.
IAccPropServices* PropServices() {
    static IAccPropServices* const services = [] {
        IAccPropServices* made = nullptr;
        const HMODULE ole32 = LoadLibraryExA("ole32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!ole32) return made;
        const auto initialize = reinterpret_cast<decltype(&CoInitializeEx)>(
            reinterpret_cast<void*>(GetProcAddress(ole32, "CoInitializeEx")));
        const auto create = reinterpret_cast<decltype(&CoCreateInstance)>(
            reinterpret_cast<void*>(GetProcAddress(ole32, "CoCreateInstance")));
        if (!initialize || !create) return made;
        const HRESULT init = initialize(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(init) && init != RPC_E_CHANGED_MODE) return made;
        if (FAILED(create(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                          reinterpret_cast<void**>(&made))))
            made = nullptr;
        return made;
    }();
    return services;
}

// The tool's tip now, as its dialog answers the tooltip control.
std::string TipOf(const FocusTool& f, HWND hTool) {
    NMTTDISPINFOA info{};
    info.hdr.hwndFrom = f.hTip;
    info.hdr.idFrom = reinterpret_cast<UINT_PTR>(hTool);
    info.hdr.code = TTN_GETDISPINFOA;
    info.uFlags = TTF_IDISHWND;
    info.lpszText = info.szText;
    ::SendMessageA(f.hOwner, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    if (!info.lpszText || info.lpszText == LPSTR_TEXTCALLBACKA) return std::string();
    return info.lpszText;
}

void Describe(HWND hTool, const std::string& text) {
    IAccPropServices* services = PropServices();
    if (!services) return;
    std::wstring wide(text.size() + 1, L'\0');
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    services->SetHwndPropStr(hTool, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, PROPID_ACC_DESCRIPTION, wide.c_str());
    ::NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, hTool, OBJID_CLIENT, CHILDID_SELF);
}

void Track(const FocusTool& f, BOOL bShow, const std::string& text = std::string(), POINT pt = {}) {
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = f.hOwner;
    ti.uId = kTrackTool;
    if (bShow) {
        ti.lpszText = const_cast<LPSTR>(text.c_str());
        ::SendMessageA(f.hFocusTip, TTM_SETMAXTIPWIDTH, 0, AfxTipWidthOf(f.hOwner, f.nWidth));
        ::SendMessageA(f.hFocusTip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
        ::SendMessageA(f.hFocusTip, TTM_TRACKPOSITION, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
    }
    ::SendMessageA(f.hFocusTip, TTM_TRACKACTIVATE, bShow, reinterpret_cast<LPARAM>(&ti));
}

void FocusTaken(const FocusTool& f, HWND hTool) {
    const std::string text = TipOf(f, hTool);
    Describe(hTool, text);
    // A press of the mouse gives the focus too: its own tip serves it.
    const bool mouse = ::GetKeyState(VK_LBUTTON) < 0 || ::GetKeyState(VK_RBUTTON) < 0;
    if (text.empty() || mouse) return Track(f, FALSE);
    RECT rc{};
    ::GetWindowRect(hTool, &rc);
    Track(f, TRUE, text, POINT{rc.left, rc.bottom + 2});
}

LRESULT CALLBACK FocusToolProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR dwRef) {
    auto* f = reinterpret_cast<FocusTool*>(dwRef);
    switch (msg) {
        case WM_SETFOCUS: {
            const LRESULT result = ::DefSubclassProc(hWnd, msg, wParam, lParam);
            FocusTaken(*f, hWnd);
            return result;
        }
        case WM_KILLFOCUS:
            Track(*f, FALSE);
            break;
        case WM_NCDESTROY:
            ::RemoveWindowSubclass(hWnd, &FocusToolProc, kSubclassId);
            delete f;
            break;
        default:
            break;
    }
    return ::DefSubclassProc(hWnd, msg, wParam, lParam);
}

}  // namespace

// From the dialog's font as its controls hold it now, by the rule the dialog manager lays a
// dialog out with (the average width of the letters, halved and rounded): after a change of
// DPI the program gives the controls the scaled font itself (per-monitor v1), while
// MapDialogRect, and on some systems the dialog's own WM_GETFONT, keep what the dialog was
// made with.
int AfxTipWidthOf(HWND hOwner, int nDialogUnits) {
    HFONT font = nullptr;
    for (HWND hChild = ::GetWindow(hOwner, GW_CHILD); hChild && !font; hChild = ::GetWindow(hChild, GW_HWNDNEXT))
        font = reinterpret_cast<HFONT>(::SendMessageA(hChild, WM_GETFONT, 0, 0));
    if (!font) font = reinterpret_cast<HFONT>(::SendMessageA(hOwner, WM_GETFONT, 0, 0));
    HDC dc = font ? ::GetDC(hOwner) : nullptr;
    SIZE letters{};
    if (dc) {
        HGDIOBJ was = ::SelectObject(dc, font);
        const bool measured = ::GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
        ::SelectObject(dc, was);
        ::ReleaseDC(hOwner, dc);
        if (measured && letters.cx > 0) return ::MulDiv(nDialogUnits, (letters.cx / 26 + 1) / 2, 4);
    }
    RECT rc{0, 0, nDialogUnits, 0};
    if (!::MapDialogRect(hOwner, &rc)) return -1;
    return rc.right;
}

HWND AfxCreateFocusTip(HWND hOwner) {
    HWND hTip = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hOwner, nullptr,
                                  reinterpret_cast<HINSTANCE>(::GetWindowLongPtrA(hOwner, GWLP_HINSTANCE)), nullptr);
    if (!hTip) return nullptr;
    TTTOOLINFOA ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    ti.hwnd = hOwner;
    ti.uId = kTrackTool;
    ti.lpszText = const_cast<LPSTR>("");
    if (!::SendMessageA(hTip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti))) {
        ::DestroyWindow(hTip);
        return nullptr;
    }
    return hTip;
}

BOOL AfxTipFollowsFocus(HWND hFocusTip, HWND hTip, HWND hOwner, HWND hTool, int nWidthDialogUnits) {
    if (!hFocusTip || !hTool) return FALSE;
    auto* f = new FocusTool{hFocusTip, hTip, hOwner, nWidthDialogUnits};
    if (!::SetWindowSubclass(hTool, &FocusToolProc, kSubclassId, reinterpret_cast<DWORD_PTR>(f))) {
        delete f;
        return FALSE;
    }
    return TRUE;
}
