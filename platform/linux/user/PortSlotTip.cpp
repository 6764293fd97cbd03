#include "PortSlotTip.h"

#include <QHelpEvent>
#include <QRadioButton>
#include <QRegularExpression>
#include <QToolTip>

#include "Ports.h"

namespace {

// The tooltip and the description are looked up when they are asked for (a TNC plugged in
// meanwhile is seen). The look never opens the device and gives up rather than keep the
// window waiting.
class SlotTip : public QObject {
public:
    static QString Refresh(QRadioButton* button) {
        const QString text = QString::fromLocal8Bit(DescribePortOnThreadBy(button->text().toLatin1().constData(), std::chrono::milliseconds(300)));
        button->setAccessibleDescription(text);
        return text;
    }

private:
    bool eventFilter(QObject* obj, QEvent* e) override {
        auto* button = qobject_cast<QRadioButton*>(obj);
        if (!button) return false;  // a button on its way out
        if (e->type() == QEvent::ToolTip) {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), Refresh(button), button);
            return true;
        }
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::Enter) Refresh(button);
        return false;
    }
};

}  // namespace

void PortSlotTip::Watch(QRadioButton* button) {
    static const QRegularExpression kSlot(QStringLiteral("^COM[1-8]$"));
    if (!kSlot.match(button->text()).hasMatch()) return;
    static SlotTip* tip = new SlotTip;
    button->installEventFilter(tip);
    SlotTip::Refresh(button);
}
