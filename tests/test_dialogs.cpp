// SPDX-License-Identifier: GPL-3.0-or-later
// The real dialogs under Qt's offscreen platform. Keys go to whatever has the focus,
// as a user's would; mouse clicks go where a user would click.
#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <fstream>
#include <functional>

#include "AboutBox.h"
#include "ConsoleRoots.h"
#include "Accessibility.h"
#include "Icons.h"
#include "MonitorPeer.h"
#include "Pty.h"
#include "RateTable.h"
#include "TransmitterApp.h"
#include "TransmitterDlg.h"
#include "Window.h"
#include "resource.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's runtime: the bytes of heap allocated and not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr INT_PTR kLeftOpen = 77;  // what DoModal returns when the script left the dialog open

QWidget* Control(HWND dlg, int id) { return QtWidgetOf(GetDlgItem(dlg, id)); }

void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), static_cast<Qt::Key>(key), mods);
}

void Type(const QString& text) { QTest::keyClicks(static_cast<QWidget*>(nullptr), text); }

void Click(HWND dlg, int id) { QTest::mouseClick(Control(dlg, id), Qt::LeftButton); }

int FocusId() { return GetDlgCtrlID(GetFocus()); }

QString Text(HWND h) {
    char buf[256];
    const int n = GetWindowTextA(h, buf, sizeof buf);
    return QString::fromLatin1(buf, n);
}

// Runs `run` (DoModal or InitInstance); once the dialog is up and active, the script
// plays; whatever it leaves open is then closed with kLeftOpen.
template <typename Run>
auto WithScript(Run run, const std::function<void(HWND)>& script) {
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (HWND open = GetActiveWindow()) EndDialog(open, kLeftOpen);
    });
    QTimer::singleShot(0, [&] {
        HWND dlg = GetActiveWindow();
        if (dlg && QTest::qWaitForWindowActive(QtWidgetOf(dlg), WaitMs(10000))) script(dlg);
        else QTest::qFail("the dialog did not become active", __FILE__, __LINE__);
        closer.start(10);
    });
    // A script stuck inside a box it opened fails, rather than hanging the run.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        QTest::qFail("the script did not finish", __FILE__, __LINE__);
        closer.start(10);
    });
    watchdog.start(WaitMs(120000));
    return run();
}

INT_PTR RunMain(CTransmitterDlg& dlg, const std::function<void(HWND)>& script) {
    return WithScript([&] { return dlg.DoModal(); }, script);
}

// The dialog as the application's main window, as InitInstance makes it: About boxes
// then have it as their owner.
struct AsMainWindow {
    explicit AsMainWindow(CWnd* dlg) { theApp.m_pMainWnd = dlg; }
    ~AsMainWindow() { theApp.m_pMainWnd = nullptr; }
};

// The menu now open, as the user sees it.
QMenu* OpenMenu() {
    QMenu* menu = nullptr;
    if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, WaitMs(10000)))
        return nullptr;
    return menu;
}

// What runs while it lives writes to standard error; Take() gives it.
class StderrCapture {
public:
    StderrCapture() : m_file(std::tmpfile()), m_saved(dup(2)) {
        std::fflush(stderr);
        dup2(fileno(m_file), 2);
    }
    ~StderrCapture() { Restore(); }
    std::string Take() {
        Restore();
        std::rewind(m_file);
        std::string text;
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, m_file)) > 0;) text.append(buf, n);
        return text;
    }

private:
    void Restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    FILE* m_file;
    int m_saved;
};

// The text of the tip that a press shows at Transmit, while it shows.
QString TrackingTip(HWND dlg) {
    auto* tip = QtWidgetOf(dlg)->findChild<QLabel*>(QStringLiteral("tracking-tip"));
    return tip && tip->isVisible() ? tip->text() : QString();
}

// A loopback port that nothing listens on: a connect there is refused.
int RefusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), len);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

}  // namespace

class DialogTests : public QObject {
    Q_OBJECT

private:
    PortsDir ports;
    Pty pty;

private slots:
    void initTestCase() {
        InstallAccessibility();  // as the program does at start
        ports.Map(1, pty.path);
    }

    void startsWithItsDefaults() {
        CTransmitterDlg dlg;
        QCOMPARE(RunMain(dlg, [](HWND h) {
                     QCOMPARE(QtWidgetOf(h)->windowTitle(), QStringLiteral("KISS Mode Ostrel"));
                     QCOMPARE(SendMessageA(GetDlgItem(h, IDC_COM1), BM_GETCHECK, 0, 0), LRESULT(BST_CHECKED));
                     for (int id = IDC_COM2; id <= IDC_COM8; id++)
                         QCOMPARE(SendMessageA(GetDlgItem(h, id), BM_GETCHECK, 0, 0), LRESULT(BST_UNCHECKED));
                     QCOMPARE(Text(GetDlgItem(h, IDC_CALLSIGN)), QStringLiteral("N0NE"));
                     QCOMPARE(Text(GetDlgItem(h, IDC_BAUD)), QStringLiteral(" 1200"));
                     QCOMPARE(SendMessageA(GetDlgItem(h, IDC_BAUD), CB_GETCURSEL, 0, 0), LRESULT(0));
                     QCOMPARE(FocusId(), IDOK);
                     // The window's icon is the program's, at the sizes the desktop asks for.
                     const QIcon icon = QtWidgetOf(h)->windowIcon();
                     for (int size : {16, 32, 48}) QVERIFY(icon.availableSizes().contains(QSize(size, size)));
                 }),
                 kLeftOpen);
        QVERIFY(dlg.m_hIcon);
        QCOMPARE(IconImageCount(dlg.m_hIcon), 9);
    }

