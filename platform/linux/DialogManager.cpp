// The dialog manager over Qt Widgets: modal dialogs built from templates, one widget
// per control, with the keyboard rules, the system menu and the messages of a Win32 dialog.
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QScreen>
#include <QWindow>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Accessibility.h"
#include "Codepage.h"
#include "FrameExtents.h"
#include "Icons.h"
#include "QtBridge.h"
#include "ToolTip.h"
#include "Win32.h"

struct HMENU__ {
    struct Item {
        UINT flags;
        UINT_PTR id;
        std::string text;
    };
    std::vector<Item> items;
};

struct HDC__ {
    QPainter painter;
};

struct HWND__ {
    QWidget* widget = nullptr;
    HWND__* dialog = nullptr;  // the dialog a control belongs to; a dialog's is itself
    int id = 0;
    DWORD style = 0;
    LPCSTR windowClass = nullptr;

    // Dialogs only.
    WNDPROC wndProc = nullptr;  // DefDlgProcA unless a framework replaced it
    DLGPROC dlgProc = nullptr;
    LRESULT msgResult = 0;  // DWLP_MSGRESULT
    std::vector<std::unique_ptr<HWND__>> controls;  // in template order
    bool enabled = true;
    QWidget* focusBefore = nullptr;  // while disabled: the control that had the focus
    bool ended = false;
    bool painting = false;
    INT_PTR result = 0;
    QEventLoop* loop = nullptr;
    std::unique_ptr<HMENU__> systemMenu;
    HICON icons[2] = {};

    // Combo boxes: the list selection, which typed text clears.
    int curSel = -1;

    // Windows of a registered class (CreateWindowExA): the class's window procedure, and
    // the window that owns this one.
    WNDPROC classProc = nullptr;
    HWND__* owner = nullptr;

    bool Is(LPCSTR cls) const { return windowClass && std::strcmp(windowClass, cls) == 0; }
    DWORD ButtonType() const { return style & BS_TYPEMASK; }
    bool IsPushButton() const {
        return Is(WC_BUTTON) && (ButtonType() == BS_PUSHBUTTON || ButtonType() == BS_DEFPUSHBUTTON);
    }
    bool IsRadio() const { return Is(WC_BUTTON) && ButtonType() == BS_AUTORADIOBUTTON; }
};

namespace {

constexpr const char* kHwndProperty = "ostrel.hwnd";

// Each widget of a dialog carries the window it stands for.
void Tag(QWidget* w, HWND h) { w->setProperty(kHwndProperty, QVariant::fromValue<void*>(h)); }
HWND TagOf(const QWidget* w) { return static_cast<HWND>(w->property(kHwndProperty).value<void*>()); }

std::vector<HWND__*> g_running;  // the modal dialogs now running, innermost last
std::vector<std::unique_ptr<HWND__>> g_created;  // windows of registered classes, in creation order
void (*g_startDesktop)() = nullptr;

void StartDesktop() {
    if (!qApp && g_startDesktop) g_startDesktop();
}

// The window classes CreateWindowExA knows, by name.
struct WindowClass {
    LPCSTR name;
    WNDPROC proc;
};
const WindowClass kClasses[] = {{TOOLTIPS_CLASS, &ToolTipWndProc}};

// Destroys the windows of registered classes that hOwner owns.
void DestroyOwned(HWND hOwner) {
    for (std::size_t i = g_created.size(); i-- > 0;)
        if (i < g_created.size() && g_created[i]->owner == hOwner) DestroyWindow(g_created[i].get());
}

// A dialog's frame: the window manager's frame once it is shown; before that, its size
// with the frame the window manager gave a dialog now shown (the frames of one desktop's
// dialogs are alike), else with the frame the window manager says it will give.
QMargins FrameBeforeShow(QWidget* w) {
    QMargins frame;
    bool known = false;
    for (const HWND__* d : g_running) {
        const QWidget* shown = d->widget;
        if (shown == w || !shown->isVisible()) continue;
        const QRect outer = shown->frameGeometry(), inner = shown->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
        known = true;
    }
    if (!known && QGuiApplication::platformName() == QLatin1String("xcb")) frame = FrameExtentsBeforeShow(w);
    return frame;
}

QRect FrameOf(QWidget* w) {
    if (w->isVisible()) return w->frameGeometry();
    const QMargins frame = FrameBeforeShow(w);
    return QRect(w->geometry().topLeft() - QPoint(frame.left(), frame.top()), w->size().grownBy(frame));
}

void SendCommand(HWND dlg, int id, HWND from) {
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(from));
}

