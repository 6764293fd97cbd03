// SPDX-License-Identifier: GPL-3.0-or-later
// Threads with handles that can be waited for, over std::thread.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "Handles.h"

namespace {

struct Finish {
    std::mutex m;
    std::condition_variable done;
    bool finished = false;
};

// The thread runs detached: closing its handle never waits for it.
struct ThreadObject : HandleObject {
    std::shared_ptr<Finish> finish = std::make_shared<Finish>();
    BOOL Close() override {
        delete this;
        return TRUE;
    }
};

}  // namespace

HANDLE CreateThread(SECURITY_ATTRIBUTES*, std::size_t, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD, LPDWORD lpThreadId) {
    if (!lpStartAddress) return nullptr;
    auto* object = new ThreadObject;
    try {
        std::thread([finish = object->finish, lpStartAddress, lpParameter] {
            lpStartAddress(lpParameter);
            const std::lock_guard<std::mutex> lock(finish->m);
            finish->finished = true;
            finish->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        delete object;
        return nullptr;
    }
    if (lpThreadId) *lpThreadId = 0;
    return static_cast<HandleObject*>(object);
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    auto* thread = dynamic_cast<ThreadObject*>(HandleObjectOf(hHandle));
    if (!thread) return WAIT_FAILED;
    std::unique_lock<std::mutex> lock(thread->finish->m);
    auto finished = [&] { return thread->finish->finished; };
    if (dwMilliseconds == INFINITE) {
        thread->finish->done.wait(lock, finished);
        return WAIT_OBJECT_0;
    }
    return thread->finish->done.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), finished) ? WAIT_OBJECT_0
                                                                                                   : WAIT_TIMEOUT;
}
