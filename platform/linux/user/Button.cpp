// SPDX-License-Identifier: GPL-3.0-or-later
// The button class: push buttons, auto radio buttons and group boxes.
#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "Controls.h"
#include "Window.h"

namespace {

DWORD TypeOf(HWND h) { return h->style & BS_TYPEMASK; }
bool IsRadio(HWND h) { return TypeOf(h) == BS_AUTORADIOBUTTON; }
bool IsGroupBox(HWND h) { return TypeOf(h) == BS_GROUPBOX; }

void SendClicked(HWND h) { SendCommand(h->parent, h->id, h); }

// As the button control does, a checked radio button holds its group's tab stop.
void SetRadioTabStop(HWND h, bool checked) { h->style = checked ? h->style | WS_TABSTOP : h->style & ~WS_TABSTOP; }

// The Qt group that keeps a radio button exclusive with the others of its dialog group.
QButtonGroup* ExclusiveGroupFor(HWND h) {
    HWND start = GetNextDlgGroupItem(h->parent, h, TRUE);
    for (HWND c = start; c && c != h;) {
        if (IsRadioButton(c))
            if (QButtonGroup* group = static_cast<QRadioButton*>(c->widget)->group()) return group;
        if ((c = GetNextDlgGroupItem(h->parent, c, TRUE)) == start) break;
    }
    return new QButtonGroup(h->parent->widget);
}

void Create(HWND h, const CreateParams& cs) {
    QWidget* parent = h->parent->widget;
    const OSTREL_DLGITEMTEMPLATE& item = *cs.item;
    const QString text = TextOf(reinterpret_cast<LPARAM>(item.text && !IS_INTRESOURCE(item.text) ? item.text : ""));
    if (IsGroupBox(h)) {
        auto* box = new QGroupBox(text, parent);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->lower();  // behind the controls it frames
        h->widget = box;
    } else if (IsRadio(h)) {
        auto* radio = new QRadioButton(text, parent);
        radio->setAutoExclusive(false);
        ExclusiveGroupFor(h)->addButton(radio);
        QObject::connect(radio, &QRadioButton::clicked, radio, [h] { SendClicked(h); });
        QObject::connect(radio, &QRadioButton::toggled, radio, [h](bool on) { SetRadioTabStop(h, on); });
        h->widget = radio;
    } else {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false);
        button->setDefault(TypeOf(h) == BS_DEFPUSHBUTTON);  // shows as the one Enter presses
        QObject::connect(button, &QPushButton::clicked, button, [h] { SendClicked(h); });
        h->widget = button;
    }
    h->widget->setGeometry(cs.rect.left, cs.rect.top, cs.rect.right - cs.rect.left, cs.rect.bottom - cs.rect.top);
}

}  // namespace

LRESULT CALLBACK ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        Create(h, *reinterpret_cast<const CreateParams*>(lParam));
        return 0;
    }
    auto* button = qobject_cast<QAbstractButton*>(h->widget);
    switch (msg) {
        case WM_GETDLGCODE:
            if (IsRadio(h)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (IsGroupBox(h)) return DLGC_STATIC;
            if (TypeOf(h) == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            return TypeOf(h) == BS_PUSHBUTTON ? DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON : DLGC_BUTTON;
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            return AnswerText(button ? button->text() : static_cast<QGroupBox*>(h->widget)->title(), msg, wParam, lParam);
        case WM_SETTEXT:
            if (button) button->setText(TextOf(lParam));
            else static_cast<QGroupBox*>(h->widget)->setTitle(TextOf(lParam));
            return TRUE;
        case BM_GETCHECK:
            return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            if (button && button->isCheckable()) {
                QButtonGroup* group = button->group();
                if (group) group->setExclusive(false);  // an exclusive group cannot uncheck its last button
                button->setChecked(wParam == BST_CHECKED);
                if (group) group->setExclusive(true);
            }
            if (IsRadio(h)) SetRadioTabStop(h, wParam == BST_CHECKED);
            return 0;
        case BM_CLICK:
            if (button) button->click();
            return 0;
        case BM_SETSTYLE:  // the button's type; a push button of type BS_DEFPUSHBUTTON shows as the default
            h->style = (h->style & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
            if (auto* push = qobject_cast<QPushButton*>(h->widget)) push->setDefault(TypeOf(h) == BS_DEFPUSHBUTTON);
            return 0;
        default:
            return 0;
    }
}
