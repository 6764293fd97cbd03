// SPDX-License-Identifier: GPL-3.0-or-later
// What screen readers are told about dialogs: a dialog has the dialog role (modal when it
// runs over an owner); radio buttons are radio buttons, children of the group box that
// frames them and members of their radio group; text fields answer text queries themselves.
// The dialog is read through the Win32 calls, as a program would read it.
#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <vector>

#include "AccessKey.h"
#include "Win32.h"
#include "Window.h"

namespace {

HWND DialogOf(const QWidget* w) { return HwndOfWidget(w->window()); }

// The group box whose frame holds control w, if any.
QGroupBox* FrameOf(const QWidget* w) {
    if (!qobject_cast<const QRadioButton*>(w)) return nullptr;
    for (HWND c = GetWindow(DialogOf(w), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (auto* box = qobject_cast<QGroupBox*>(QtWidgetOf(c)); box && box->geometry().contains(w->geometry()))
            return box;
    return nullptr;
}

// The radio buttons of the group that radio stands in, in template order.
std::vector<HWND> RadioGroup(HWND radio) {
    HWND dlg = DialogOf(QtWidgetOf(radio));
    std::vector<HWND> members;
    const HWND start = GetNextDlgGroupItem(dlg, radio, FALSE);
    for (HWND c = start; c && (members.empty() || c != start); c = GetNextDlgGroupItem(dlg, c, FALSE)) members.push_back(c);
    std::vector<HWND> group;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsRadioButton(c) && std::find(members.begin(), members.end(), c) != members.end()) group.push_back(c);
    return group;
}

QAccessibleInterface* Of(QWidget* w) { return QAccessible::queryAccessibleInterface(w); }

// A dialog window. A radio button framed by a group box is the box's child, not the
// dialog's; the icon is decoration and left out.
class DialogAccessible : public QAccessibleWidget {
public:
    explicit DialogAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Dialog) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = widget()->windowModality() != Qt::NonModal;
        s.disabled = s.disabled || !IsWindowEnabled(HwndOfWidget(widget()));
        return s;
    }
    int childCount() const override { return static_cast<int>(Children().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto all = Children();
        return index >= 0 && index < static_cast<int>(all.size()) ? all[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto all = Children();
        const auto at = std::find(all.begin(), all.end(), child);
        return at == all.end() ? -1 : static_cast<int>(at - all.begin());
    }

private:
    std::vector<QAccessibleInterface*> Children() const {
        std::vector<QAccessibleInterface*> all;
        for (int i = 0; i < QAccessibleWidget::childCount(); i++) {
            QAccessibleInterface* c = QAccessibleWidget::child(i);
            auto* w = c ? qobject_cast<QWidget*>(c->object()) : nullptr;
            auto* label = qobject_cast<QLabel*>(w);
            if (!w || FrameOf(w) || (label && label->text().isEmpty() && !label->pixmap().isNull())) continue;
            all.push_back(c);
        }
        return all;
    }
};

// A group box, named by its title, with the radio buttons it frames as its children.
class GroupAccessible : public QAccessibleWidget {
public:
    explicit GroupAccessible(QGroupBox* w) : QAccessibleWidget(w, QAccessible::Grouping) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return WithoutAccessKey(static_cast<QGroupBox*>(widget())->title());
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return static_cast<int>(Framed().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto all = Framed();
        return index >= 0 && index < static_cast<int>(all.size()) ? Of(all[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto all = Framed();
        const auto at = std::find(all.begin(), all.end(), child ? child->object() : nullptr);
        return at == all.end() ? -1 : static_cast<int>(at - all.begin());
    }

private:
    std::vector<QWidget*> Framed() const {
        std::vector<QWidget*> all;
        for (HWND c = GetWindow(DialogOf(widget()), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (FrameOf(QtWidgetOf(c)) == widget()) all.push_back(QtWidgetOf(c));
        return all;
    }
};

// A radio button: the radio role, checkable, a child of its frame. Its description is the
// widget's (where the slot leads); its group comes as MEMBER_OF, see RelationBridge.
class RadioAccessible : public QAccessibleWidget {
public:
    explicit RadioAccessible(QRadioButton* w) : QAccessibleWidget(w, QAccessible::RadioButton) {}

    QRadioButton* Button() const { return static_cast<QRadioButton*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return WithoutAccessKey(Button()->text());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = Button()->isChecked();
        return s;
    }
    QAccessibleInterface* parent() const override {
        if (QGroupBox* box = FrameOf(widget())) return Of(box);
        return QAccessibleWidget::parent();
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction()) Button()->click();
        else QAccessibleWidget::doAction(name);
    }
};

// A piece of a one-line text for a text query: a word is a run of characters other than
// spaces, and a run of spaces is a piece of its own; a sentence, line or paragraph is the
// whole text. At the end of the text the piece is empty. Offsets outside give -1.
struct Piece {
    int start, end;
};

Piece PieceAt(const QString& s, int offset, QAccessible::TextBoundaryType type) {
    const int n = static_cast<int>(s.size());
    if (offset < 0 || offset > n) return {-1, -1};
    if (offset == n) return {n, n};
    switch (type) {
        case QAccessible::CharBoundary:
            return {offset, offset + (s[offset].isHighSurrogate() && offset + 1 < n ? 2 : 1)};
        case QAccessible::WordBoundary: {
            const bool space = s[offset].isSpace();
            int start = offset, end = offset + 1;
            while (start > 0 && s[start - 1].isSpace() == space) start--;
            while (end < n && s[end].isSpace() == space) end++;
            return {start, end};
        }
        default:
            return {0, n};
    }
}

// The callsign box and the edit of a combo box. Qt's own text interface can spin for
// good on a word query at the end of the text; this one finds its pieces itself.
class TextAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit TextAccessible(QLineEdit* w) : QAccessibleWidget(w, QAccessible::EditableText) {
        addControllingSignal(QStringLiteral("textChanged(QString)"));  // what it controls: CONTROLLER_FOR
    }

    QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Value ? Edit()->text() : QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = Edit()->isReadOnly();
        s.editable = !s.readOnly;
        s.selectableText = true;
        return s;
    }
    // Each relation once: Qt counts every connection to the text's signal.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation match) const override {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> once;
        for (const auto& r : QAccessibleWidget::relations(match))
            if (!once.contains(r)) once.append(r);
        return once;
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        const bool has = index == 0 && Edit()->hasSelectedText();
        *start = has ? Edit()->selectionStart() : 0;
        *end = has ? Edit()->selectionEnd() : 0;
    }
    int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { Edit()->setSelection(start, end - start); }
    void removeSelection(int) override { Edit()->deselect(); }
    void setSelection(int, int start, int end) override { Edit()->setSelection(start, end - start); }
    int cursorPosition() const override { return Edit()->cursorPosition(); }
    void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
    QString text(int start, int end) const override { return Edit()->text().mid(start, end - start); }
    int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
    QRect characterRect(int offset) const override {
        const QString s = Edit()->text();
        const QFontMetrics fm = Edit()->fontMetrics();
        const QRect cursor = Edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int x = cursor.x() + fm.horizontalAdvance(s.left(offset)) - fm.horizontalAdvance(s.left(Edit()->cursorPosition()));
        return {Edit()->mapToGlobal(QPoint(x, cursor.y())), QSize(fm.horizontalAdvance(s.mid(offset, 1)), cursor.height())};
    }
    int offsetAtPoint(const QPoint& point) const override { return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point)); }
    void scrollToSubstring(int start, int) override { Edit()->setCursorPosition(start); }
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return {};
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        return Answer(PieceAt(Edit()->text(), Where(offset), type), start, end);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        const QString s = Edit()->text();
        const Piece at = PieceAt(s, Where(offset), type);
        return Answer(at.start > 0 ? PieceAt(s, at.start - 1, type) : Piece{at.start, at.start}, start, end);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override {
        const QString s = Edit()->text();
        const Piece at = PieceAt(s, Where(offset), type);
        return Answer(at.end >= 0 ? PieceAt(s, at.end, type) : at, start, end);
    }

