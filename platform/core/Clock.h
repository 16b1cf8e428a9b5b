#pragma once
// Time sources of the main loop. Times are seconds as doubles on one
// monotonic axis; nothing here ever reads the wall clock.
//
// A clock also knows how to wait for its own time to come: the real clock
// sleeps (and can be woken early from another thread), the virtual clock
// simply jumps to the deadline, so a whole run of the loop takes no real time
// in tests.

#include <condition_variable>
#include <limits>
#include <mutex>

namespace platform {

inline constexpr double kNever = std::numeric_limits<double>::infinity();

// Something the run loop can wait on: it returns when the deadline has come,
// when something it delivers has arrived, or when wake() was called.
class Waiter {
public:
    virtual ~Waiter() = default;
    // Blocks until `deadline` (a time on the loop's clock; kNever for no
    // deadline) or until wake(); may return early.
    virtual void waitUntil(double deadline) = 0;
    // Cuts a wait short. Safe from any thread; a wake that comes before the
    // wait starts makes the next wait return at once.
    virtual void wake() = 0;
};

class Clock : public Waiter {
public:
    // Seconds on a monotonic axis.
    virtual double now() const = 0;
};

// CLOCK_MONOTONIC.
class MonotonicClock final : public Clock {
public:
    double now() const override;
    void waitUntil(double deadline) override;
    void wake() override;

private:
    std::mutex mutex_;
    std::condition_variable wakeup_;
    bool woken_ = false;
};

// Time that moves only when told to. Waiting jumps straight to the deadline;
// a wait with no deadline returns at once (nothing would ever happen).
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(double start = 0) : now_(start) {}

    double now() const override { return now_; }
    // Never goes backwards: an earlier time is ignored.
    void advanceTo(double time) {
        if (time > now_) now_ = time;
    }
    void advanceBy(double seconds) { advanceTo(now_ + seconds); }

    void waitUntil(double deadline) override {
        if (deadline != kNever) advanceTo(deadline);
    }
    void wake() override {}

private:
    double now_;
};

} // namespace platform