HWND ControlOf(const QWidget* w) {
    HWND h = HwndOfWidget(w);
    return h && h->dialog != h ? h : nullptr;
}

bool CanFocus(const HWND__* c) { return c->widget->isVisible() && c->widget->isEnabled(); }

// The next (or previous) tab-stop control after `from` in template order, wrapping around.
HWND NextTabItem(HWND dlg, HWND from, bool forward) {
    const int n = static_cast<int>(dlg->controls.size());
    int at = -1;
    for (int i = 0; i < n; i++)
        if (dlg->controls[i].get() == from) at = i;
    if (at < 0) at = forward ? n - 1 : 0;
    for (int step = 1; step <= n; step++) {
        HWND c = dlg->controls[((at + (forward ? step : -step)) % n + n) % n].get();
        if ((c->style & WS_TABSTOP) && CanFocus(c)) return c;
    }
    return nullptr;
}

HWND DefaultButton(HWND dlg) {
    for (auto& c : dlg->controls)
        if (c->Is(WC_BUTTON) && c->ButtonType() == BS_DEFPUSHBUTTON) return c.get();
    return nullptr;
}

// A focused push button is the default one; elsewhere the template's default button is.
void ShowDefaultButton(HWND dlg) {
    HWND focus = ControlOf(QApplication::focusWidget());
    HWND def = focus && focus->dialog == dlg && focus->IsPushButton() ? focus : DefaultButton(dlg);
    for (auto& c : dlg->controls)
        if (c->IsPushButton()) static_cast<QPushButton*>(c->widget)->setDefault(c.get() == def);
}

// The controls of the group that c stands in: from a WS_GROUP control (or the first
// control) up to the next WS_GROUP control.
std::vector<HWND> GroupOf(HWND c) {
    auto& all = c->dialog->controls;
    int first = 0;
    for (int i = 0; i < static_cast<int>(all.size()); i++) {
        if (all[i]->style & WS_GROUP) first = i;
        if (all[i].get() == c) break;
    }
    std::vector<HWND> group;
    for (int i = first; i < static_cast<int>(all.size()); i++) {
        if (i > first && (all[i]->style & WS_GROUP)) break;
        group.push_back(all[i].get());
    }
    return group;
}

// Statics and group boxes take no input; nor does a hidden or disabled control.
bool TakesInput(const HWND__* c) {
    return !c->Is(WC_STATIC) && !(c->Is(WC_BUTTON) && c->ButtonType() == BS_GROUPBOX) && CanFocus(c);
}

// Edit and combo boxes use the arrow keys themselves (DLGC_WANTARROWS).
bool WantsArrows(const HWND__* c) { return c->Is(WC_EDIT) || c->Is(WC_COMBOBOX); }

// An arrow key: the focus goes to the next (or previous) control of the group that takes
// input, round the group; an auto radio button reached so is clicked, which checks it.
void MoveInGroup(HWND c, bool forward) {
    const std::vector<HWND> group = GroupOf(c);
    const int n = static_cast<int>(group.size());
    for (int i = 0; i < n; i++) {
        if (group[i] != c) continue;
        for (int step = 1; step < n; step++) {
            HWND next = group[((i + (forward ? step : -step)) % n + n) % n];
            if (!TakesInput(next)) continue;
            next->widget->setFocus(Qt::OtherFocusReason);
            if (next->IsRadio()) static_cast<QRadioButton*>(next->widget)->click();
            return;
        }
    }
}

// As the button control does, a checked radio button holds its group's tab stop.
void SetRadioTabStop(HWND h, bool checked) { h->style = checked ? h->style | WS_TABSTOP : h->style & ~WS_TABSTOP; }

// Opened by a key, the menu shows its first item highlighted.
void OpenSystemMenu(HWND dlg, QPoint at, bool byKey) {
    GetSystemMenu(dlg, FALSE);
    // Opened once the key or click that asked for it is done with; a choice sends WM_SYSCOMMAND.
    QTimer::singleShot(0, dlg->widget, [dlg, at, byKey] {
        auto* menu = new QMenu(dlg->widget);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const auto& item : dlg->systemMenu->items) {
            if (item.flags & MF_SEPARATOR) {
                menu->addSeparator();
                continue;
            }
            const auto id = static_cast<WPARAM>(item.id);
            // What follows a tab is the item's shortcut: shown as such, and not part of its name.
            const QString text = FromAnsi(item.text.c_str());
            QAction* action = menu->addAction(text.section('\t', 0, 0));
            if (text.contains('\t')) action->setShortcut(QKeySequence(text.section('\t', 1)));
            QObject::connect(action, &QAction::triggered, dlg->widget, [dlg, id] {
                if (!dlg->ended) SendMessageA(dlg, WM_SYSCOMMAND, id, 0);
            });
        }
        menu->popup(at);
        if (byKey && !menu->actions().isEmpty()) menu->setActiveAction(menu->actions().first());
    });
}

