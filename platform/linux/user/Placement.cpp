// SPDX-License-Identifier: GPL-3.0-or-later
// Where windows are: a window's frame on the screen, moving a dialog, and the monitors.
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "Dialog.h"
#include "FrameExtents.h"
#include "Window.h"

namespace {

// A dialog's frame: the window manager's frame once it is shown; before that, its size
// with the frame the window manager gave a dialog now shown (the frames of one desktop's
// dialogs are alike), else with the frame the window manager says it will give.
QMargins FrameBeforeShow(QWidget* w) {
    QMargins frame;
    bool known = false;
    for (const HWND__* d : RunningDialogs()) {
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

}  // namespace

BOOL GetWindowRect(HWND hWnd, RECT* lpRect) {
    if (!hWnd || !lpRect || !hWnd->widget) return FALSE;
    QWidget* w = hWnd->widget;
    const QRect r = w->isWindow() ? FrameOf(w) : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    *lpRect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND, int X, int Y, int, int, UINT uFlags) {
    if (!hWnd || !hWnd->IsDialog()) return FALSE;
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
