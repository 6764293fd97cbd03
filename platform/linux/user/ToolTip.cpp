// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolTip.h"

#include <QAccessible>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "Codepage.h"
#include "Window.h"

namespace {

struct Tool {
    HWND notify;   // the window asked for the text
    HWND control;  // the tool's own window; none for a tracking tool
    QPointer<QWidget> widget;
    std::string text;  // a fixed text; empty with a text asked for each time
    bool callback;
    UINT_PTR id = 0;  // a tracking tool's id
};

struct Tip {
    HWND self = nullptr;
    bool active = true;
    std::vector<Tool> tools;
    QPoint trackAt;
    QPointer<QLabel> tracking;  // the tracking tip while it shows
};

// The tool a TTTOOLINFOA names: by its window (TTF_IDISHWND), else by its id.
Tool* FindTool(Tip& tip, const TTTOOLINFOA* ti) {
    if (!ti) return nullptr;
    for (Tool& tool : tip.tools) {
        const bool byWindow = (ti->uFlags & TTF_IDISHWND) != 0;
        if (byWindow ? tool.control == reinterpret_cast<HWND>(ti->uId) : (!tool.control && tool.id == ti->uId))
            if (tool.notify == ti->hwnd) return &tool;
    }
    return nullptr;
}

std::map<HWND, Tip>& Tips() {
    static std::map<HWND, Tip> tips;
    return tips;
}

// The tool's text now: asked of its window when it has no fixed text.
QString TextOf(const Tip& tip, const Tool& tool) {
    if (!tool.callback) return FromAnsi(tool.text.c_str());
    NMTTDISPINFOA info{};
    info.hdr = {tip.self, reinterpret_cast<UINT_PTR>(tool.control), TTN_GETDISPINFOA};
    info.lpszText = info.szText;
    SendMessageA(tool.notify, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    if (!info.lpszText || info.lpszText == LPSTR_TEXTCALLBACKA) return QString();
    return FromAnsi(info.lpszText);
}

class ToolFilter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override {
        const QEvent::Type type = e->type();
        if (type != QEvent::ToolTip && type != QEvent::FocusIn && type != QEvent::Enter) return false;
        // Each tooltip control with a tool on the widget is asked; the first with a text
        // to tell shows it.
        QWidget* widget = nullptr;
        QString text;
        bool active = false;
        for (auto& [h, tip] : Tips()) {
            for (const Tool& tool : tip.tools) {
                if (tool.widget != obj) continue;
                widget = tool.widget;
                if (text.isEmpty()) {
                    text = TextOf(tip, tool);
                    active = tip.active;
                }
            }
        }
        if (!widget) return false;
        widget->setAccessibleDescription(text);
        if (type != QEvent::ToolTip) return false;
        if (active && !text.isEmpty())
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text, widget);
        else
            QToolTip::hideText();
        return true;
    }
};

ToolFilter* Filter() {
    static ToolFilter* filter = new ToolFilter;
    return filter;
}

