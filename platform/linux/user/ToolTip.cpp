// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolTip.h"

#include <QEvent>
#include <QHelpEvent>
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
    HWND control;  // the tool's own window
    QPointer<QWidget> widget;
    std::string text;  // a fixed text; empty with a text asked for each time
    bool callback;
};

struct Tip {
    HWND self = nullptr;
    bool active = true;
    std::vector<Tool> tools;
};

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
        for (auto& [h, tip] : Tips()) {
            for (const Tool& tool : tip.tools) {
                if (tool.widget != obj) continue;
                const QString text = TextOf(tip, tool);
                tool.widget->setAccessibleDescription(text);
                if (type != QEvent::ToolTip) return false;
                if (tip.active && !text.isEmpty())
                    QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), text, tool.widget);
                else
                    QToolTip::hideText();
                return true;
            }
        }
        return false;
    }
};

ToolFilter* Filter() {
    static ToolFilter* filter = new ToolFilter;
    return filter;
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
            Tips().erase(it);
            return 0;
        }
        case TTM_ADDTOOLA: {
            const auto* ti = reinterpret_cast<const TTTOOLINFOA*>(lParam);
            auto it = Tips().find(hWnd);
            if (!ti || it == Tips().end() || !(ti->uFlags & TTF_IDISHWND)) return FALSE;
            auto control = reinterpret_cast<HWND>(ti->uId);
            QWidget* widget = QtWidgetOf(control);
            if (!widget) return FALSE;
            const bool callback = ti->lpszText == LPSTR_TEXTCALLBACKA;
            Tool tool{ti->hwnd, control, widget, callback || !ti->lpszText ? "" : ti->lpszText, callback};
            it->second.tools.push_back(tool);
            widget->installEventFilter(Filter());
            // A screen reader may ask before the mouse or the focus comes.
            widget->setAccessibleDescription(TextOf(it->second, tool));
            return TRUE;
        }
        case TTM_ACTIVATE:
            if (auto it = Tips().find(hWnd); it != Tips().end()) it->second.active = wParam != 0;
            return 0;
        default:
            return 0;  // TTM_SETMAXTIPWIDTH: Qt breaks a tip's lines itself
    }
}
