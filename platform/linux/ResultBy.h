// Work that may not answer in time (a name lookup, a look at a device on a file system
// that hangs), done so that the caller waits no longer than it may.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

// Runs work() on a thread of its own and waits for its result until the deadline: the
// result, or nothing when the deadline came first. The thread then finishes by itself and
// hands the result nobody took to discard(). Throws std::system_error when no thread starts.
template <typename T, typename Work, typename Discard>
std::optional<T> ResultBy(std::chrono::steady_clock::time_point deadline, Work work, Discard discard) {
    struct Shared {
        std::mutex m;
        std::condition_variable done;
        std::optional<T> result;
        bool abandoned = false;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, work, discard]() mutable {
        T result = work();
        const std::lock_guard<std::mutex> lock(shared->m);
        if (shared->abandoned) return discard(result);
        shared->result = std::move(result);
        shared->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(shared->m);
    if (!shared->done.wait_until(lock, deadline, [&] { return shared->result.has_value(); })) {
        shared->abandoned = true;
        return std::nullopt;
    }
    return std::move(shared->result);
}
