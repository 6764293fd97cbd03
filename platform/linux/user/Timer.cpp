// SPDX-License-Identifier: GPL-3.0-or-later
// Window timers over Qt's: WM_TIMER to the window each period, until KillTimer or until
// the window goes.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <map>
#include <utility>

#include "Window.h"

namespace {

std::map<std::pair<HWND, UINT_PTR>, QPointer<QTimer>>& Timers() {
    static std::map<std::pair<HWND, UINT_PTR>, QPointer<QTimer>> timers;
    return timers;
}

}  // namespace

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    QWidget* widget = QtWidgetOf(hWnd);
    if (!widget || lpTimerFunc || !qApp) return 0;
    QPointer<QTimer>& timer = Timers()[{hWnd, nIDEvent}];
    if (!timer) {
        timer = new QTimer(widget);  // goes with the window
        QObject::connect(timer.data(), &QTimer::timeout, widget, [hWnd, nIDEvent] { SendMessageA(hWnd, WM_TIMER, nIDEvent, 0); });
    }
    timer->start(static_cast<int>(uElapse ? uElapse : 1));
    return nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    auto it = Timers().find({hWnd, uIDEvent});
    if (it == Timers().end()) return FALSE;
    const bool alive = it->second;
    if (alive) delete it->second.data();
    Timers().erase(it);
    return alive;
}
