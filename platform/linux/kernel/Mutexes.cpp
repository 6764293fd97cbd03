// SPDX-License-Identifier: GPL-3.0-or-later
// Named mutexes.
//
// A mutex here is known by its name within this process only: a second CreateMutexA of
// the same name reaches the same mutex. Ownership is by thread and counted, as on
// Windows; ReleaseMutex by a thread that does not own it fails.
#include "Handles.h"

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct MutexState {
    std::thread::id owner;
    unsigned count = 0;
};

std::mutex g_lock;  // guards the names and every mutex's state
std::map<std::string, std::weak_ptr<MutexState>> g_names;

struct Mutex : HandleObject {
    explicit Mutex(std::shared_ptr<MutexState> s) : state(std::move(s)) {}
    std::shared_ptr<MutexState> state;
    BOOL Close() override {
        const std::lock_guard<std::mutex> hold(g_lock);
        delete this;  // the last handle of a name takes the name with it
        std::erase_if(g_names, [](const auto& entry) { return entry.second.expired(); });
        return TRUE;
    }
};

}  // namespace

HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL bInitialOwner, LPCSTR lpName) {
    const std::lock_guard<std::mutex> hold(g_lock);
    std::shared_ptr<MutexState> state = lpName ? g_names[lpName].lock() : nullptr;
    if (!state) {  // a new mutex; only its creator may own it from the start
        state = std::make_shared<MutexState>();
        if (bInitialOwner) {
            state->owner = std::this_thread::get_id();
            state->count = 1;
        }
        if (lpName) g_names[lpName] = state;
    }
    return static_cast<HandleObject*>(new Mutex(state));
}

BOOL ReleaseMutex(HANDLE hMutex) {
    const std::lock_guard<std::mutex> hold(g_lock);
    auto* mutex = dynamic_cast<Mutex*>(HandleObjectOf(hMutex));
    if (!mutex || mutex->state->count == 0 || mutex->state->owner != std::this_thread::get_id())
        return errno = EPERM, FALSE;
    if (--mutex->state->count == 0) mutex->state->owner = {};
    return TRUE;
}