// What IsDialogMessage does for a key pressed in a dialog. True when the key was used.
bool DialogKey(HWND dlg, const QKeyEvent* e) {
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = e->key();
    HWND focus = ControlOf(QApplication::focusWidget());
    if (focus && focus->dialog != dlg) focus = nullptr;

    if ((key == Qt::Key_Tab && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) ||
        (key == Qt::Key_Backtab && (mods & ~Qt::ShiftModifier) == Qt::NoModifier)) {
        if (HWND next = NextTabItem(dlg, focus, key == Qt::Key_Tab && mods == Qt::NoModifier))
            next->widget->setFocus(key == Qt::Key_Tab && mods == Qt::NoModifier ? Qt::TabFocusReason
                                                                                 : Qt::BacktabFocusReason);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        HWND button = focus && focus->IsPushButton() ? focus : DefaultButton(dlg);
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
        OpenSystemMenu(dlg, under->mapToGlobal(QPoint(0, key == Qt::Key_Space ? 0 : under->height())), true);
        return true;
    }
    if (key == Qt::Key_F4 && mods == Qt::AltModifier) {
        SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    }
    if (focus && !WantsArrows(focus) &&
        (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)) {
        if (!(mods & Qt::AltModifier)) MoveInGroup(focus, key == Qt::Key_Down || key == Qt::Key_Right);
        return true;
    }
    return false;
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
        HWND dlg = TagOf(static_cast<QWidget*>(obj)->window());
        if (!dlg || dlg->dialog != dlg) return false;
        if (activated) {
            if (obj == dlg->widget && !dlg->enabled) ActivateInnermostDialog();
            return false;
        }
        if (!dlg->enabled) return true;
        if (e->type() == QEvent::KeyPress) return DialogKey(dlg, static_cast<QKeyEvent*>(e));
        return false;
    }
};

void InstallDialogFilter() {
    static DialogEventFilter* filter = nullptr;
    if (filter) return;
    filter = new DialogEventFilter;
    qApp->installEventFilter(filter);
    InstallAccessibility();
    QObject::connect(qApp, &QApplication::focusChanged, filter, [](QWidget*, QWidget* now) {
        if (HWND c = ControlOf(now)) ShowDefaultButton(c->dialog);
    });
}

class DialogWidget : public QWidget {
public:
    DialogWidget(HWND h, QWidget* owner) : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
                                           m_h(h) {}

protected:
    void paintEvent(QPaintEvent*) override {
        m_h->painting = true;
        SendMessageA(m_h, WM_PAINT, 0, 0);
        m_h->painting = false;
    }
    // The close box: SC_CLOSE, which the dialog turns into IDCANCEL.
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        if (m_h->enabled && !m_h->ended) SendMessageA(m_h, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    // A right click on the dialog itself, outside its controls, opens the system menu.
    void contextMenuEvent(QContextMenuEvent* e) override {
        if (e->reason() == QContextMenuEvent::Mouse && !childAt(e->pos())) OpenSystemMenu(m_h, e->globalPos(), false);
    }

private:
    HWND m_h;
};

// Dialog-unit conversion from the template's font, by Win32's rule.
struct BaseUnits {
    int x, y;
    int X(int du) const { return (du * x + 2) / 4; }
    int Y(int du) const { return (du * y + 4) / 8; }
};

QFont TemplateFont(const DLGTEMPLATE& t) {
    // The usual dialog faces are not on Linux desktops; Liberation Sans has their metrics.
    const QString face = FromAnsi(t.fontFace ? t.fontFace : "MS Shell Dlg");
    static const char* const kWindowsFaces[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif",
                                                "Microsoft Sans Serif", "Tahoma", "Arial", "Segoe UI"};
    QFont font(face);
    for (const char* f : kWindowsFaces)
        if (face.compare(QLatin1String(f), Qt::CaseInsensitive) == 0) font = QFont(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(t.pointSize ? t.pointSize : 8);
    font.setWeight(t.weight >= 700 ? QFont::Bold : QFont::Normal);
    return font;
}

BaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    const int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(width / 26 + 1) / 2, fm.height()};
}

