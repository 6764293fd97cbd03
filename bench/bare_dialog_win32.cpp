// SPDX-License-Identifier: GPL-3.0-or-later
// A bare Win32 dialog, built as Ostrel.exe is: the yardstick for its start-up under
// Wine. With the argument "controls" the dialog holds the same controls as Ostrel's.
#include <windows.h>

#include <cstring>

namespace {

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        EndDialog(hwnd, LOWORD(wp));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int) {
    const WORD dialog = std::strcmp(command_line, "controls") == 0 ? 2 : 1;
    DialogBoxParamA(instance, MAKEINTRESOURCEA(dialog), nullptr, DialogProc, 0);
    return 0;
}
