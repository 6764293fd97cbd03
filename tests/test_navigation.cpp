// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard rules of the dialog manager as a table (navigation_rows.txt, which the
// Windows build's test also runs under Wine's dialog manager): a small dialog with a radio
// group that holds a disabled and a hidden button and starts at its group box, a label with
// the combo box it names, and a row of push buttons with a disabled one; from each control
// that can have the focus, Tab, Shift+Tab and the four arrow keys, and where the focus goes;
// and GetNextDlgGroupItem from it (Next, Previous), which passes over hidden and disabled
// controls alike.
// Each row starts afresh: the dialog open, the first radio button checked (so it holds its
// group's tab stop), the focus on the row's control.
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <vector>

#include "OstrelExt.h"
#include "Window.h"

namespace {

enum : int { kEdit = 101, kFrame, kRadio1, kRadio2, kRadio3, kRadio4, kLabel, kCombo, kButton1, kButton2 };

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

const OSTREL_DLGITEMTEMPLATE kItems[] = {
    {WC_EDIT, kEdit, "", 10, 10, 60, 12, kChild | WS_BORDER | WS_TABSTOP | WS_GROUP},
    {WC_BUTTON, kFrame, "Group", 10, 30, 80, 70, kChild | BS_GROUPBOX | WS_GROUP},
    {WC_BUTTON, kRadio1, "One", 20, 40, 50, 10, kChild | BS_AUTORADIOBUTTON},
    {WC_BUTTON, kRadio2, "Two (disabled)", 20, 52, 50, 10, kChild | BS_AUTORADIOBUTTON},
    {WC_BUTTON, kRadio3, "Three (hidden)", 20, 64, 50, 10, WS_CHILD | BS_AUTORADIOBUTTON},
    {WC_BUTTON, kRadio4, "Four", 20, 76, 50, 10, kChild | BS_AUTORADIOBUTTON},
    {WC_STATIC, kLabel, "&Rate", 100, 30, 40, 8, kChild | SS_LEFT | WS_GROUP},
    {WC_COMBOBOX, kCombo, "", 100, 40, 50, 60, kChild | CBS_DROPDOWN | WS_TABSTOP},
    {WC_BUTTON, kButton1, "A", 10, 110, 40, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP},
    {WC_BUTTON, kButton2, "B (disabled)", 55, 110, 40, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP},
    {WC_BUTTON, IDOK, "OK", 100, 110, 40, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
};

const OSTREL_DLGTEMPLATE kTemplate = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 160, 130,
                               "Navigation", "MS Shell Dlg", 8, FW_NORMAL, DEFAULT_CHARSET,
                               kItems, static_cast<int>(std::size(kItems))};

const DLGTEMPLATE* Template(const OSTREL_DLGTEMPLATE& t) { return reinterpret_cast<const DLGTEMPLATE*>(&t); }

enum Key { Tab, ShiftTab, Up, Down, Left, Right, Next, Previous, kKeyCount };
const char* const kKeyNames[] = {"Tab", "Shift+Tab", "Up", "Down", "Left", "Right", "Next", "Previous"};

struct Named {
    const char* name;
    int id;
};
const Named kNames[] = {{"edit", kEdit},     {"frame", kFrame}, {"radio1", kRadio1}, {"radio2", kRadio2},
                        {"radio3", kRadio3}, {"radio4", kRadio4}, {"label", kLabel}, {"combo", kCombo},
                        {"A", kButton1},     {"B", kButton2},   {"OK", IDOK}};

int IdOf(const QByteArray& name) {
    for (const Named& n : kNames)
        if (name == n.name) return n.id;
    return -1;
}

INT_PTR CALLBACK NavigationProc(HWND dlg, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG) return FALSE;
    // Disabled as a program would disable them, before the dialog shows.
    QtWidgetOf(GetDlgItem(dlg, kRadio2))->setEnabled(false);
    QtWidgetOf(GetDlgItem(dlg, kButton2))->setEnabled(false);
    SendMessageA(GetDlgItem(dlg, kRadio1), BM_SETCHECK, BST_CHECKED, 0);
    return TRUE;
}

