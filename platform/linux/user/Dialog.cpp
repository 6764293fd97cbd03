// SPDX-License-Identifier: GPL-3.0-or-later
// Modal dialogs: a window built from its template, one control per item by its class, run
// in a loop of its own while its owner takes no input; and the default dialog procedure.
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <vector>

#include "Controls.h"
#include "CreateWindow.h"
#include "Desktop.h"
#include "Dialog.h"
#include "EventLoop.h"
#include "DialogUnits.h"
#include "Icons.h"
#include "Keyboard.h"
#include "Menu.h"
#include "Paint.h"
#include "Window.h"

namespace {

// What a dialog keeps beyond what every window has.
struct DialogExtra : WindowExtra {
    DLGPROC dlgProc = nullptr;
    LRESULT msgResult = 0;           // DWLP_MSGRESULT
    QWidget* focusBefore = nullptr;  // while disabled: the control that had the focus
    bool ended = false;
    INT_PTR result = 0;
    QEventLoop* loop = nullptr;
    HICON icons[2] = {};  // ICON_SMALL, ICON_BIG
    int defId = 0;        // DM_GETDEFID's: the template's default push button, or DM_SETDEFID's; 0: none
};

DialogExtra& Data(HWND dlg) { return ExtraOf<DialogExtra>(dlg); }

std::vector<HWND> g_running;  // the modal dialogs now running, innermost last

// The system menu, at `at`; a choice sends WM_SYSCOMMAND while the dialog runs.
void OpenSystemMenu(HWND dlg, QPoint at, bool byKey) {
    if (HMENU menu = GetSystemMenu(dlg, FALSE))
        PopupMenu(menu, dlg->widget, at, byKey, [dlg](UINT_PTR id) {
            if (!Data(dlg).ended) SendMessageA(dlg, WM_SYSCOMMAND, static_cast<WPARAM>(id), 0);
        });
}

bool IsInput(QEvent::Type t) {
    switch (t) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
            return true;
        default:
            return false;
    }
}

// The window manager may still activate a dialog that a modal one disables (a click on
// it, the taskbar). As on Win32, where a disabled owner passes its activation to its
// enabled popup, the activation goes on to the modal dialog running innermost (a dialog
// is disabled only while it owns a running one).
void ActivateInnermostDialog() {
    QWidget* popup = g_running.back()->widget;
    QTimer::singleShot(0, popup, [popup] {
        popup->raise();
        popup->activateWindow();
    });
}

// Sees every event of the application first: keyboard rules for our dialogs, and no
// input at all for a dialog that owns a running modal one.
class DialogEventFilter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override {
        const bool activated = e->type() == QEvent::WindowActivate;
        if (!obj->isWidgetType() || !(activated || IsInput(e->type()))) return false;
        // Only a dialog's own window; its menus and dropped lists are windows of their own.
        const QWidget* window = static_cast<QWidget*>(obj)->window();
        HWND dlg = HwndOfWidget(window);
        if (!dlg || dlg->widget != window) return false;
        if (activated) {
            if (obj == dlg->widget && !dlg->enabled) ActivateInnermostDialog();
            return false;
        }
        if (!dlg->enabled) return true;
        if (e->type() == QEvent::KeyPress)
            return DialogKey(dlg, static_cast<QKeyEvent*>(e), [dlg](QPoint at) { OpenSystemMenu(dlg, at, true); });
        return false;
    }
};

void InstallDialogFilter() {
    static DialogEventFilter* filter = nullptr;
    if (filter) return;
    filter = new DialogEventFilter;
    qApp->installEventFilter(filter);
    QObject::connect(qApp, &QApplication::focusChanged, filter, [](QWidget*, QWidget* now) {
        if (HWND c = HwndOfWidget(now); c && !c->IsDialog()) ShowDefaultButton(c->parent);
    });
}

class DialogWidget : public QWidget {
public:
    DialogWidget(HWND h, QWidget* owner) : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
                                           m_h(h) {}

protected:
    void paintEvent(QPaintEvent*) override {
        m_h->inPaint = true;
        SendMessageA(m_h, WM_PAINT, 0, 0);
        m_h->inPaint = false;
    }
    // The close box: SC_CLOSE, which the dialog turns into IDCANCEL.
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        if (m_h->enabled && !Data(m_h).ended) SendMessageA(m_h, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    // A right click on the dialog itself, outside its controls, opens the system menu.
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (e->reason() == QContextMenuEvent::Mouse && !childAt(e->pos())) OpenSystemMenu(m_h, e->globalPos(), false);
    }

private:
    HWND m_h;
};

