// SPDX-License-Identifier: GPL-3.0-or-later
#include "Keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "Window.h"

namespace {

HWND ControlOf(const QWidget* w) {
    HWND h = HwndOfWidget(w);
    return h && !h->IsDialog() ? h : nullptr;
}

bool CanFocus(HWND c) { return c->widget->isVisible() && c->widget->isEnabled(); }
bool IsPushButton(HWND c) { return (DialogCode(c) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0; }
// Statics and group boxes take no input; nor does a hidden or disabled control.
bool TakesInput(HWND c) { return !(DialogCode(c) & DLGC_STATIC) && CanFocus(c); }

// The dialog's default push button, as DM_GETDEFID names it.
HWND DefaultButton(HWND dlg) {
    const LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
    return HIWORD(static_cast<WPARAM>(def)) == DC_HASDEFID ? GetDlgItem(dlg, LOWORD(static_cast<WPARAM>(def))) : nullptr;
}

// An arrow key: the focus goes to the next (or previous) control of the group that takes
// input, round the group; an auto radio button reached so is clicked, which checks it.
void MoveInGroup(HWND c, bool forward) {
    HWND dlg = c->parent;
    HWND next = c;
    for (std::size_t i = 0; i < dlg->children.size(); i++) {
        next = GetNextDlgGroupItem(dlg, next, !forward);
        if (!next || next == c) return;
        if (!TakesInput(next)) continue;
        next->widget->setFocus(Qt::OtherFocusReason);
        if (IsRadioButton(next)) SendMessageA(next, BM_CLICK, 0, 0);
        return;
    }
}

}  // namespace

HWND NextTabItem(HWND dlg, HWND from, bool forward) {
    const int n = static_cast<int>(dlg->children.size());
    int at = -1;
    for (int i = 0; i < n; i++)
        if (dlg->children[i].get() == from) at = i;
    if (at < 0) at = forward ? n - 1 : 0;
    for (int step = 1; step <= n; step++) {
        HWND c = dlg->children[((at + (forward ? step : -step)) % n + n) % n].get();
        if ((c->style & WS_TABSTOP) && CanFocus(c)) return c;
    }
    return nullptr;
}

void ShowDefaultButton(HWND dlg) {
    HWND focus = ControlOf(QApplication::focusWidget());
    HWND def = focus && focus->parent == dlg && IsPushButton(focus) ? focus : DefaultButton(dlg);
    for (auto& c : dlg->children) {
        const LRESULT code = DialogCode(c.get());
        const bool shows = (code & DLGC_DEFPUSHBUTTON) != 0;
        if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && shows != (c.get() == def))
            SendMessageA(c.get(), BM_SETSTYLE, c.get() == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    }
}

bool DialogKey(HWND dlg, const QKeyEvent* e, const std::function<void(QPoint)>& openSystemMenu) {
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = e->key();
    HWND focus = ControlOf(QApplication::focusWidget());
    if (focus && focus->parent != dlg) focus = nullptr;

    if ((key == Qt::Key_Tab && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) ||
        (key == Qt::Key_Backtab && (mods & ~Qt::ShiftModifier) == Qt::NoModifier)) {
        const bool forward = key == Qt::Key_Tab && mods == Qt::NoModifier;
        if (HWND next = NextTabItem(dlg, focus, forward))
            next->widget->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        HWND button = focus && IsPushButton(focus) ? focus : DefaultButton(dlg);
        if (!button || button->widget->isEnabled()) SendCommand(dlg, button ? button->id : IDOK, button);
        return true;
    }
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        SendCommand(dlg, IDCANCEL, GetDlgItem(dlg, IDCANCEL));
        return true;
    }
    if ((key == Qt::Key_Space && mods == Qt::AltModifier) || (key == Qt::Key_F10 && mods == Qt::ShiftModifier) ||
        (key == Qt::Key_Menu && mods == Qt::NoModifier)) {
        const QWidget* under = key == Qt::Key_Space || !focus ? dlg->widget : focus->widget;
        openSystemMenu(under->mapToGlobal(QPoint(0, key == Qt::Key_Space ? 0 : under->height())));
        return true;
    }
    if (key == Qt::Key_F4 && mods == Qt::AltModifier) {
        SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    }
    if (focus && !(DialogCode(focus) & DLGC_WANTARROWS) &&
        (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)) {
        if (!(mods & Qt::AltModifier)) MoveInGroup(focus, key == Qt::Key_Down || key == Qt::Key_Right);
        return true;
    }
    return false;
}
