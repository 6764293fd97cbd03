// SPDX-License-Identifier: GPL-3.0-or-later
// A wait that lets the thread's windows answer (Win32.h), over the message loop the window
// layer gives (MessageWait.h).
#include "MessageWait.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

std::atomic<const MessageLoop*> g_loop{nullptr};

// The thread's loop, where this thread has one.
const MessageLoop* LoopHere() {
    const MessageLoop* loop = g_loop.load();
    return loop && loop->onItsThread() ? loop : nullptr;
}

}  // namespace

void SetMessageLoop(const MessageLoop& loop) {
    static const MessageLoop* const kept = new MessageLoop(loop);  // one window layer, for the process's life
    g_loop.store(kept);
}

DWORD MsgWaitForMultipleObjects(DWORD nCount, const HANDLE*, BOOL, DWORD dwMilliseconds, DWORD) {
    // Only the wait for the thread's own messages, which is all that is asked of it.
    if (nCount != 0 || dwMilliseconds == INFINITE) return SetLastError(ERROR_INVALID_PARAMETER), WAIT_FAILED;
    if (const MessageLoop* loop = LoopHere()) loop->runFor(dwMilliseconds);
    else std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));  // no windows to answer
    return WAIT_TIMEOUT;
}

BOOL PeekMessageA(MSG*, HWND, UINT, UINT, UINT) {
    if (const MessageLoop* loop = LoopHere()) loop->dispatchWaiting();
    return FALSE;  // dispatched already: none left to hand back
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG*) { return 0; }