// A static's text, with its access key unless SS_NOPREFIX.
QString StaticText(LPCSTR text, DWORD style) {
    const QString s = FromAnsi(text ? text : "");
    return style & SS_NOPREFIX ? s : WithoutAccessKey(s);
}

void CreateControl(HWND dlg, const DLGITEMTEMPLATE& item, const BaseUnits& bu, QButtonGroup** radioGroup) {
    auto c = std::make_unique<HWND__>();
    HWND h = c.get();
    h->dialog = dlg;
    h->id = item.id;
    h->style = item.style;
    h->windowClass = item.windowClass;
    QWidget* parent = dlg->widget;
    const QRect rect(bu.X(item.x), bu.Y(item.y), bu.X(item.cx), bu.Y(item.cy));
    const bool intText = item.text && IS_INTRESOURCE(item.text);
    const QString text = FromAnsi(item.text && !intText ? item.text : "");
    if (item.style & WS_GROUP) *radioGroup = nullptr;

    if (h->Is(WC_BUTTON) && h->ButtonType() == BS_GROUPBOX) {
        auto* box = new QGroupBox(text, parent);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        h->widget = box;
    } else if (h->IsRadio()) {
        auto* radio = new QRadioButton(text, parent);
        radio->setAutoExclusive(false);
        if (!*radioGroup) *radioGroup = new QButtonGroup(parent);
        (*radioGroup)->addButton(radio);
        QObject::connect(radio, &QRadioButton::clicked, radio, [dlg, h] { SendCommand(dlg, h->id, h); });
        QObject::connect(radio, &QRadioButton::toggled, radio, [h](bool on) { SetRadioTabStop(h, on); });
        h->widget = radio;
    } else if (h->Is(WC_BUTTON)) {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, button, [dlg, h] { SendCommand(dlg, h->id, h); });
        h->widget = button;
    } else if (h->Is(WC_EDIT)) {
        auto* edit = new QLineEdit(parent);
        edit->setFrame(item.style & WS_BORDER);
        edit->setMaxLength(INT_MAX);  // the text of an edit box has no length limit
        h->widget = edit;
    } else if (h->Is(WC_COMBOBOX)) {
        auto* combo = new QComboBox(parent);
        combo->setEditable((item.style & 0x3) == CBS_DROPDOWN);
        if (combo->isEditable()) {
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setCompleter(nullptr);
            // Typed text is only text: the list then has no selection. Qt's combo box would
            // select the entry that equals the text once editing ends; only a choice from
            // the list (dropped, or by the arrow keys) selects an entry here.
            QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
            QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, combo, [h] { h->curSel = -1; });
        }
        QObject::connect(combo, &QComboBox::activated, combo, [h](int i) { h->curSel = i; });
        h->widget = combo;
    } else if (item.style & SS_TYPEMASK) {  // SS_ICON: the icon at its own size
        auto* label = new QLabel(parent);
        if (HICON icon = intText ? LoadIconA(nullptr, item.text) : nullptr) label->setPixmap(IconPixmap(icon, 32));
        h->widget = label;
    } else {
        auto* label = new QLabel(StaticText(item.text, item.style), parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        h->widget = label;
    }

    QWidget* w = h->widget;
    Tag(w, h);
    if (h->Is(WC_COMBOBOX)) {
        w->setGeometry(rect.x(), rect.y(), rect.width(), w->sizeHint().height());
    } else if (h->Is(WC_STATIC) && (item.style & SS_TYPEMASK) == SS_ICON) {
        w->setGeometry(rect.x(), rect.y(), 32, 32);
    } else {
        w->setGeometry(rect);
    }
    w->setVisible(item.style & WS_VISIBLE);
    dlg->controls.push_back(std::move(c));
}

