// SPDX-License-Identifier: GPL-3.0-or-later
// The edit class: a one-line text field.
#include <QLineEdit>

#include <climits>

#include "Controls.h"
#include "Window.h"

LRESULT CALLBACK EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE: {
            const auto& cs = *reinterpret_cast<const CreateParams*>(lParam);
            auto* edit = new QLineEdit(h->parent->widget);
            edit->setFrame(cs.item->style & WS_BORDER);
            edit->setMaxLength(INT_MAX);  // the text of an edit box has no length limit
            edit->setGeometry(cs.rect.left, cs.rect.top, cs.rect.right - cs.rect.left, cs.rect.bottom - cs.rect.top);
            h->widget = edit;
            return 0;
        }
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            return AnswerText(static_cast<QLineEdit*>(h->widget)->text(), msg, wParam, lParam);
        case WM_SETTEXT:
            static_cast<QLineEdit*>(h->widget)->setText(TextOf(lParam));
            return TRUE;
        default:
            return 0;
    }
}
