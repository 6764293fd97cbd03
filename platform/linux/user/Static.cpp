// SPDX-License-Identifier: GPL-3.0-or-later
// The static class: a text label, or an icon (SS_ICON).
#include <QLabel>

#include "AccessKey.h"
#include "Controls.h"
#include "Icons.h"
#include "Window.h"

namespace {

// A static's text, with its access key unless SS_NOPREFIX.
QString StaticText(LPARAM text, DWORD style) {
    const QString s = TextOf(text);
    return style & SS_NOPREFIX ? s : WithoutAccessKey(s);
}

void Create(HWND h, const CreateParams& cs) {
    const OSTREL_DLGITEMTEMPLATE& item = *cs.item;
    QWidget* parent = h->parent->widget;
    QRect rect(cs.rect.left, cs.rect.top, cs.rect.right - cs.rect.left, cs.rect.bottom - cs.rect.top);
    const bool intText = item.text && IS_INTRESOURCE(item.text);
    QLabel* label;
    if (item.style & SS_TYPEMASK) {  // SS_ICON: the icon at its own size
        label = new QLabel(parent);
        if (HICON icon = intText ? LoadIconA(nullptr, item.text) : nullptr) label->setPixmap(IconPixmap(icon, 32));
        if ((item.style & SS_TYPEMASK) == SS_ICON) rect.setSize({32, 32});
    } else {
        label = new QLabel(StaticText(reinterpret_cast<LPARAM>(intText ? "" : item.text), item.style), parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
    }
    label->setGeometry(rect);
    h->widget = label;
}

}  // namespace

LRESULT CALLBACK StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            Create(h, *reinterpret_cast<const CreateParams*>(lParam));
            return 0;
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            return AnswerText(static_cast<QLabel*>(h->widget)->text(), msg, wParam, lParam);
        case WM_SETTEXT:
            static_cast<QLabel*>(h->widget)->setText(StaticText(lParam, h->style));
            return TRUE;
        default:
            return 0;
    }
}