// An edit or a combo box is named, for screen readers, by the text label beside it.
void NameUnlabelledControls(HWND dlg) {
    auto& all = dlg->controls;
    auto isLabel = [](const HWND__* c) { return c->Is(WC_STATIC) && !(c->style & SS_TYPEMASK); };
    for (std::size_t i = 0; i < all.size(); i++) {
        if (!all[i]->Is(WC_EDIT) && !all[i]->Is(WC_COMBOBOX)) continue;
        const HWND__* label = i > 0 && isLabel(all[i - 1].get())                ? all[i - 1].get()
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

std::unique_ptr<HWND__> CreateDialogWindow(const DLGTEMPLATE& t, HWND owner) {
    auto dlg = std::make_unique<HWND__>();
    dlg->dialog = dlg.get();
    dlg->style = t.style;
    auto* w = new DialogWidget(dlg.get(), owner ? owner->widget : nullptr);
    dlg->widget = w;
    Tag(w, dlg.get());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->setWindowTitle(FromAnsi(t.caption ? t.caption : ""));
    const QFont font = TemplateFont(t);
    w->setFont(font);
    const BaseUnits bu = BaseUnitsOf(font);
    w->setFixedSize(bu.X(t.cx), bu.Y(t.cy));
    if (owner) w->setWindowModality(Qt::WindowModal);
    QButtonGroup* radioGroup = nullptr;
    for (int i = 0; i < t.itemCount; i++) CreateControl(dlg.get(), t.items[i], bu, &radioGroup);
    // Group boxes stand behind the controls they frame.
    for (auto& c : dlg->controls)
        if (c->Is(WC_BUTTON) && c->ButtonType() == BS_GROUPBOX) c->widget->lower();
    NameUnlabelledControls(dlg.get());
    return dlg;
}

LRESULT ControlMessage(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    QWidget* w = h->widget;
    auto* combo = qobject_cast<QComboBox*>(w);
    auto* button = qobject_cast<QAbstractButton*>(w);
    switch (msg) {
        case WM_GETDLGCODE:
            return h->IsRadio() ? DLGC_BUTTON | DLGC_RADIOBUTTON : 0;
        case BM_GETCHECK:
            return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        case BM_SETCHECK:
            if (button && button->isCheckable()) {
                QButtonGroup* group = button->group();
                if (group) group->setExclusive(false);  // an exclusive group cannot uncheck its last button
                button->setChecked(wParam == BST_CHECKED);
                if (group) group->setExclusive(true);
            }
            if (h->IsRadio()) SetRadioTabStop(h, wParam == BST_CHECKED);
            return 0;
        case CB_ADDSTRING: {
            if (!combo || !lParam) return CB_ERR;
            const QString s = FromAnsi(reinterpret_cast<LPCSTR>(lParam));
            int at = combo->count();
            if (h->style & CBS_SORT) {
                at = 0;
                while (at < combo->count() && combo->itemText(at).compare(s, Qt::CaseInsensitive) <= 0) at++;
            }
            combo->insertItem(at, s);
            if (h->curSel >= at) h->curSel++;
            combo->setCurrentIndex(h->curSel);  // adding an entry selects nothing
            return at;
        }
        case CB_GETCOUNT:
            return combo ? combo->count() : CB_ERR;
        case CB_GETCURSEL:
            return combo ? h->curSel : CB_ERR;
        case CB_SETCURSEL: {
            if (!combo) return CB_ERR;
            const int i = static_cast<int>(static_cast<std::intptr_t>(wParam));
            h->curSel = i >= 0 && i < combo->count() ? i : -1;
            combo->setCurrentIndex(h->curSel);
            return h->curSel >= 0 ? h->curSel : CB_ERR;
        }
        default:
            return 0;
    }
}

// The owner of a running modal dialog takes no input. Its controls are disabled, so that a
// screen reader knows, but keep their look, as on Win32, where only the owner window is
// disabled; the focus goes back where it was. (The dialog widget itself stays enabled:
// the modal box is its child.)
void EnableDialog(HWND dlg, bool enable) {
    dlg->enabled = enable;
    if (!enable) dlg->focusBefore = dlg->widget->focusWidget();
    for (auto& c : dlg->controls) {
        QWidget* w = c->widget;
        QPalette p;
        if (!enable) {
            p = w->palette();
            for (int r = 0; r < QPalette::NColorRoles; r++)
                p.setColor(QPalette::Disabled, QPalette::ColorRole(r), p.color(QPalette::Active, QPalette::ColorRole(r)));
        }
        w->setPalette(p);
        w->setEnabled(enable);
    }
    if (enable && dlg->focusBefore) dlg->focusBefore->setFocus(Qt::OtherFocusReason);
}

QString WindowText(HWND h) {
    QWidget* w = h->widget;
    if (h->dialog == h) return w->windowTitle();
    if (h->Is(WC_EDIT)) return static_cast<QLineEdit*>(w)->text();
    if (h->Is(WC_COMBOBOX)) return static_cast<QComboBox*>(w)->currentText();
    if (h->Is(WC_BUTTON) && h->ButtonType() == BS_GROUPBOX) return static_cast<QGroupBox*>(w)->title();
    if (h->Is(WC_BUTTON)) return static_cast<QAbstractButton*>(w)->text();
    return static_cast<QLabel*>(w)->text();
}

}  // namespace

QWidget* QtWidgetOf(HWND hWnd) { return hWnd ? hWnd->widget : nullptr; }

QString WithoutAccessKey(QString text) {
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
}

HWND HwndOfWidget(const QWidget* w) {
    for (; w; w = w->parentWidget())
        if (HWND h = TagOf(w)) return h;
    return nullptr;
}

INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam) {
    HRSRC res = FindResourceA(hInstance, lpTemplateName, RT_DIALOG);
    if (!res || !lpDialogFunc) return -1;
    StartDesktop();
    InstallDialogFilter();
    std::unique_ptr<HWND__> dlg = CreateDialogWindow(*static_cast<const DLGTEMPLATE*>(LockResource(LoadResource(hInstance, res))), hWndParent);
    HWND h = dlg.get();
    h->wndProc = &DefDlgProcA;
    h->dlgProc = lpDialogFunc;
    g_running.push_back(h);
    if (hWndParent) EnableDialog(hWndParent, false);

    HWND first = NextTabItem(h, nullptr, true);
    const bool setFocus = SendMessageA(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), dwInitParam) != 0;
    if (!h->ended) {
        h->widget->show();
        h->widget->raise();
        h->widget->activateWindow();
        if (setFocus && (first = NextTabItem(h, nullptr, true))) first->widget->setFocus(Qt::OtherFocusReason);
        ShowDefaultButton(h);
        QEventLoop loop;
        h->loop = &loop;
        loop.exec(QEventLoop::DialogExec);
        h->loop = nullptr;
    }
    DestroyOwned(h);
    h->widget->hide();
    g_running.pop_back();
    if (hWndParent) {
        EnableDialog(hWndParent, true);
        hWndParent->widget->activateWindow();
    }
    delete h->widget;
    return h->result;
}

BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    if (!hDlg || hDlg->dialog != hDlg) return FALSE;
    hDlg->ended = true;
    hDlg->result = nResult;
    if (hDlg->loop) hDlg->loop->exit();
    return TRUE;
}

LRESULT CALLBACK DefDlgProcA(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!hDlg || hDlg->dialog != hDlg) return 0;
    // The dialog procedure first. What it handles returns DWLP_MSGRESULT, but for the
    // messages whose answer is the procedure's own.
    hDlg->msgResult = 0;
    if (const INT_PTR handled = hDlg->dlgProc ? hDlg->dlgProc(hDlg, msg, wParam, lParam) : FALSE)
        return msg == WM_INITDIALOG || msg == WM_QUERYDRAGICON ? handled : hDlg->msgResult;
    switch (msg) {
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
            HICON old = hDlg->icons[which];
            hDlg->icons[which] = reinterpret_cast<HICON>(lParam);
            if (HICON icon = hDlg->icons[1] ? hDlg->icons[1] : hDlg->icons[0]) hDlg->widget->setWindowIcon(IconOf(icon));
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            BeginPaint(hDlg, &ps);
            EndPaint(hDlg, &ps);
            return 0;
        }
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

LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!hWnd) return 0;
    if (hWnd->classProc) return hWnd->classProc(hWnd, msg, wParam, lParam);
    if (hWnd->dialog == hWnd) return CallWindowProcA(hWnd->wndProc, hWnd, msg, wParam, lParam);
    switch (msg) {
        case WM_GETTEXTLENGTH:
            return GetWindowTextLengthA(hWnd);
        case WM_GETTEXT:
            return GetWindowTextA(hWnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
        case WM_SETTEXT:
            return SetWindowTextA(hWnd, reinterpret_cast<LPCSTR>(lParam));
        default:
            return ControlMessage(hWnd, msg, wParam, lParam);
    }
}

LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex) {
    if (!hWnd || hWnd->dialog != hWnd) return 0;
    if (nIndex == GWLP_WNDPROC) return reinterpret_cast<LONG_PTR>(hWnd->wndProc);
    return nIndex == DWLP_MSGRESULT ? hWnd->msgResult : 0;
}

LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    if (!hWnd || hWnd->dialog != hWnd) return 0;
    const LONG_PTR old = GetWindowLongPtrA(hWnd, nIndex);
    if (nIndex == GWLP_WNDPROC) hWnd->wndProc = reinterpret_cast<WNDPROC>(dwNewLong);
    else if (nIndex == DWLP_MSGRESULT) hWnd->msgResult = dwNewLong;
    return old;
}

