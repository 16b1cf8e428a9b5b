/*
 * Implements the real clock. now() reads CLOCK_MONOTONIC as seconds, and waitUntil() sleeps on a
 * condition variable that wake() signals from any thread. The woken_ flag is shared under the
 * mutex, so a wake that comes before a wait makes that wait return at once.
 */
#include "platform/core/Clock.h"

#include <chrono>
#include <ctime>

namespace platform {

double MonotonicClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void MonotonicClock::waitUntil(double deadline) {
    std::unique_lock lock(mutex_);
    if (!woken_) {
        if (deadline == kNever) {
            wakeup_.wait(lock, [this] { return woken_; });
        } else {
            const double seconds = deadline - now();
            if (seconds > 0) {
                // steady_clock is CLOCK_MONOTONIC on Linux, so the two agree.
                const auto span = std::chrono::duration<double>(std::min(seconds, 3600.0));
                wakeup_.wait_for(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(span),
                                 [this] { return woken_; });
            }
        }
    }
    // Cleared on every return, timeout or passed deadline included, so one wake ends only one
    // wait.
    woken_ = false;
}

void MonotonicClock::wake() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wakeup_.notify_all();
}

} // namespace platform