    // QAccessibleEditableTextInterface
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override {
        if (Edit()->isReadOnly()) return;
        Edit()->setSelection(start, end - start);
        Edit()->insert(text);
    }

private:
    int Where(int offset) const { return offset == -2 ? Edit()->cursorPosition() : offset; }  // -2: at the cursor
    QString Answer(Piece p, int* start, int* end) const {
        *start = p.start;
        *end = p.end;
        return p.start < 0 ? QString() : Edit()->text().mid(p.start, p.end - p.start);
    }
};

// Asked for as soon as a widget is made, before the dialog manager has tagged it with its
// window, so a control is known by its class within a dialog window.
QAccessibleInterface* Factory(const QString&, QObject* object) {
    auto* w = qobject_cast<QWidget*>(object);
    // A tracking tip (ToolTip.h) is a notice: a screen reader speaks a notification as it
    // shows, where it leaves an ordinary tooltip to the mouse.
    if (w && w->isWindow() && w->windowType() == Qt::ToolTip && w->objectName() == QLatin1String("tracking-tip"))
        return new QAccessibleWidget(w, QAccessible::Notification);
    HWND dlg = w ? HwndOfWidget(w->window()) : nullptr;
    if (!dlg || QtWidgetOf(dlg) != w->window()) return nullptr;
    if (w->isWindow()) return new DialogAccessible(w);
    if (auto* radio = qobject_cast<QRadioButton*>(w)) return new RadioAccessible(radio);
    if (auto* box = qobject_cast<QGroupBox*>(w)) return new GroupAccessible(box);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return new TextAccessible(edit);  // the edit of a combo box too
    return nullptr;
}