LRESULT CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, msg, wParam, lParam) : 0;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    if (!hDlg) return nullptr;
    for (auto& c : hDlg->controls)
        if (c->id == nIDDlgItem) return c.get();
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) { return hWnd ? hWnd->id : 0; }

HWND GetWindow(HWND hWnd, UINT uCmd) {
    if (!hWnd) return nullptr;
    if (uCmd == GW_CHILD) return hWnd->controls.empty() ? nullptr : hWnd->controls.front().get();
    if (uCmd == GW_OWNER) {
        if (hWnd->owner) return hWnd->owner;
        const QWidget* owner = hWnd->dialog == hWnd ? hWnd->widget->parentWidget() : nullptr;
        return owner ? HwndOfWidget(owner) : nullptr;
    }
    if (uCmd != GW_HWNDNEXT || hWnd->dialog == hWnd) return nullptr;
    auto& all = hWnd->dialog->controls;
    for (std::size_t i = 0; i + 1 < all.size(); i++)
        if (all[i].get() == hWnd) return all[i + 1].get();
    return nullptr;
}

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    if (!hWnd || nIndex != GWL_STYLE) return 0;
    return static_cast<LONG>(hWnd->style);
}

int GetWindowTextLengthA(HWND hWnd) { return hWnd ? static_cast<int>(ToAnsi(WindowText(hWnd)).size()) : 0; }

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (!hWnd || !lpString || nMaxCount <= 0) return 0;
    const std::string s = ToAnsi(WindowText(hWnd));
    const int n = std::min(static_cast<int>(s.size()), nMaxCount - 1);
    s.copy(lpString, static_cast<std::size_t>(n));
    lpString[n] = '\0';
    return n;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!hWnd) return FALSE;
    const QString s = FromAnsi(lpString ? lpString : "");
    QWidget* w = hWnd->widget;
    if (hWnd->dialog == hWnd) w->setWindowTitle(s);
    else if (hWnd->Is(WC_EDIT)) static_cast<QLineEdit*>(w)->setText(s);
    else if (hWnd->Is(WC_COMBOBOX)) static_cast<QComboBox*>(w)->setEditText(s);
    else if (hWnd->Is(WC_BUTTON) && hWnd->ButtonType() == BS_GROUPBOX) static_cast<QGroupBox*>(w)->setTitle(s);
    else if (hWnd->Is(WC_BUTTON)) static_cast<QAbstractButton*>(w)->setText(s);
    else static_cast<QLabel*>(w)->setText(StaticText(lpString, hWnd->style));
    return TRUE;
}

HWND GetFocus() {
    HWND h = HwndOfWidget(QApplication::focusWidget());
    return h;
}

HWND GetActiveWindow() { return g_running.empty() ? nullptr : g_running.back(); }

BOOL IsIconic(HWND hWnd) { return hWnd && hWnd->widget->isMinimized(); }

BOOL IsWindowEnabled(HWND hWnd) {
    if (!hWnd) return FALSE;
    return hWnd->dialog == hWnd ? hWnd->enabled : hWnd->widget->isEnabled();
}

BOOL GetClientRect(HWND hWnd, RECT* lpRect) {
    if (!hWnd || !lpRect) return FALSE;
    *lpRect = {0, 0, hWnd->widget->width(), hWnd->widget->height()};
    return TRUE;
}

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert) {
    if (!hWnd || hWnd->dialog != hWnd || !(hWnd->style & WS_SYSMENU)) return nullptr;
    if (!hWnd->systemMenu || bRevert) {
        // The standard entries for a dialog frame without minimise and maximise boxes.
        hWnd->systemMenu = std::make_unique<HMENU__>();
        hWnd->systemMenu->items = {{MF_STRING, SC_MOVE, "&Move"}, {MF_SEPARATOR, 0, ""}, {MF_STRING, SC_CLOSE, "&Close\tAlt+F4"}};
    }
    return bRevert ? nullptr : hWnd->systemMenu.get();
}

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem) {
    if (!hMenu) return FALSE;
    hMenu->items.push_back({uFlags, uIDNewItem, (uFlags & MF_SEPARATOR) || !lpNewItem ? "" : lpNewItem});
    return TRUE;
}

int GetMenuItemCount(HMENU hMenu) { return hMenu ? static_cast<int>(hMenu->items.size()) : -1; }