    void minimisedWindowShowsTheIcon() {
        CTransmitterDlg dlg;
        RunMain(dlg, [&](HWND h) {
            QCOMPARE(reinterpret_cast<HICON>(SendMessageA(h, WM_QUERYDRAGICON, 0, 0)), dlg.m_hIcon);
            QWidget* w = QtWidgetOf(h);
            const QColor normal = w->grab().toImage().pixelColor(w->width() / 2, w->height() / 2);
            w->setWindowState(Qt::WindowMinimized);
            QTRY_VERIFY_WITH_TIMEOUT(IsIconic(h), WaitMs(10000));
            // Painted now, the window itself is the icon in the middle of a plain background.
            QImage image(w->size(), QImage::Format_ARGB32);
            w->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            const QColor background = w->palette().window().color();
            const QRect icon((w->width() - 32 + 1) / 2, (w->height() - 32 + 1) / 2, 32, 32);
            int inside = 0, outside = 0;
            for (int y = 0; y < image.height(); y++)
                for (int x = 0; x < image.width(); x++)
                    if (image.pixelColor(x, y) != background) (icon.contains(x, y) ? inside : outside)++;
            QVERIFY2(inside > 600, qPrintable(QString::number(inside)));  // most of the icon's 1,024 pixels
            QCOMPARE(outside, 0);
            QVERIFY(image.pixelColor(w->width() / 2, w->height() / 2) != normal);
            w->setWindowState(Qt::WindowNoState);
        });
    }

