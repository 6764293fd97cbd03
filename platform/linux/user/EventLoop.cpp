// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "MessageWait.h"

namespace {

void RunFor(DWORD dwMilliseconds) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(dwMilliseconds));
    loop.exec();
}

void DispatchWaiting() { QCoreApplication::processEvents(); }

bool OnItsThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

void UseToolkitMessageLoop() { SetMessageLoop({&RunFor, &DispatchWaiting, &OnItsThread}); }