HDC BeginPaint(HWND hWnd, PAINTSTRUCT* lpPaint) {
    if (!hWnd || !lpPaint) return nullptr;
    auto* hdc = new HDC__;
    // Painting on a widget is possible only while Qt paints it.
    if (hWnd->painting) hdc->painter.begin(hWnd->widget);
    *lpPaint = {hdc, TRUE, {0, 0, hWnd->widget->width(), hWnd->widget->height()}};
    return hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* lpPaint) {
    if (!lpPaint || !lpPaint->hdc) return FALSE;
    delete lpPaint->hdc;
    return TRUE;
}

BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon) {
    if (!hDC || !hIcon || !hDC->painter.isActive()) return FALSE;
    hDC->painter.drawPixmap(x, y, IconPixmap(hIcon, GetSystemMetrics(SM_CXICON)));
    return TRUE;
}

int GetSystemMetrics(int nIndex) { return nIndex == SM_CXICON || nIndex == SM_CYICON ? 32 : 0; }

// Qt's widgets need no registration of control classes; the desktop session starts here.
void InitCommonControls() { StartDesktop(); }

void SetDesktopStarter(void (*start)()) { g_startDesktop = start; }

HWND CreateWindowExA(DWORD, LPCSTR lpClassName, LPCSTR, DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                     HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
    const WindowClass* cls = nullptr;
    for (const WindowClass& c : kClasses)
        if (lpClassName && std::strcmp(c.name, lpClassName) == 0) cls = &c;
    if (!cls) return nullptr;
    auto w = std::make_unique<HWND__>();
    w->windowClass = cls->name;
    w->style = dwStyle;
    w->classProc = cls->proc;
    w->owner = hWndParent;
    HWND h = w.get();
    g_created.push_back(std::move(w));
    CREATESTRUCTA cs{lpParam, hInstance, hMenu, hWndParent, nHeight, nWidth, Y, X, static_cast<LONG>(dwStyle),
                     nullptr, lpClassName, 0};
    if (SendMessageA(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        return nullptr;
    }
    return h;
}

BOOL DestroyWindow(HWND hWnd) {
    for (auto it = g_created.begin(); it != g_created.end(); ++it) {
        if (it->get() != hWnd) continue;
        SendMessageA(hWnd, WM_DESTROY, 0, 0);
        g_created.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL GetWindowRect(HWND hWnd, RECT* lpRect) {
    if (!hWnd || !lpRect || !hWnd->widget) return FALSE;
    QWidget* w = hWnd->widget;
    QRect r;
    if (w->isWindow()) {
        r = FrameOf(w);
    } else {
        r = QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    *lpRect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND, int X, int Y, int, int, UINT uFlags) {
    if (!hWnd || !hWnd->widget || hWnd->dialog != hWnd) return FALSE;
    // On Wayland the compositor places every window; a position asked for is not applied.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return TRUE;
    // A window's position is that of its frame, as on Win32. Before the window shows, Qt
    // places its inside: the frame it will get is added.
    if (!(uFlags & SWP_NOSIZE)) return FALSE;
    QWidget* w = hWnd->widget;
    if (w->isVisible()) {
        w->move(X, Y);
    } else {
        const QMargins frame = FrameBeforeShow(w);
        w->setGeometry(QRect(QPoint(X + frame.left(), Y + frame.top()), w->size()));
    }
    return TRUE;
}

BOOL IsWindowVisible(HWND hWnd) { return hWnd && hWnd->widget && hWnd->widget->isVisible(); }

HMONITOR MonitorFromWindow(HWND hWnd, DWORD) {
    QScreen* screen = hWnd && hWnd->widget ? hWnd->widget->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return reinterpret_cast<HMONITOR>(screen);
}

BOOL GetMonitorInfoA(HMONITOR hMonitor, MONITORINFO* lpmi) {
    auto* screen = reinterpret_cast<QScreen*>(hMonitor);
    if (!screen || !lpmi || lpmi->cbSize < sizeof(MONITORINFO)) return FALSE;
    const QRect all = screen->geometry(), work = screen->availableGeometry();
    lpmi->rcMonitor = {all.left(), all.top(), all.left() + all.width(), all.top() + all.height()};
    lpmi->rcWork = {work.left(), work.top(), work.left() + work.width(), work.top() + work.height()};
    lpmi->dwFlags = screen == QGuiApplication::primaryScreen() ? 1 : 0;
    return TRUE;
}
