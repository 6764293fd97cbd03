// SPDX-License-Identifier: GPL-3.0-or-later
// The combo box class: a drop-down list, with an edit field for CBS_DROPDOWN.
#include <QComboBox>
#include <QLineEdit>

#include <cstdint>

#include "Controls.h"
#include "Window.h"

namespace {

// The list selection, which typed text clears.
struct ComboBoxExtra : WindowExtra {
    int selection = -1;
};

void Create(HWND h, const CreateParams& cs) {
    auto* combo = new QComboBox(h->parent->widget);
    combo->setEditable((cs.item->style & 0x3) == CBS_DROPDOWN);
    if (combo->isEditable()) {
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        // Typed text is only text: the list then has no selection. Qt's combo box would
        // select the entry that equals the text once editing ends; only a choice from
        // the list (dropped, or by the arrow keys) selects an entry here.
        QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [h] { ExtraOf<ComboBoxExtra>(h).selection = -1; });
    }
    QObject::connect(combo, &QComboBox::activated, combo, [h](int i) { ExtraOf<ComboBoxExtra>(h).selection = i; });
    // The template's height is that of the dropped list; the box is as high as its font wants.
    combo->setGeometry(cs.rect.left, cs.rect.top, cs.rect.right - cs.rect.left, combo->sizeHint().height());
    h->widget = combo;
}

}  // namespace

LRESULT CALLBACK ComboBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        Create(h, *reinterpret_cast<const CreateParams*>(lParam));
        return 0;
    }
    auto* combo = static_cast<QComboBox*>(h->widget);
    int& selection = ExtraOf<ComboBoxExtra>(h).selection;
    switch (msg) {
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS | DLGC_WANTARROWS;
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            return AnswerText(combo->currentText(), msg, wParam, lParam);
        case WM_SETTEXT:
            combo->setEditText(TextOf(lParam));
            return TRUE;
        case CB_ADDSTRING: {
            if (!lParam) return CB_ERR;
            const QString s = TextOf(lParam);
            int at = combo->count();
            if (h->style & CBS_SORT) {
                at = 0;
                while (at < combo->count() && combo->itemText(at).compare(s, Qt::CaseInsensitive) <= 0) at++;
            }
            combo->insertItem(at, s);
            if (selection >= at) selection++;
            combo->setCurrentIndex(selection);  // adding an entry selects nothing
            return at;
        }
        case CB_GETCOUNT:
            return combo->count();
        case CB_GETCURSEL:
            return selection;
        case CB_SETCURSEL: {
            const int i = static_cast<int>(static_cast<std::intptr_t>(wParam));
            selection = i >= 0 && i < combo->count() ? i : -1;
            combo->setCurrentIndex(selection);
            return selection >= 0 ? selection : CB_ERR;
        }
        default:
            return 0;
    }
}
