// SPDX-License-Identifier: GPL-3.0-or-later
#include "Controls.h"

#include "Desktop.h"

#include <cstring>

namespace {

struct ControlClassEntry {
    LPCSTR name;
    WNDPROC proc;
};

constexpr ControlClassEntry kClasses[] = {
    {WC_BUTTON, &ButtonProc},
    {WC_EDIT, &EditProc},
    {WC_COMBOBOX, &ComboBoxProc},
    {WC_STATIC, &StaticProc},
};

}  // namespace

WNDPROC ControlClass(LPCSTR className) {
    for (const auto& c : kClasses)
        if (className && std::strcmp(className, c.name) == 0) return c.proc;
    return nullptr;
}

// The control classes are in the table from the start: there is nothing to register. The
// desktop session starts here, as the first thing a windowed program asks of the system.
void InitCommonControls() { StartDesktop(); }
