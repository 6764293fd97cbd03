// SPDX-License-Identifier: GPL-3.0-or-later
// The window handle: what every window of the dialog manager is (a dialog or one of its
// controls), the Qt widget it stands for, and the messages it answers through its window
// procedure. What a window's class keeps for itself hangs off the handle as its extra data.
#pragma once

#include <memory>
#include <vector>

#include "OstrelExt.h"

class QString;
class QWidget;

// Win32's messages and codes that the dialog manager uses among its own windows; the
// program never sends them.
constexpr UINT BM_SETSTYLE = 0x00F4;  // wParam BS_DEFPUSHBUTTON: a push button shows as the one Enter presses
constexpr UINT BM_CLICK = 0x00F5;     // a click on a button, as by the mouse
constexpr UINT DM_GETDEFID = WM_USER + 0;  // the default push button's id: MAKELONG(id, DC_HASDEFID), else 0
constexpr UINT DM_SETDEFID = WM_USER + 1;  // wParam: the id of the dialog's default push button
constexpr WORD DC_HASDEFID = 0x534B;
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;

// What WM_CREATE brings a control: its template item and its place in pixels.
struct CreateParams {
    const OSTREL_DLGITEMTEMPLATE* item;
    RECT rect;
};

// The data a window's class keeps with each of its windows.
struct WindowExtra {
    virtual ~WindowExtra() = default;
};

struct HWND__ {
    QWidget* widget = nullptr;
    HWND__* parent = nullptr;  // the dialog a control belongs to; none for a dialog
    int id = 0;
    DWORD style = 0;
    WNDPROC wndProc = nullptr;  // its class's procedure, unless a framework replaced it
    bool enabled = true;   // a dialog: false while it owns a running modal one; a control:
                           // while its dialog does, whether it was enabled before
    bool inPaint = false;  // while the widget paints: BeginPaint may draw on it
    std::vector<std::unique_ptr<HWND__>> children;  // a dialog's controls, in template order
    std::shared_ptr<HMENU__> systemMenu;            // made by the first GetSystemMenu
    std::unique_ptr<WindowExtra> extra;             // its class's own data (a dialog's, a combo box's)
    HWND__* owner = nullptr;  // a popup's owner (a tooltip's dialog); a dialog's is its widget's parent

    bool IsDialog() const { return parent == nullptr && widget != nullptr; }
};

// The extra data of window h, made on first use, as its class declares it.
template <typename Extra>
Extra& ExtraOf(HWND h) {
    if (!h->extra) h->extra = std::make_unique<Extra>();
    return static_cast<Extra&>(*h->extra);
}

// Ties widget w to window h, so that h is found from w and from w's children.
void Tag(QWidget* w, HWND h);
// The dialog or control that widget w (or the nearest widget holding it) stands for, or nullptr.
HWND HwndOfWidget(const QWidget* w);
QWidget* QtWidgetOf(HWND hWnd);

// What the window's WM_GETDLGCODE says it is.
LRESULT DialogCode(HWND h);
inline bool IsRadioButton(HWND h) { return (DialogCode(h) & DLGC_RADIOBUTTON) != 0; }

// WM_COMMAND (id, BN_CLICKED) to dialog dlg from control `from`, as a click or a key sends it.
void SendCommand(HWND dlg, int id, HWND from);

// WM_GETTEXT and WM_GETTEXTLENGTH answered from the text a window shows; WM_SETTEXT's text.
LRESULT AnswerText(const QString& text, UINT msg, WPARAM wParam, LPARAM lParam);
QString TextOf(LPARAM setText);