// One control of the template, made by its class; false when no class has its name.
bool CreateControl(HWND dlg, const OSTREL_DLGITEMTEMPLATE& item, const BaseUnits& bu) {
    const WNDPROC proc = ControlClass(item.windowClass);
    if (!proc) return false;
    dlg->children.push_back(std::make_unique<HWND__>());
    HWND h = dlg->children.back().get();
    h->parent = dlg;
    h->id = item.id;
    h->style = item.style;
    h->wndProc = proc;
    const CreateParams cs{&item, {bu.X(item.x), bu.Y(item.y), bu.X(item.x) + bu.X(item.cx), bu.Y(item.y) + bu.Y(item.cy)}};
    SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs));
    Tag(h->widget, h);
    h->widget->setVisible(item.style & WS_VISIBLE);
    // The default push button is the template's last BS_DEFPUSHBUTTON; one before it is a plain one.
    if (DialogCode(h) & DLGC_DEFPUSHBUTTON) {
        if (HWND before = Data(dlg).defId ? GetDlgItem(dlg, Data(dlg).defId) : nullptr)
            SendMessageA(before, BM_SETSTYLE, BS_PUSHBUTTON, FALSE);
        Data(dlg).defId = h->id;
    }
    return true;
}

// An edit or a combo box is named, for screen readers, by the text label beside it; the
// label's access key leads to it.
void NameUnlabelledControls(HWND dlg) {
    auto& all = dlg->children;
    auto isLabel = [](HWND c) { return qobject_cast<QLabel*>(c->widget) && !(c->style & SS_TYPEMASK); };
    auto namesItself = [](HWND c) { return (DialogCode(c) & DLGC_WANTARROWS) != 0; };
    for (std::size_t i = 0; i < all.size(); i++) {
        if (!namesItself(all[i].get())) continue;
        HWND label = i > 0 && isLabel(all[i - 1].get())                ? all[i - 1].get()
                     : i + 1 < all.size() && isLabel(all[i + 1].get()) ? all[i + 1].get()
                                                                         : nullptr;
        if (!label) continue;
        auto* ql = static_cast<QLabel*>(label->widget);
        all[i]->widget->setAccessibleName(ql->text());
        if (auto* combo = qobject_cast<QComboBox*>(all[i]->widget); combo && combo->lineEdit())
            combo->lineEdit()->setAccessibleName(ql->text());
        ql->setBuddy(all[i]->widget);
    }
}

// The dialog of template t, or nullptr when a control's class is unknown (unless the
// template has DS_NOFAILCREATE, where that control is left out), with the last error set.
std::unique_ptr<HWND__> CreateDialogWindow(const OSTREL_DLGTEMPLATE& t, HWND owner) {
    auto dlg = std::make_unique<HWND__>();
    dlg->style = t.style;
    auto* w = new DialogWidget(dlg.get(), owner ? owner->widget : nullptr);
    dlg->widget = w;
    Tag(w, dlg.get());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setWindowTitle(TextOf(reinterpret_cast<LPARAM>(t.caption)));
    const QFont font = TemplateFont(t);
    w->setFont(font);
    const BaseUnits bu = BaseUnitsOf(font);
    w->setFixedSize(bu.X(t.cx), bu.Y(t.cy));
    if (owner) w->setWindowModality(Qt::WindowModal);
    for (int i = 0; i < t.itemCount; i++) {
        if (CreateControl(dlg.get(), t.items[i], bu) || (t.style & DS_NOFAILCREATE)) continue;
        delete w;
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    NameUnlabelledControls(dlg.get());
    return dlg;
}

// The owner of a running modal dialog takes no input. Its controls are disabled, so that a
// screen reader knows, but keep their look, as on Win32, where only the owner window is
// disabled; each control keeps its own state for IsWindowEnabled and gets it back after,
// and the focus goes back where it was. (The dialog widget itself stays enabled: the modal
// box is its child.)
void EnableDialog(HWND dlg, bool enable) {
    if (!enable)
        for (auto& c : dlg->children) c->enabled = c->widget->isEnabled();
    dlg->enabled = enable;
    if (!enable) Data(dlg).focusBefore = dlg->widget->focusWidget();
    for (auto& c : dlg->children) {
        QWidget* w = c->widget;
        QPalette p;
        if (!enable) {
            p = w->palette();
            for (int r = 0; r < QPalette::NColorRoles; r++)
                p.setColor(QPalette::Disabled, QPalette::ColorRole(r), p.color(QPalette::Active, QPalette::ColorRole(r)));
        }
        w->setPalette(p);
        w->setEnabled(enable && c->enabled);
    }
    if (enable && Data(dlg).focusBefore) Data(dlg).focusBefore->setFocus(Qt::OtherFocusReason);
}

}  // namespace

INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
    HRSRC res = FindResourceA(hInstance, lpTemplateName, RT_DIALOG);
    if (!res) return -1;
    const auto* t = static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(hInstance, res)));
    return DialogBoxIndirectParamA(hInstance, t, hWndParent, lpDialogFunc, dwInitParam);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE, const DLGTEMPLATE* lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc,
                                LPARAM dwInitParam) {
    if (!lpTemplate || !lpDialogFunc) return -1;
    StartDesktop();
    InstallDialogFilter();
    UseToolkitMessageLoop();  // a wait of the dialog's thread lets it answer
    // A template in memory is this layer's layout of one.
    std::unique_ptr<HWND__> dlg = CreateDialogWindow(*reinterpret_cast<const OSTREL_DLGTEMPLATE*>(lpTemplate), hWndParent);
    if (!dlg) return -1;
    HWND h = dlg.get();
    DialogExtra& data = Data(h);
    h->wndProc = &DefDlgProcA;
    data.dlgProc = lpDialogFunc;
    g_running.push_back(h);
    if (hWndParent) EnableDialog(hWndParent, false);

    HWND first = NextTabItem(h, nullptr, true);
    const bool setFocus = SendMessageA(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), dwInitParam) != 0;
    if (!data.ended) {
        h->widget->show();
        h->widget->raise();
        h->widget->activateWindow();
        if (setFocus && (first = NextTabItem(h, nullptr, true))) first->widget->setFocus(Qt::OtherFocusReason);
        ShowDefaultButton(h);
        QEventLoop loop;
        data.loop = &loop;
        loop.exec(QEventLoop::DialogExec);
        data.loop = nullptr;
    }
    DestroyOwned(h);
    h->widget->hide();
    g_running.pop_back();
    if (hWndParent) {
        EnableDialog(hWndParent, true);
        hWndParent->widget->activateWindow();
    }
    delete h->widget;
    return data.result;
}

BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    if (!hDlg || !hDlg->IsDialog()) return FALSE;
    DialogExtra& data = Data(hDlg);
    data.ended = true;
    data.result = nResult;
    if (data.loop) data.loop->exit();
    return TRUE;
}

LRESULT CALLBACK DefDlgProcA(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!hDlg || !hDlg->IsDialog()) return 0;
    DialogExtra& data = Data(hDlg);
    // The dialog procedure first. What it handles returns DWLP_MSGRESULT, but for the
    // messages whose answer is the procedure's own.
    data.msgResult = 0;
    if (const INT_PTR handled = data.dlgProc ? data.dlgProc(hDlg, msg, wParam, lParam) : FALSE)
        return msg == WM_INITDIALOG || msg == WM_QUERYDRAGICON ? handled : data.msgResult;
    switch (msg) {
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
            return AnswerText(hDlg->widget->windowTitle(), msg, wParam, lParam);
        case WM_SETTEXT:
            hDlg->widget->setWindowTitle(TextOf(lParam));
            return TRUE;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(hDlg, WM_CLOSE, 0, 0);
            if ((wParam & 0xFFF0) == SC_MOVE && hDlg->widget->windowHandle())
                hDlg->widget->windowHandle()->startSystemMove();
            return 0;
        case WM_CLOSE:
            SendCommand(hDlg, IDCANCEL, GetDlgItem(hDlg, IDCANCEL));
            return 0;
        case WM_SETICON: {
            const int which = wParam == ICON_BIG ? 1 : 0;
            HICON old = data.icons[which];
            data.icons[which] = reinterpret_cast<HICON>(lParam);
            if (HICON icon = data.icons[1] ? data.icons[1] : data.icons[0]) hDlg->widget->setWindowIcon(IconOf(icon));
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hDlg, &ps);
            EndPaint(hDlg, &ps);
            return 0;
        }
        case DM_GETDEFID:
            return data.defId ? static_cast<LRESULT>(MAKELPARAM(static_cast<WORD>(data.defId), DC_HASDEFID)) : 0;
        case DM_SETDEFID:
            data.defId = static_cast<int>(wParam);
            ShowDefaultButton(hDlg);
            return TRUE;
        case WM_ICONERASEBKGND: {
            auto hdc = reinterpret_cast<HDC>(wParam);
            if (!hdc || !hdc->painter.isActive()) return 0;
            hdc->painter.fillRect(hDlg->widget->rect(), hDlg->widget->palette().window());
            return 1;
        }
        default:
            return 0;
    }
}

LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex) {
    if (!hWnd || !hWnd->IsDialog()) return 0;
    if (nIndex == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(hWnd->wndProc);
    return nIndex == DWLP_MSGRESULT ? Data(hWnd).msgResult : 0;
}

LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    if (!hWnd || !hWnd->IsDialog()) return 0;
    const LONG_PTR old = GetWindowLongPtrA(hWnd, nIndex);
    if (nIndex == GWLP_WNDPROC) hWnd->wndProc = reinterpret_cast<WNDPROC>(dwNewLong);
    else if (nIndex == DWLP_MSGRESULT) Data(hWnd).msgResult = dwNewLong;
    return old;
}

HWND GetActiveWindow() { return g_running.empty() ? nullptr : g_running.back(); }

const std::vector<HWND>& RunningDialogs() { return g_running; }