// AT-SPI's relation set, as it travels on the bus: (type, [(bus name, object path)]).
struct SpiReference {
    QString service;
    QDBusObjectPath path;
};
struct SpiRelation {
    uint type;
    QList<SpiReference> targets;
};

QDBusArgument& operator<<(QDBusArgument& a, const SpiReference& r) {
    a.beginStructure();
    a << r.service << r.path;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SpiReference& r) {
    a.beginStructure();
    a >> r.service >> r.path;
    a.endStructure();
    return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const SpiRelation& r) {
    a.beginStructure();
    a << r.type << r.targets;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SpiRelation& r) {
    a.beginStructure();
    a >> r.type >> r.targets;
    a.endStructure();
    return a;
}

constexpr const char* kAccessiblePath = "/org/a11y/atspi/accessible";

// Qt's accessibility API has no word for AT-SPI's MEMBER_OF, by which a screen reader
// tells a radio button's group and its place in it ("3 of 8"). Qt's AT-SPI bridge answers
// for every object under one path of the accessibility bus; this object stands there in
// its place, answers GetRelationSet of radio buttons itself and passes all else on.
class RelationBridge : public QDBusVirtualObject {
public:
    explicit RelationBridge(QDBusVirtualObject* qt) : QDBusVirtualObject(qt), m_qt(qt) {}

    QString introspect(const QString& path) const override { return m_qt->introspect(path); }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        auto* radio = m.member() == QLatin1String("GetRelationSet") ? RadioAt(m.path()) : nullptr;
        if (!radio) return m_qt->handleMessage(m, bus);
        auto ref = [&bus](QAccessibleInterface* iface) {
            return SpiReference{bus.baseService(), QDBusObjectPath(QStringLiteral("%1/%2").arg(QLatin1String(kAccessiblePath))
                                                                        .arg(QAccessible::uniqueId(iface)))};
        };
        QList<SpiRelation> relations;
        for (const auto& [target, relation] : radio->relations()) relations.append({SpiType(relation), {ref(target)}});
        // In the order GTK gives a radio group, last first, which screen readers count from.
        SpiRelation group{kMemberOf, {}};
        const std::vector<HWND> members = RadioGroup(HwndOfWidget(static_cast<QWidget*>(radio->object())));
        for (auto it = members.rbegin(); it != members.rend(); ++it) group.targets.append(ref(Of(QtWidgetOf(*it))));
        relations.append(group);
        bus.send(m.createReply(QVariant::fromValue(relations)));
        return true;
    }

    // Once Qt's bridge is on the bus, stand in front of it there.
    static void Install() {
        QDBusConnection bus(QStringLiteral("a11y"));
        auto* qt = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(QLatin1String(kAccessiblePath)));
        if (!qt || dynamic_cast<RelationBridge*>(qt)) return;
        qDBusRegisterMetaType<SpiReference>();
        qDBusRegisterMetaType<QList<SpiReference>>();
        qDBusRegisterMetaType<SpiRelation>();
        qDBusRegisterMetaType<QList<SpiRelation>>();
        bus.unregisterObject(QLatin1String(kAccessiblePath), QDBusConnection::UnregisterTree);
        bus.registerVirtualObject(QLatin1String(kAccessiblePath), new RelationBridge(qt), QDBusConnection::SubPath);
    }

private:
    static constexpr uint kMemberOf = 5;  // ATSPI_RELATION_MEMBER_OF
    // As Qt's bridge names them: Qt's relations point the other way round from AT-SPI's.
    static uint SpiType(QAccessible::Relation r) {
        if (r & QAccessible::Label) return 2;       // LABELLED_BY
        if (r & QAccessible::Labelled) return 1;    // LABEL_FOR
        if (r & QAccessible::Controller) return 4;  // CONTROLLED_BY
        return 3;                                   // CONTROLLER_FOR
    }
    static QAccessibleInterface* RadioAt(const QString& path) {
        bool ok = false;
        const uint id = path.section('/', -1).toUInt(&ok);
        QAccessibleInterface* iface = ok ? QAccessible::accessibleInterface(id) : nullptr;
        return iface && iface->isValid() && dynamic_cast<RadioAccessible*>(iface) ? iface : nullptr;
    }

    QDBusVirtualObject* m_qt;
};

class BridgeWatch : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override {
        if (active) QTimer::singleShot(0, qApp, &RelationBridge::Install);  // Qt registers right after
    }
};

}  // namespace

void InstallAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(Factory);
    static BridgeWatch watch;
    QAccessible::installActivationObserver(&watch);
    if (QAccessible::isActive()) watch.accessibilityActiveChanged(true);
}
