// SPDX-License-Identifier: GPL-3.0-or-later
// The navigation table's dialog (navigation.rc) under a real dialog manager: for each
// control that can have the focus and each key, the focus is put on the control, the key
// goes through IsDialogMessage as from the keyboard, and the control that has the focus
// then is printed, one line each: "from key to"; and from each, GetNextDlgGroupItem's
// answer, as "from Next to" and "from Previous to".
#include <windows.h>

#include <cstdio>

namespace {

struct Control {
    int id;
    const char* name;
};
const Control kControls[] = {{101, "edit"}, {102, "frame"}, {103, "radio1"}, {104, "radio2"}, {105, "radio3"},
                             {106, "radio4"}, {107, "label"}, {108, "combo"}, {109, "A"}, {110, "B"}, {IDOK, "OK"}};
const int kStarts[] = {101, 103, 106, 108, 109, IDOK};
struct Key {
    const char* name;
    WPARAM vk;
    bool shift;
};
const BOOL kDirections[] = {FALSE, TRUE};  // GetNextDlgGroupItem: Next, Previous
const Key kKeys[] = {{"Tab", VK_TAB, false}, {"Shift+Tab", VK_TAB, true}, {"Up", VK_UP, false},
                     {"Down", VK_DOWN, false}, {"Left", VK_LEFT, false}, {"Right", VK_RIGHT, false}};

INT_PTR CALLBACK DialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

void Pump(HWND dlg) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
}

const char* NameOf(HWND dlg, HWND h) {
    while (h && GetParent(h) != dlg) h = GetParent(h);
    for (const Control& c : kControls)
        if (h && GetDlgCtrlID(h) == c.id) return c.name;
    return "none";
}

// The dialog's control that has the focus, or holds the window that has it (a combo box's edit).
const char* FocusName(HWND dlg) { return NameOf(dlg, GetFocus()); }

void SetShift(bool down) {
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(state);
}

}  // namespace

int main() {
    HWND dlg = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1), nullptr, DialogProc, 0);
    if (!dlg) return 1;
    Pump(dlg);
    for (int from : kStarts) {
        for (const Key& key : kKeys) {
            CheckRadioButton(dlg, 103, 106, 103);
            SetFocus(GetDlgItem(dlg, from));
            Pump(dlg);
            const char* start = FocusName(dlg);
            SetShift(key.shift);
            MSG msg = {GetFocus(), WM_KEYDOWN, key.vk, 1, 0, {0, 0}};
            if (!IsDialogMessageA(dlg, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            Pump(dlg);
            SetShift(false);
            std::printf("%s %s %s\n", start, key.name, FocusName(dlg));
        }
        for (const BOOL previous : kDirections)
            std::printf("%s %s %s\n", NameOf(dlg, GetDlgItem(dlg, from)), previous ? "Previous" : "Next",
                        NameOf(dlg, GetNextDlgGroupItem(dlg, GetDlgItem(dlg, from), previous)));
    }
    std::fflush(stdout);
    DestroyWindow(dlg);
    return 0;
}