// A tracking tip: a tip window that takes neither the focus nor the mouse, shown until
// it is deactivated. A screen reader hears it through the description of the control that
// has the focus, asked anew: a screen reader speaks a new description of the focus.
void Track(Tip& tip, const Tool& tool, bool show) {
    if (tip.tracking) tip.tracking->hide();
    if (!show) return;
    for (Tool& other : tip.tools)
        if (other.widget && other.widget->hasFocus()) other.widget->setAccessibleDescription(TextOf(tip, other));
    const QString text = TextOf(tip, tool);
    QWidget* owner = QtWidgetOf(tool.notify);
    if (!tip.active || text.isEmpty() || !owner) return;
    if (!tip.tracking) {
        auto* label = new QLabel(owner, Qt::ToolTip | Qt::BypassGraphicsProxyWidget);  // goes with its owner
        label->setObjectName(QStringLiteral("tracking-tip"));
        label->setAttribute(Qt::WA_ShowWithoutActivating);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setFocusPolicy(Qt::NoFocus);
        label->setPalette(QToolTip::palette());
        label->setFont(QToolTip::font());
        label->setForegroundRole(QPalette::ToolTipText);
        label->setBackgroundRole(QPalette::ToolTipBase);
        label->setAutoFillBackground(true);
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setMargin(3);
        tip.tracking = label;
    }
    tip.tracking->setText(text);
    tip.tracking->setAccessibleName(text);
    tip.tracking->adjustSize();
    tip.tracking->move(tip.trackAt);
    tip.tracking->show();
    // Qt tells a screen reader of no tooltip window that shows (so that none is read twice);
    // a tracking tip is told, as the notice it is.
    QAccessibleEvent shown(tip.tracking.data(), QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace

LRESULT CALLBACK ToolTipWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            Tips()[hWnd].self = hWnd;
            return 0;
        case WM_DESTROY: {
            auto it = Tips().find(hWnd);
            if (it == Tips().end()) return 0;
            for (const Tool& tool : it->second.tools)
                if (tool.widget) tool.widget->removeEventFilter(Filter());
            delete it->second.tracking.data();
            Tips().erase(it);
            return 0;
        }
        case TTM_ADDTOOLA: {
            const auto* ti = reinterpret_cast<const TTTOOLINFOA*>(lParam);
            auto it = Tips().find(hWnd);
            if (!ti || it == Tips().end()) return FALSE;
            if ((ti->uFlags & TTF_TRACK) && !(ti->uFlags & TTF_IDISHWND)) {
                const bool callback = ti->lpszText == LPSTR_TEXTCALLBACKA;
                it->second.tools.push_back(
                    Tool{ti->hwnd, nullptr, nullptr, callback || !ti->lpszText ? "" : ti->lpszText, callback, ti->uId});
                return TRUE;
            }
            if (!(ti->uFlags & TTF_IDISHWND)) return FALSE;
            auto control = reinterpret_cast<HWND>(ti->uId);
            QWidget* widget = QtWidgetOf(control);
            if (!widget) return FALSE;
            const bool callback = ti->lpszText == LPSTR_TEXTCALLBACKA;
            Tool tool{ti->hwnd, control, widget, callback || !ti->lpszText ? "" : ti->lpszText, callback};
            it->second.tools.push_back(tool);
            widget->installEventFilter(Filter());
            // A fixed text is the description at once; a text the window gives is asked for
            // when the mouse or the focus comes, as the system's tooltip control asks it only
            // when a tip is to show: the window is never held up by what it would answer.
            if (!callback) widget->setAccessibleDescription(TextOf(it->second, tool));
            return TRUE;
        }
        case TTM_UPDATETIPTEXTA: {
            const auto* ti = reinterpret_cast<const TTTOOLINFOA*>(lParam);
            auto it = Tips().find(hWnd);
            Tool* tool = it == Tips().end() ? nullptr : FindTool(it->second, ti);
            if (!tool) return 0;
            tool->callback = ti->lpszText == LPSTR_TEXTCALLBACKA;
            tool->text = tool->callback || !ti->lpszText ? "" : ti->lpszText;
            return 0;
        }
        case TTM_TRACKPOSITION:
            if (auto it = Tips().find(hWnd); it != Tips().end())
                it->second.trackAt = QPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            return 0;
        case TTM_TRACKACTIVATE: {
            auto it = Tips().find(hWnd);
            const Tool* tool = it == Tips().end() ? nullptr : FindTool(it->second, reinterpret_cast<const TTTOOLINFOA*>(lParam));
            if (tool) Track(it->second, *tool, wParam != 0);
            return 0;
        }
        case TTM_ACTIVATE:
            if (auto it = Tips().find(hWnd); it != Tips().end()) it->second.active = wParam != 0;
            return 0;
        default:
            return 0;  // TTM_SETMAXTIPWIDTH: Qt breaks a tip's lines itself
    }
}