void Press(Key key) {
    static const Qt::Key kQtKeys[] = {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right};
    QTest::keyClick(static_cast<QWidget*>(nullptr), kQtKeys[key], key == ShiftTab ? Qt::ShiftModifier : Qt::NoModifier);
}

}  // namespace

class NavigationTests : public QObject {
    Q_OBJECT

private slots:
    void keys_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QFile rows(QStringLiteral(NAVIGATION_ROWS));
        QVERIFY2(rows.open(QIODevice::ReadOnly), NAVIGATION_ROWS);
        int count = 0;
        while (!rows.atEnd()) {
            const QByteArray line = rows.readLine().trimmed();
            if (line.isEmpty() || line.startsWith('#')) continue;
            const QList<QByteArray> f = line.simplified().split(' ');
            const int key = f.size() == 3 ? static_cast<int>(std::find(std::begin(kKeyNames), std::end(kKeyNames), f[1]) - std::begin(kKeyNames)) : kKeyCount;
            QVERIFY2(f.size() == 3 && IdOf(f[0]) > 0 && key < kKeyCount && IdOf(f[2]) > 0, line.constData());
            QTest::addRow("%s %s", f[0].constData(), f[1].constData()) << IdOf(f[0]) << key << IdOf(f[2]);
            count++;
        }
        QVERIFY(count > 0);
    }

    void keys() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        int focus = 0;
        bool ran = false;
        QTimer::singleShot(0, [&] {
            HWND dlg = GetActiveWindow();
            if (dlg && QTest::qWaitForWindowActive(QtWidgetOf(dlg))) {
                QtWidgetOf(GetDlgItem(dlg, from))->setFocus(Qt::OtherFocusReason);
                if (QTest::qWaitFor([&] { return GetDlgCtrlID(GetFocus()) == from; }, 2000)) {
                    if (key == Next || key == Previous) {
                        focus = GetDlgCtrlID(GetNextDlgGroupItem(dlg, GetDlgItem(dlg, from), key == Previous));
                    } else {
                        Press(static_cast<Key>(key));
                        QTest::qWait(0);
                        focus = GetDlgCtrlID(GetFocus());
                    }
                    ran = true;
                }
            }
            EndDialog(dlg, IDCANCEL);
        });
        QCOMPARE(DialogBoxIndirectParamA(nullptr, Template(kTemplate), nullptr, &NavigationProc, 0), INT_PTR(IDCANCEL));
        QVERIFY2(ran, "the dialog did not become active with the focus on the row's control");
        QCOMPARE(focus, to);
    }

    // The default push button: the dialog names it (DM_GETDEFID) and it shows as the one
    // Enter presses (to Qt and screen readers too), until the focus is on another push
    // button, which then shows so.
    void default_button() {
        LRESULT codes[4] = {}, defIds[2] = {};
        bool shown[4] = {};
        auto showsAsDefault = [](HWND button) { return qobject_cast<QPushButton*>(QtWidgetOf(button))->isDefault(); };
        bool ran = false;
        QTimer::singleShot(0, [&] {
            HWND dlg = GetActiveWindow();
            if (dlg && QTest::qWaitForWindowActive(QtWidgetOf(dlg))) {
                defIds[0] = SendMessageA(dlg, DM_GETDEFID, 0, 0);
                codes[0] = SendMessageA(GetDlgItem(dlg, kButton1), WM_GETDLGCODE, 0, 0);
                codes[1] = SendMessageA(GetDlgItem(dlg, IDOK), WM_GETDLGCODE, 0, 0);
                shown[0] = showsAsDefault(GetDlgItem(dlg, kButton1));
                shown[1] = showsAsDefault(GetDlgItem(dlg, IDOK));
                QtWidgetOf(GetDlgItem(dlg, kButton1))->setFocus(Qt::OtherFocusReason);
                ran = QTest::qWaitFor([&] { return GetDlgCtrlID(GetFocus()) == kButton1; }, 2000);
                defIds[1] = SendMessageA(dlg, DM_GETDEFID, 0, 0);
                codes[2] = SendMessageA(GetDlgItem(dlg, kButton1), WM_GETDLGCODE, 0, 0);
                codes[3] = SendMessageA(GetDlgItem(dlg, IDOK), WM_GETDLGCODE, 0, 0);
                shown[2] = showsAsDefault(GetDlgItem(dlg, kButton1));
                shown[3] = showsAsDefault(GetDlgItem(dlg, IDOK));
            }
            EndDialog(dlg, IDCANCEL);
        });
        QCOMPARE(DialogBoxIndirectParamA(nullptr, Template(kTemplate), nullptr, &NavigationProc, 0), INT_PTR(IDCANCEL));
        QVERIFY(ran);
        const LRESULT okIsDefault = MAKELPARAM(IDOK, DC_HASDEFID);
        QCOMPARE(defIds[0], okIsDefault);
        QCOMPARE(codes[0], DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
        QCOMPARE(codes[1], DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
        QCOMPARE(defIds[1], okIsDefault);
        QCOMPARE(codes[2], DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
        QCOMPARE(codes[3], DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
        QCOMPARE((std::vector<bool>(std::begin(shown), std::end(shown))), (std::vector<bool>{false, true, true, false}));
    }

    // A control of a class nobody registered: the dialog is not made (-1, and its procedure
    // never sees WM_INITDIALOG), unless the template has DS_NOFAILCREATE, where the dialog
    // runs without that control.
    void unknown_class_data() {
        QTest::addColumn<DWORD>("extraStyle");
        QTest::addColumn<bool>("made");
        QTest::addRow("fails the dialog") << DWORD(0) << false;
        QTest::addRow("DS_NOFAILCREATE") << DS_NOFAILCREATE << true;
    }
    void unknown_class() {
        QFETCH(DWORD, extraStyle);
        QFETCH(bool, made);
        static bool initialised;
        initialised = false;
        const OSTREL_DLGITEMTEMPLATE items[] = {
            {WC_EDIT, kEdit, "", 10, 10, 60, 12, kChild | WS_BORDER | WS_TABSTOP | WS_GROUP},
            {"NoSuchClass", kLabel, "", 10, 30, 60, 12, kChild},
            {WC_BUTTON, IDOK, "OK", 100, 110, 40, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP},
        };
        OSTREL_DLGTEMPLATE t = kTemplate;
        t.style |= extraStyle;
        t.items = items;
        t.itemCount = static_cast<int>(std::size(items));
        HWND label = nullptr, edit = nullptr;
        QTimer::singleShot(0, [&] {
            if (HWND dlg = GetActiveWindow()) {
                label = GetDlgItem(dlg, kLabel);
                edit = GetDlgItem(dlg, kEdit);
                EndDialog(dlg, IDCANCEL);
            }
        });
        SetLastError(ERROR_SUCCESS);
        const INT_PTR result = DialogBoxIndirectParamA(nullptr, Template(t), nullptr, [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR {
            if (msg == WM_INITDIALOG) initialised = true;
            return msg == WM_INITDIALOG;
        }, 0);
        QCOMPARE(result, made ? INT_PTR(IDCANCEL) : INT_PTR(-1));
        QCOMPARE(initialised, made);
        if (made) {
            QVERIFY(edit);
            QVERIFY(!label);
        } else {
            QCOMPARE(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
            QCoreApplication::processEvents();  // the timer finds no dialog to end
        }
    }
};

QTEST_MAIN(NavigationTests)
#include "test_navigation.moc"
