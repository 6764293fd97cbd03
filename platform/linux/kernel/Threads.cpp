// SPDX-License-Identifier: GPL-3.0-or-later
// Threads and events, with handles that can be waited for, over std::thread.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "Handles.h"

namespace {

// What a wait waits on: set once (a thread's end) or set and reset (an event).
struct Signal {
    std::mutex m;
    std::condition_variable changed;
    bool set = false;
    bool manual = true;          // a wait leaves it set; else a wait takes it
    unsigned long sets = 0;      // how many times it was set: a manual one set and reset
                                 // meanwhile still ends the waits it found
};

// The thread runs detached: closing its handle never waits for it.
struct ThreadObject : HandleObject {
    std::shared_ptr<Signal> finish = std::make_shared<Signal>();
    BOOL Close() override {
        delete this;
        return TRUE;
    }
};

struct EventObject : HandleObject {
    Signal signal;
    BOOL Close() override {
        delete this;
        return TRUE;
    }
};

void Set(Signal& s) {
    const std::lock_guard<std::mutex> lock(s.m);
    s.set = true;
    s.sets++;
    if (s.manual) s.changed.notify_all();
    else s.changed.notify_one();
}

DWORD Wait(Signal& s, DWORD dwMilliseconds) {
    std::unique_lock<std::mutex> lock(s.m);
    const unsigned long before = s.sets;
    auto ended = [&] { return s.set || (s.manual && s.sets != before); };
    if (dwMilliseconds == INFINITE) s.changed.wait(lock, ended);
    else if (!s.changed.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), ended)) return WAIT_TIMEOUT;
    if (!s.manual) s.set = false;
    return WAIT_OBJECT_0;
}

}  // namespace

HANDLE CreateThread(SECURITY_ATTRIBUTES*, std::size_t, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD, LPDWORD lpThreadId) {
    if (!lpStartAddress) return nullptr;
    auto* object = new ThreadObject;
    try {
        std::thread([finish = object->finish, lpStartAddress, lpParameter] {
            lpStartAddress(lpParameter);
            Set(*finish);
        }).detach();
    } catch (const std::system_error&) {
        delete object;
        return nullptr;
    }
    if (lpThreadId) *lpThreadId = 0;
    return static_cast<HandleObject*>(object);
}

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL bManualReset, BOOL bInitialState, LPCSTR) {
    auto* object = new EventObject;
    object->signal.manual = bManualReset != FALSE;
    object->signal.set = bInitialState != FALSE;
    return static_cast<HandleObject*>(object);
}

BOOL SetEvent(HANDLE hEvent) {
    auto* event = dynamic_cast<EventObject*>(HandleObjectOf(hEvent));
    if (!event) return FALSE;
    Set(event->signal);
    return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
    auto* event = dynamic_cast<EventObject*>(HandleObjectOf(hEvent));
    if (!event) return FALSE;
    const std::lock_guard<std::mutex> lock(event->signal.m);
    event->signal.set = false;
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    HandleObject* object = HandleObjectOf(hHandle);
    if (auto* thread = dynamic_cast<ThreadObject*>(object)) return Wait(*thread->finish, dwMilliseconds);
    if (auto* event = dynamic_cast<EventObject*>(object)) return Wait(event->signal, dwMilliseconds);
    return WAIT_FAILED;
}