    void noTextIsClipped() {
        // Every label and button shows its whole text in the room its template gives it.
        auto check = [](HWND dlg) {
            for (QWidget* w : QtWidgetOf(dlg)->findChildren<QWidget*>()) {
                if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
                    QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width() &&
                                 label->fontMetrics().height() <= label->height(),
                             qPrintable(QStringLiteral("%1: %2 px of text in %3 px").arg(label->text())
                                            .arg(label->fontMetrics().horizontalAdvance(label->text())).arg(label->width())));
                if (auto* radio = qobject_cast<QRadioButton*>(w))
                    QVERIFY2(radio->sizeHint().width() <= radio->width(), qPrintable(radio->text()));
                else if (auto* button = qobject_cast<QPushButton*>(w))
                    QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) + 8 <= button->width(),
                             qPrintable(button->text()));
            }
        };
        CTransmitterDlg dlg;
        AsMainWindow main(&dlg);
        RunMain(dlg, [&](HWND h) {
            check(h);
            Key(Qt::Key_Space, Qt::AltModifier);
            QVERIFY(OpenMenu());
            QTimer::singleShot(0, [&] {
                HWND about = GetActiveWindow();
                QVERIFY(about != h && QTest::qWaitForWindowActive(QtWidgetOf(about), WaitMs(10000)));
                check(about);
                Key(Qt::Key_Escape);
            });
            Key(Qt::Key_A);
        });
    }

    void listHoldsTheRatesInOrder() {
        CTransmitterDlg dlg;
        RunMain(dlg, [](HWND h) {
            auto* combo = qobject_cast<QComboBox*>(Control(h, IDC_BAUD));
            QVERIFY(combo && combo->isEditable());
            QStringList items;
            for (int i = 0; i < combo->count(); i++) items << combo->itemText(i);
            // The rate table's, each as wide as the widest, so that the sorted list runs in numeric order.
            QStringList rates;
            for (const DWORD rate : g_RateTable)
                rates << QString::number(rate).rightJustified(QString::number(g_RateTable[RATE_COUNT - 1]).size());
            QCOMPARE(items, rates);
        });
    }

    void tabVisitsOnlyTabStops() {
        CTransmitterDlg dlg;
        RunMain(dlg, [](HWND h) {
            // The checked port holds the port group's tab stop.
            const int forward[] = {IDC_CALLSIGN, IDC_COM1, IDC_TRANSMIT, IDC_BAUD, IDOK, IDC_CALLSIGN};
            for (int id : forward) {
                Key(Qt::Key_Tab);
                QCOMPARE(FocusId(), id);
            }
            const int back[] = {IDOK, IDC_BAUD, IDC_TRANSMIT, IDC_COM1, IDC_CALLSIGN};
            for (int id : back) {
                Key(Qt::Key_Tab, Qt::ShiftModifier);
                QCOMPARE(FocusId(), id);
            }
            // The arrow keys move round the focused control's group, from one WS_GROUP control
            // to the next, over what takes no input: the ports, then past the group box to
            // Transmit and the rate list. A port reached so is checked; the edit and combo
            // boxes keep the arrows for themselves.
            struct Step {
                int click, key, focus, checked;
            };
            const Step steps[] = {
                {IDC_COM3, 0, IDC_COM3, IDC_COM3},        {0, Qt::Key_Down, IDC_COM4, IDC_COM4},
                {0, Qt::Key_Right, IDC_COM5, IDC_COM5},    {0, Qt::Key_Up, IDC_COM4, IDC_COM4},
                {0, Qt::Key_Left, IDC_COM3, IDC_COM3},     {IDC_COM8, 0, IDC_COM8, IDC_COM8},
                {0, Qt::Key_Down, IDC_TRANSMIT, IDC_COM8}, {0, Qt::Key_Right, IDC_BAUD, IDC_COM8},
                {0, Qt::Key_Right, IDC_BAUD, IDC_COM8},    {0, Qt::Key_Backtab, IDC_TRANSMIT, IDC_COM8},
                {0, Qt::Key_Left, IDC_COM8, IDC_COM8},     {0, Qt::Key_Up, IDC_COM7, IDC_COM7},
                {IDC_COM1, 0, IDC_COM1, IDC_COM1},         {0, Qt::Key_Up, IDC_BAUD, IDC_COM1},
                {0, Qt::Key_Tab, IDOK, IDC_COM1},          {0, Qt::Key_Left, IDC_CALLSIGN, IDC_COM1},
                {0, Qt::Key_Left, IDC_CALLSIGN, IDC_COM1}, {0, Qt::Key_Up, IDC_CALLSIGN, IDC_COM1}};
            for (const Step& s : steps) {
                if (s.click) Click(h, s.click);
                else Key(s.key);
                QCOMPARE(FocusId(), s.focus);
                for (int id = IDC_COM1; id <= IDC_COM8; id++)
                    QCOMPARE(SendMessageA(GetDlgItem(h, id), BM_GETCHECK, 0, 0), LRESULT(id == s.checked ? BST_CHECKED : BST_UNCHECKED));
            }
            // A click moved the check, and the tab stop with it.
            Click(h, IDC_COM6);
            for (int id = IDC_COM1; id <= IDC_COM8; id++)
                QCOMPARE(bool(GetWindowLongA(GetDlgItem(h, id), GWL_STYLE) & WS_TABSTOP), id == IDC_COM6);
            Key(Qt::Key_Tab);
            QCOMPARE(FocusId(), IDC_TRANSMIT);
            const int round[] = {IDC_BAUD, IDOK, IDC_CALLSIGN, IDC_COM6};
            for (int id : round) {
                Key(Qt::Key_Tab);
                QCOMPARE(FocusId(), id);
            }
        });
    }

    void enterPressesExitOrTheFocusedButton() {
        struct Case {
            int tabs;
            INT_PTR result;
        };
        // No Tab: Exit. One: the callsign box, still Exit. Two: the checked port, still Exit.
        // Three: Transmit, which sends and stays.
        for (const Case c : {Case{0, IDOK}, Case{1, IDOK}, Case{2, IDOK}, Case{3, kLeftOpen}}) {
            CTransmitterDlg dlg;
            QCOMPARE(RunMain(dlg, [&](HWND) {
                         for (int i = 0; i < c.tabs; i++) Key(Qt::Key_Tab);
                         Key(Qt::Key_Return);
                     }),
                     c.result);
            const Bytes got = pty.Read(34, c.result == kLeftOpen ? 3000 : 200);
            QCOMPARE(got, c.result == kLeftOpen ? kDefaultFrame : Bytes{});
        }
    }

    void enterOnlyClosesADroppedList() {
        CTransmitterDlg dlg;
        QCOMPARE(RunMain(dlg, [](HWND h) {
                     Key(Qt::Key_Tab, Qt::ShiftModifier);  // from Exit back round to the list
                     Key(Qt::Key_Down, Qt::AltModifier);
                     QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), WaitMs(10000));
                     Key(Qt::Key_Down);
                     Key(Qt::Key_Return);
                     QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), WaitMs(10000));
                     QCOMPARE(SendMessageA(GetDlgItem(h, IDC_BAUD), CB_GETCURSEL, 0, 0), LRESULT(1));
                 }),
                 kLeftOpen);
    }

    void escapeAndTheCloseBoxCancel() {
        CTransmitterDlg esc;
        QCOMPARE(RunMain(esc, [](HWND) { Key(Qt::Key_Escape); }), INT_PTR(IDCANCEL));
        CTransmitterDlg box;
        QCOMPARE(RunMain(box, [](HWND h) { QtWidgetOf(h)->close(); }), INT_PTR(IDCANCEL));
        CTransmitterDlg altF4;
        QCOMPARE(RunMain(altF4, [](HWND) { Key(Qt::Key_F4, Qt::AltModifier); }), INT_PTR(IDCANCEL));
    }

    void eachListEntrySendsAtItsRate() {
        CTransmitterDlg dlg;
        RunMain(dlg, [&](HWND h) {
            for (int i = 0; i < RATE_COUNT; i++) {
                QWidget* combo = Control(h, IDC_BAUD);  // its arrow drops the list down
                QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(combo->width() - 6, combo->height() / 2));
                QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget(), WaitMs(10000));
                Key(Qt::Key_Home);
                for (int k = 0; k < i; k++) Key(Qt::Key_Down);
                Key(Qt::Key_Return);
                QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), WaitMs(10000));
                Click(h, IDC_TRANSMIT);
                QCOMPARE(pty.Read(34), kDefaultFrame);
                const termios t = pty.Settings();
                QCOMPARE(cfgetospeed(&t), SpeedCode(g_RateTable[i]));
            }
        });
    }

    void typedRateIsNeverTheRate() {
        termios t = pty.Settings();
        cfsetspeed(&t, B2400);
        pty.Set(t);
        // Text typed over a selected entry, even the text of another entry, deselects the list;
        // focus then leaves the box, by Tab to Transmit and Space or by a click on Transmit.
        struct Case {
            int selected;
            const char* typed;
            bool click;
        };
        for (const Case c : {Case{0, "9600", true}, Case{0, "19200", false}, Case{3, " 4800", true}, Case{2, " 9600", false}}) {
            CTransmitterDlg dlg;
            RunMain(dlg, [&](HWND h) {
                HWND combo = GetDlgItem(h, IDC_BAUD);
                SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(c.selected), 0);
                Key(Qt::Key_Tab, Qt::ShiftModifier);  // from Exit back round to the list
                QCOMPARE(FocusId(), IDC_BAUD);
                Type(QString::fromLatin1(c.typed));
                QCOMPARE(Text(combo), QString::fromLatin1(c.typed));
                QCOMPARE(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
                if (c.click) {
                    Click(h, IDC_TRANSMIT);
                } else {
                    Key(Qt::Key_Tab, Qt::ShiftModifier);
                    QCOMPARE(FocusId(), IDC_TRANSMIT);
                    Key(Qt::Key_Space);
                }
                QCOMPARE(pty.Read(34), kDefaultFrame);
                QCOMPARE(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
                QCOMPARE(dlg.m_nBaudIndex, -1);
                const termios after = pty.Settings();
                QCOMPARE(cfgetospeed(&after), speed_t(B2400));
            });
        }
    }

    void slotWaitLetsTheWindowAnswerAndATypedRateTakesTheSlotRate() {
        // COM1's line settings: a wait after the open, and a rate for a rate box that names none.
        std::ofstream(ports.dir + "/COM1.WaitMs") << "3000\n";
        std::ofstream(ports.dir + "/COM1.Rate") << "57600\n";
        CTransmitterDlg dlg;
        RunMain(dlg, [&](HWND h) {
            Key(Qt::Key_Tab, Qt::ShiftModifier);  // from Exit back round to the rate box
            QCOMPARE(FocusId(), IDC_BAUD);
            Type(QStringLiteral("57600"));
            // During the wait the window's own timers run, its buttons take clicks and a
            // second Transmit starts no second press; the frame is not on the line yet.
            bool answered = false, frameYet = true;
            QTimer::singleShot(0, [&] {
                answered = true;
                pollfd p{pty.master, POLLIN, 0};
                frameYet = poll(&p, 1, 0) > 0;
                Click(h, IDC_TRANSMIT);
            });
            const auto start = std::chrono::steady_clock::now();
            Click(h, IDC_TRANSMIT);
            QVERIFY(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(3000));
            QVERIFY(answered);
            QVERIFY(!frameYet);
            QCOMPARE(pty.Read(34), kDefaultFrame);
            QVERIFY(pty.Read(1, 300).empty());  // one press, one frame
            const termios t = pty.Settings();
            QCOMPARE(cfgetospeed(&t), speed_t(B57600));
            const QString report = QString::fromLatin1(static_cast<LPCSTR>(dlg.m_strReport));
            QVERIFY2(report.startsWith(QStringLiteral("Sent to COM1 (%1) at 57600 bit/s").arg(QString::fromStdString(pty.path))),
                     qPrintable(report));
        });
        std::filesystem::remove(ports.dir + "/COM1.WaitMs");
        std::filesystem::remove(ports.dir + "/COM1.Rate");
    }

    void escapeDuringTheWaitEndsTheWindowOnceThePressIsDone() {
        // Escape, sent only while the press waits, ends the window (not the script's closer, which
        // would give kLeftOpen); the press under way finishes first (its port is open, the TNC
        // restarting).
        std::ofstream(ports.dir + "/COM1.WaitMs") << "1000\n";
        CTransmitterDlg dlg;
        const INT_PTR result = RunMain(dlg, [&](HWND h) {
            bool inTheWait = false;
            QTimer::singleShot(0, [&] {
                pollfd p{pty.master, POLLIN, 0};
                inTheWait = dlg.m_bPressing && poll(&p, 1, 0) == 0;
                Key(Qt::Key_Escape);
            });
            Click(h, IDC_TRANSMIT);
            QVERIFY(inTheWait);
            QCOMPARE(pty.Read(34), kDefaultFrame);
        });
        QCOMPARE(result, INT_PTR(IDCANCEL));
        QVERIFY(!dlg.m_bPressing);
        std::filesystem::remove(ports.dir + "/COM1.WaitMs");
    }

    void eachPortButtonSendsToItsPort() {
        std::vector<std::unique_ptr<Pty>> lines;
        for (int n = 1; n <= 8; n++) {
            lines.push_back(std::make_unique<Pty>());
            ports.Map(n, lines.back()->path);
        }
        CTransmitterDlg dlg;
        RunMain(dlg, [&](HWND h) {
            for (int n : {3, 8, 1, 5, 2, 7, 4, 6}) {
                Click(h, IDC_COM1 + n - 1);
                Click(h, IDC_TRANSMIT);
                for (int m = 1; m <= 8; m++) QCOMPARE(lines[m - 1]->Read(m == n ? 34 : 1, m == n ? 3000 : 20), m == n ? kDefaultFrame : Bytes{});
            }
        });
        ports.Map(1, pty.path);
    }

    void portButtonsTellWhereTheyLead() {
        Pty busy, barred;
        ports.Map(2, ports.dir + "/unplugged");
        ports.Map(3, busy.path);
        ports.Map(4, barred.path);
        QCOMPARE(flock(busy.slave, LOCK_EX | LOCK_NB), 0);
        // A device of the dialout group, for a user outside it.
        QCOMPARE(chown(barred.path.c_str(), 0, 20), 0);
        QCOMPARE(chmod(barred.path.c_str(), 0660), 0);
        QCOMPARE(chmod(ports.dir.c_str(), 0755), 0);
        struct Case {
            int id;
            std::string text;
            bool asNobody;
        };
        const Case cases[] = {
            {IDC_COM1, "COM1: " + pty.path + ", ready", false},
            {IDC_COM2, "COM2: " + ports.dir + "/unplugged, no device", false},
            {IDC_COM3, "COM3: " + busy.path + ", in use", false},
            {IDC_COM4, "COM4: " + barred.path + ", not permitted (group dialout)", true},
        };
        // What a user sees on resting the mouse on a button, and a screen reader is told of it.
        auto shown = [](QWidget* button) {
            QToolTip::hideText();
            QTest::mouseMove(button);
            QHelpEvent hover(QEvent::ToolTip, button->rect().center(), button->mapToGlobal(button->rect().center()));
            QApplication::sendEvent(button, &hover);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        auto described = [](QWidget* button) {
            return QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description);
        };
        CTransmitterDlg dlg;
        RunMain(dlg, [&](HWND h) {
            for (const Case& c : cases) {
                QWidget* button = Control(h, c.id);
                if (c.asNobody) QCOMPARE(seteuid(65534), 0);
                const QString tip = shown(button);
                if (c.asNobody) QCOMPARE(seteuid(0), 0);
                QCOMPARE(tip, QString::fromStdString(c.text));
                QCOMPARE(described(button), QString::fromStdString(c.text));
            }
            // A TNC plugged in while the window is up is seen on the next look, and when
            // the button is reached by the keyboard.
            ports.Map(2, pty.path);
            QCOMPARE(shown(Control(h, IDC_COM2)), QStringLiteral("COM2: %1, ready").arg(QString::fromStdString(pty.path)));
            ports.Map(3, ports.dir + "/unplugged");
            Click(h, IDC_COM2);
            Key(Qt::Key_Down);
            QCOMPARE(FocusId(), IDC_COM3);
            QCOMPARE(described(Control(h, IDC_COM3)), QStringLiteral("COM3: %1/unplugged, no device").arg(QString::fromStdString(ports.dir)));
        });
        QToolTip::hideText();
        QCOMPARE(chmod(ports.dir.c_str(), 0700), 0);
        ports.Map(1, pty.path);
    }

    void tooltipControlTipsAnyControl() {
        // The tooltip control knows no control by its label: a tool on Transmit with a fixed
        // text shows it as a tip and as the accessible description.
        CTransmitterDlg dlg;
        RunMain(dlg, [&](HWND h) {
            CToolTipCtrl tips;
            QVERIFY(tips.Create(CWnd::FromHandlePermanent(h)));
            char text[] = "Sends the frame";
            QVERIFY(tips.AddTool(GetDlgItem(h, IDC_TRANSMIT), text));
            QVERIFY(!tips.AddTool(nullptr, text));
            QWidget* button = Control(h, IDC_TRANSMIT);
            QToolTip::hideText();
            QHelpEvent hover(QEvent::ToolTip, button->rect().center(), button->mapToGlobal(button->rect().center()));
            QApplication::sendEvent(button, &hover);
            QVERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), QStringLiteral("Sends the frame"));
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description),
                     QStringLiteral("Sends the frame"));
            // A tool whose text the dialog is asked for: the dialog has no answer for the
            // callsign box, so it gets no description.
            QVERIFY(tips.AddTool(GetDlgItem(h, IDC_CALLSIGN)));
            QCOMPARE(QAccessible::queryAccessibleInterface(Control(h, IDC_CALLSIGN))->text(QAccessible::Description), QString());
            QToolTip::hideText();
        });
    }

    void callsignBoxKeepsTheTextAsTyped() {
        CTransmitterDlg dlg;
        RunMain(dlg, [&](HWND h) {
            Key(Qt::Key_Tab);  // selects the whole text, which typing replaces
            Type(QStringLiteral("ab"));
            Key(Qt::Key_Tab);  // the checked port
            Key(Qt::Key_Tab);  // Transmit
            Key(Qt::Key_Space);
            Bytes frame = kDefaultFrame;
            const std::uint8_t source[] = {0xC2, 0xC4, 0x40, 0x40, 0x40, 0x40};
            std::copy_n(source, 6, frame.begin() + 9);
            QCOMPARE(pty.Read(34), frame);
            QCOMPARE(Text(GetDlgItem(h, IDC_CALLSIGN)), QStringLiteral("ab"));
            QCOMPARE(std::string(dlg.m_strCallsign), std::string("ab    "));
        });
    }

    void controlsHaveAccessibleNames() {
        CTransmitterDlg dlg;
        RunMain(dlg, [](HWND h) {
            // What a screen reader is told about each control.
            auto name = [h](int id) { return QAccessible::queryAccessibleInterface(Control(h, id))->text(QAccessible::Name); };
            QCOMPARE(name(IDC_CALLSIGN), QStringLiteral("Callsign:"));
            // On Linux a combo box's name is its text; its label comes as a relation.
            QStringList labels;
            for (const auto& relation : QAccessible::queryAccessibleInterface(Control(h, IDC_BAUD))->relations(QAccessible::Label))
                labels << relation.first->text(QAccessible::Name);
            QCOMPARE(labels, QStringList{QStringLiteral("Baud Rate")});
            QCOMPARE(Control(h, IDC_BAUD)->accessibleName(), QStringLiteral("Baud Rate"));
            QCOMPARE(name(IDC_TRANSMIT), QStringLiteral("Transmit"));
            QCOMPARE(name(IDOK), QStringLiteral("Exit"));
            for (int n = 1; n <= 8; n++) QCOMPARE(name(IDC_COM1 + n - 1), QStringLiteral("COM%1").arg(n));
        });
    }

    void systemMenuEndsWithAbout() {
        CTransmitterDlg dlg;
        RunMain(dlg, [](HWND) {
            Key(Qt::Key_Space, Qt::AltModifier);
            QMenu* menu = OpenMenu();
            QVERIFY(menu);
            QStringList items;
            for (QAction* a : menu->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
            QCOMPARE(items, (QStringList{"&Move", "-", "&Close", "-", "&About Ostrel..."}));
            // Opened by a key, its first item is highlighted. A screen reader hears "Close"
            // as the name and Alt+F4 as its shortcut.
            QCOMPARE(menu->activeAction(), menu->actions().first());
            QCOMPARE(menu->actions()[2]->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
            QAccessibleInterface* close = QAccessible::queryAccessibleInterface(menu)->child(2);
            QCOMPARE(close->text(QAccessible::Name), QStringLiteral("Close"));
            QCOMPARE(close->text(QAccessible::Accelerator), QStringLiteral("Alt+F4"));
            Key(Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), WaitMs(10000));
        });
    }

    void aboutBoxOpensAgainAndAgain() {
        CTransmitterDlg dlg;
        AsMainWindow main(&dlg);
        QCOMPARE(RunMain(dlg, [&](HWND h) {
                     Key(Qt::Key_Tab);
                     Type(QStringLiteral("K1ABC"));
                     // Opened by Alt+Space, Shift+F10 and the menu key, and each time closed another way.
                     const std::function<void()> closers[] = {
                         [] { Key(Qt::Key_Escape); }, [] { Key(Qt::Key_Return); },
                         [] { QTest::mouseClick(QtWidgetOf(GetDlgItem(GetActiveWindow(), IDOK)), Qt::LeftButton); }};
                     const std::pair<int, Qt::KeyboardModifiers> openers[] = {
                         {Qt::Key_Space, Qt::AltModifier}, {Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Menu, Qt::NoModifier}};
                     for (int round = 0; round < 3; round++) {
                         Key(openers[round].first, openers[round].second);
                         QVERIFY(OpenMenu());
                         // The box runs inside the menu's choice, and so does this part of the script.
                         bool sawBox = false;
                         QTimer::singleShot(0, [&] {
                             HWND about = GetActiveWindow();
                             QVERIFY(about && about != h);
                             QVERIFY(QTest::qWaitForWindowActive(QtWidgetOf(about), WaitMs(10000)));
                             sawBox = true;
                             QCOMPARE(QtWidgetOf(about)->windowTitle(), QStringLiteral("About Ostrel"));
                             QStringList texts;
                             bool icon = false;
                             for (auto* label : QtWidgetOf(about)->findChildren<QLabel*>()) {
                                 if (!label->text().isEmpty()) texts << label->text();
                                 icon = icon || !label->pixmap().isNull();
                             }
                             QVERIFY(icon);
                             QVERIFY(texts.contains(QStringLiteral("Ostrel Version 1.0")));
                             QCOMPARE(texts.filter(QStringLiteral("2026")).size(), 1);
                             QCOMPARE(Text(GetDlgItem(about, IDOK)), QStringLiteral("OK"));
                             QCOMPARE(FocusId(), IDOK);
                             // The main dialog takes no input meanwhile, and says so to a screen reader.
                             QVERIFY(!IsWindowEnabled(h));
                             for (int id : {IDOK, IDC_CALLSIGN, IDC_COM1, IDC_TRANSMIT, IDC_BAUD})
                                 QVERIFY(QAccessible::queryAccessibleInterface(Control(h, id))->state().disabled);
                             QVERIFY(QAccessible::queryAccessibleInterface(QtWidgetOf(about))->state().modal);
                             Click(h, IDC_TRANSMIT);
                             QTest::mouseClick(QtWidgetOf(h), Qt::RightButton, {}, QPoint(4, 4));
                             QCOMPARE(GetActiveWindow(), about);
                             closers[round]();
                         });
                         Key(Qt::Key_A);
                         QTRY_VERIFY_WITH_TIMEOUT(sawBox, WaitMs(10000));
                         QTRY_COMPARE_WITH_TIMEOUT(GetActiveWindow(), h, WaitMs(10000));
                         QVERIFY(QTest::qWaitForWindowActive(QtWidgetOf(h), WaitMs(10000)));
                         QCOMPARE(FocusId(), IDC_CALLSIGN);  // back where it was
                         QVERIFY(!QAccessible::queryAccessibleInterface(Control(h, IDC_TRANSMIT))->state().disabled);
                     }
                     QVERIFY(pty.Read(1, 200).empty());
                     QVERIFY(IsWindowEnabled(h));
                     QCOMPARE(Text(GetDlgItem(h, IDC_CALLSIGN)), QStringLiteral("K1ABC"));
                     Click(h, IDC_TRANSMIT);  // and it transmits as before
                     Bytes frame = kDefaultFrame;
                     const std::uint8_t source[] = {0x96, 0x62, 0x82, 0x84, 0x86, 0x40};
                     std::copy_n(source, 6, frame.begin() + 9);
                     QCOMPARE(pty.Read(34), frame);
                 }),
                 kLeftOpen);
    }

    void rightClickOutsideTheControlsOpensTheSystemMenu() {
        CTransmitterDlg dlg;
        RunMain(dlg, [](HWND h) {
            QWidget* w = QtWidgetOf(h);
            QContextMenuEvent onCallsignLabel(QContextMenuEvent::Mouse, QPoint(w->width() - 4, 4), w->mapToGlobal(QPoint(w->width() - 4, 4)));
            QApplication::sendEvent(w, &onCallsignLabel);
            QVERIFY(OpenMenu());
            Key(Qt::Key_Escape);
            QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), WaitMs(10000));
        });
    }

    void closeOnTheSystemMenuEndsTheProgram() {
        CTransmitterDlg dlg;
        QCOMPARE(RunMain(dlg, [](HWND) {
                     Key(Qt::Key_Space, Qt::AltModifier);
                     QVERIFY(OpenMenu());
                     Key(Qt::Key_C);
                 }),
                 INT_PTR(IDCANCEL));
    }

    void megabyteCallsignIsSentAsItsFirstSix() {
        CTransmitterDlg dlg;
        RunMain(dlg, [&](HWND h) {
            QString big(1 << 20, QLatin1Char('x'));
            big.replace(0, 6, QStringLiteral("W1AW-7"));
            QApplication::clipboard()->setText(big);
            Key(Qt::Key_Tab);
            Key(Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(GetWindowTextLengthA(GetDlgItem(h, IDC_CALLSIGN)), 1 << 20);
            Key(Qt::Key_Tab);  // the checked port
            Key(Qt::Key_Tab);  // Transmit
            QElapsedTimer press;
            press.start();
            Key(Qt::Key_Space);
            qInfo("a press with a megabyte callsign took %lld ms", static_cast<long long>(press.elapsed()));
            Bytes frame = kDefaultFrame;
            const std::uint8_t source[] = {0xAE, 0x62, 0x82, 0xAE, 0x5A, 0x6E};
            std::copy_n(source, 6, frame.begin() + 9);
            QCOMPARE(pty.Read(34), frame);
            QCOMPARE(dlg.m_strCallsign.GetLength(), 1 << 20);
            Key(Qt::Key_Tab);  // and the window answers
            QCOMPARE(FocusId(), IDC_BAUD);
        });
    }

    void stalledLineLeavesTheWindowAnswering() {
        // Nobody reads the line and its buffer is full.
        Pty stalled;
        ports.Map(2, stalled.path);
        stalled.FillUntilFull();
        CTransmitterDlg dlg;
        RunMain(dlg, [&](HWND h) {
            Click(h, IDC_COM2);
            Click(h, IDC_TRANSMIT);  // returns once the frame's time on the line is up
            Key(Qt::Key_Tab);
            QCOMPARE(FocusId(), IDC_BAUD);
            Click(h, IDC_COM1);
            Click(h, IDC_TRANSMIT);
            QCOMPARE(pty.Read(34), kDefaultFrame);
        });
        ports.Map(2, "/nonexistent");
    }

    void pressReportShowsAtTransmitAndOnStandardError() {
        // Each fault a press can meet here, the slot set up for it on COM2: the tip at
        // Transmit, Transmit's hover tip and description, and the line on standard error
        // tell the same, and the focus stays on Transmit.
        Pty line, busy, held, console, hungUp;
        const int holder = open(busy.path.c_str(), O_RDWR | O_NOCTTY);
        QCOMPARE(flock(holder, LOCK_EX | LOCK_NB), 0);
        // The kernel's console, as /proc/consoles names it: a pty of the test's own.
        ConsoleRoots roots;
        struct stat st;
        QCOMPARE(stat(console.path.c_str(), &st), 0);
        roots.Write("proc/consoles", console.path.substr(5) + "                -W- (EC p a)    " +
                                         std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)) + "\n");
        // A line left at 0 bit/s: the press keeps the port's rate when the list has no selection.
        termios hangUpSettings = hungUp.Settings();
        cfsetspeed(&hangUpSettings, B0);
        hungUp.Set(hangUpSettings);
        const std::string unresolvable = "tcp:" + std::string(70, 'a') + ".example:8001";
        const std::string refused = "tcp:127.0.0.1:" + std::to_string(RefusedPort());
        HWND dialog = nullptr;
        struct Case {
            std::string target;
            std::string what;  // empty: the frame goes out
            std::function<void()> before;
        };
        const Case cases[] = {
            {line.path, "", [] {}},
            {ports.dir + "/unplugged", "cannot open: No such file or directory", [] {}},
            {busy.path, "in use by another program: Device or resource busy", [] {}},
            {held.path,
             "write stalled: the line took 0 of 34 bytes within the write time-out (held by flow control, or nothing "
             "takes its output)",
             [&] { tcflow(held.slave, TCOOFF); }},
            {refused, "cannot connect: Connection refused", [] {}},
            {unresolvable, "cannot resolve " + std::string(70, 'a') + ".example: Name or service not known", [] {}},
            {console.path, "the kernel's console, not opened as a port", [] {}},
            // Last: the rate list loses its selection, as when the user types over it.
            {hungUp.path, "no rate: the line is at 0 bit/s, which hangs it up", [&] { SendMessageA(GetDlgItem(dialog, IDC_BAUD), CB_SETCURSEL, static_cast<WPARAM>(-1), 0); }},
        };
        CTransmitterDlg dlg;
        RunMain(dlg, [&](HWND h) {
            dialog = h;
            QWidget* transmit = Control(h, IDC_TRANSMIT);
            for (const Case& c : cases) {
                ports.Map(2, c.target);
                c.before();
                Click(h, IDC_COM2);
                Key(Qt::Key_Tab);
                QCOMPARE(FocusId(), IDC_TRANSMIT);
                StderrCapture err;
                Key(Qt::Key_Space);
                const std::string stderrText = err.Take();
                const QString report = QString::fromStdString(
                    c.what.empty() ? "Sent to COM2 (" + c.target + ") at 1200 bit/s"
                                   : "Nothing sent: COM2 (" + c.target + "): " + c.what);
                QCOMPARE(TrackingTip(h), report);
                QCOMPARE(stderrText, c.what.empty() ? std::string() : "ostrel: COM2 (" + c.target + "): " + c.what + "\n");
                QCOMPARE(FocusId(), IDC_TRANSMIT);
                QCOMPARE(QAccessible::queryAccessibleInterface(transmit)->text(QAccessible::Description), report);
                QToolTip::hideText();
                QHelpEvent hover(QEvent::ToolTip, transmit->rect().center(), transmit->mapToGlobal(transmit->rect().center()));
                QApplication::sendEvent(transmit, &hover);
                QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), report);
                QToolTip::hideText();
            }
            QCOMPARE(line.Read(34), kDefaultFrame);
            // The tip goes after a few seconds; the hover tip keeps the last report.
            QTRY_VERIFY_WITH_TIMEOUT(TrackingTip(h).isEmpty(), WaitMs(30000));
        });
        tcflow(held.slave, TCOON);
        close(holder);
        ports.Map(2, "/nonexistent");
    }

    void monitorCompletesThePressReportWhileTheWindowAnswers() {
        // Each row: what the monitor (MONITOR in the port folder) does after the frame went
        // out on COM1, and how the press's report ends. Meanwhile the tip says the press
        // listens, and the window answers the keyboard. Each row presses with a callsign of
        // its own, so that no row's frame is a copy of another's.
        const std::string sent = "Sent to COM1 (" + pty.path + ") at 1200 bit/s";
        auto frameOf = [](const std::string& call) {
            Bytes frame = kDefaultFrame;
            for (int i = 0; i < 6; i++) frame[9 + i] = static_cast<std::uint8_t>(call[i] << 1);
            return frame;
        };
        auto digipeatedOf = [](const Bytes& frame) {
            Bytes digipeated(frame.begin(), frame.begin() + 15);
            digipeated.push_back(0x60);  // the source is no longer the last address
            for (const char c : std::string("DIGI  ")) digipeated.push_back(static_cast<std::uint8_t>(c << 1));
            digipeated.push_back(0xE1);  // SSID 0, repeated, the last address
            digipeated.insert(digipeated.end(), frame.begin() + 16, frame.end());
            return digipeated;
        };
        auto twice = [](const Bytes& frame) {
            Bytes both = frame;
            both.insert(both.end(), frame.begin(), frame.end());
            return both;
        };
        Bytes garbage;
        for (int i = 0; i < 4096; i++) garbage.push_back(static_cast<std::uint8_t>((i * 7919) >> 3));
        struct Case {
            const char* name;
            std::string call;
            int presses;         // in a row, before the monitor passes anything up
            Bytes passes;        // after the last press's frame went out
            bool refuses, floods;
            std::string ends;    // the report's end after the "Sent to" part
            std::string via;     // the heard copy's digipeater
            std::string stderrLine;
        };
        const std::string heard = ". Heard on the air after ", notHeard = ", but not heard within 10 s";
        const std::string notHeardLine = "sent, but not heard within 10 s";
        const Case cases[] = {
            {"heard", "K1AAA ", 1, frameOf("K1AAA "), false, false, heard, "", ""},
            {"digipeated", "K1BBB ", 1, digipeatedOf(frameOf("K1BBB ")), false, false, heard, " via DIGI", ""},
            {"another case", "K1CCC ", 1, frameOf("k1ccc "), false, false, notHeard, "", notHeardLine},
            {"heard once for two presses", "K1DDD ", 2, frameOf("K1DDD "), false, false, notHeard, "", notHeardLine},
            {"heard twice for two presses", "K1GGG ", 2, twice(frameOf("K1GGG ")), false, false, heard, "", ""},
            {"floods", "K1EEE ", 1, frameOf("K1EEE "), false, true, heard, "", ""},
            {"refuses", "K1FFF ", 1, {}, true, false, "; the monitor at tcp:127.0.0.1:", "", "sent; the monitor at tcp:127.0.0.1:"},
        };
        CTransmitterDlg dlg;
        RunMain(dlg, [&](HWND h) {
            Key(Qt::Key_Tab, Qt::ShiftModifier);
            Key(Qt::Key_Tab, Qt::ShiftModifier);  // Transmit
            QCOMPARE(FocusId(), IDC_TRANSMIT);
            for (const Case& c : cases) {
                qInfo("%s", c.name);
                MonitorPeer monitor(c.floods ? garbage : Bytes{});
                const int port = c.refuses ? RefusedPort() : monitor.port;
                const std::string entry = ports.dir + "/MONITOR";
                unlink(entry.c_str());
                QCOMPARE(symlink(("tcp:127.0.0.1:" + std::to_string(port)).c_str(), entry.c_str()), 0);
                SetWindowTextA(GetDlgItem(h, IDC_CALLSIGN), c.call.c_str());
                StderrCapture err;
                for (int i = 0; i < c.presses; i++) {
                    Key(Qt::Key_Space);
                    QCOMPARE(pty.Read(34), frameOf(c.call));
                }
                if (!c.refuses) {
                    QCOMPARE(TrackingTip(h), QString::fromStdString(sent + "; listening on the monitor at tcp:127.0.0.1:" +
                                                                    std::to_string(port)));
                    monitor.Send(c.passes);
                }
                // The window answers while the monitor listens, or floods.
                Key(Qt::Key_Tab);
                QCOMPARE(FocusId(), IDC_BAUD);
                Key(Qt::Key_Tab, Qt::ShiftModifier);
                QCOMPARE(FocusId(), IDC_TRANSMIT);
                QTRY_VERIFY_WITH_TIMEOUT(TrackingTip(h).startsWith(QString::fromStdString(sent + c.ends)), WaitMs(60000));
                const QString tip = TrackingTip(h);
                if (c.ends == heard)
                    QVERIFY2(QRegularExpression(QStringLiteral("Heard on the air after \\d+\\.\\d s%1$").arg(QString::fromStdString(c.via)))
                                 .match(tip)
                                 .hasMatch(),
                             qPrintable(tip));
                if (c.refuses) QVERIFY2(tip.endsWith(QStringLiteral(" cannot be reached: cannot connect: Connection refused")), qPrintable(tip));
                // Transmit's hover tip and description: the report, then where the monitor leads
                // and whether it answers (within the tip's bound).
                const QString description =
                    QAccessible::queryAccessibleInterface(Control(h, IDC_TRANSMIT))->text(QAccessible::Description);
                QVERIFY2(description.startsWith(tip + QStringLiteral("\nMonitor: tcp:127.0.0.1:%1 (port folder), ").arg(port)),
                         qPrintable(description));
                QCOMPARE(FocusId(), IDC_TRANSMIT);
                const std::string line = err.Take();
                if (c.stderrLine.empty()) QCOMPARE(line, std::string());
                else QVERIFY2(line.rfind("ostrel: COM1 (" + pty.path + "): " + c.stderrLine, 0) == 0, line.c_str());
                unlink(entry.c_str());
            }
        });
    }

    void thousandPressesLeaveTheProcessFlat() {
        // The heap the process holds, in KiB, where the allocator can tell it.
        auto HeapKiB = [] {
#if defined(__SANITIZE_ADDRESS__)
            return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
            return 0L;
#endif
        };
        auto residentKiB = [] {
            long pages = 0, resident = 0;
            std::ifstream("/proc/self/statm") >> pages >> resident;
            return resident * (sysconf(_SC_PAGESIZE) / 1024);
        };
        CTransmitterDlg dlg;
        RunMain(dlg, [&](HWND h) {
            Key(Qt::Key_Tab, Qt::ShiftModifier);
            Key(Qt::Key_Tab, Qt::ShiftModifier);  // Transmit
            int fds = 0;
            long rss = 0, heap = 0;
            int whole = 0;
            for (int i = 0; i < 1100; i++) {
                if (i == 100) fds = OpenDescriptorCount(), rss = residentKiB(), heap = HeapKiB();
                // Each press its own callsign, so that order shows. Set, not typed: the
                // undo history of typing grows with every keystroke, as in any text box.
                const QString callsign = QStringLiteral("K%1").arg(i, 4, 10, QLatin1Char('0'));
                SetWindowTextA(GetDlgItem(h, IDC_CALLSIGN), callsign.toLatin1().constData());
                Key(Qt::Key_Space);
                Bytes frame = kDefaultFrame;
                for (int k = 0; k < 5; k++) frame[9 + k] = static_cast<std::uint8_t>(callsign[k].toLatin1() << 1);
                whole += pty.Read(34) == frame;
            }
            QCOMPARE(whole, 1100);
            // No press leaves a descriptor behind. What the tests before this one left may
            // still be closing at the 100th press (under valgrind, seconds later), so fewer
            // is no fault; more is.
            const int fdsAfter = OpenDescriptorCount();
            QVERIFY2(fdsAfter <= fds, qPrintable(QStringLiteral("%1 descriptors after 100 presses, %2 after 1100").arg(fds).arg(fdsAfter)));
            const long grown = residentKiB() - rss;
            qInfo("resident memory after 100 presses %ld KiB; 1000 presses later %+ld KiB", rss, grown);
#if defined(__SANITIZE_ADDRESS__)
            // AddressSanitizer holds freed memory back for a while, and keeps records of its
            // own (every allocation's call stack) that grow with the presses: what the program
            // holds is the heap it has allocated and not freed.
            const long heldKiB = HeapKiB() - heap;
            qInfo("heap held 1000 presses later %+ld KiB", heldKiB);
            QVERIFY2(heldKiB < 1024, qPrintable(QStringLiteral("the heap grew by %1 KiB").arg(heldKiB)));
            return;
#endif
            // So does valgrind, which is itself part of the process it runs.
            if (qEnvironmentVariable("LD_PRELOAD").contains(QStringLiteral("vgpreload"))) return;
            QVERIFY2(grown < 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
        });
    }

    void applicationRunsTheDialogAndEnds() {
        QCOMPARE(WithScript([] { return theApp.InitInstance(); }, [](HWND) { Key(Qt::Key_Escape); }), FALSE);
        QCOMPARE(std::string(theApp.m_strRegistryKey), std::string("Local AppWizard-Generated Applications"));
        theApp.m_pMainWnd = nullptr;  // the dialog it ran is gone
    }
};

QTEST_MAIN(DialogTests)
#include "test_dialogs.moc"

