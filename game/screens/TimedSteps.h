#pragma once
// The timed steps of a playing scene (the computer's landings, the removal
// of a captured ball, the change of turn, the start of play): delayed calls
// on the main run loop that wait while the director is paused.
//
// The ball views move by actions, which stop with the director (the window
// lost the focus, a full-screen ad is up), while the run loop goes on. A
// landing that fired meanwhile would start from where the ball still
// stands, and the moves would add up. So the director's pause takes every
// pending step off the loop with the time it had left, and its resume puts
// each back with that time, in the order they were due; a step asked for
// during a pause waits for the resume too. Unpaused, a step fires exactly
// when a plain delayed call would.
//
// The calls are the loop's calls of `owner` (the scene), so the loop's
// cancelPreviousPerformRequests(owner) drops those on the loop; cancelAll()
// drops the held ones as well.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/RunLoop.h"

namespace screens {

class TimedSteps {
public:
    explicit TimedSteps(platform::Owner owner);
    ~TimedSteps();
    TimedSteps(const TimedSteps&) = delete;
    TimedSteps& operator=(const TimedSteps&) = delete;

    // Calls `call` once, `delay` seconds of unpaused time from now; nothing
    // without a main run loop.
    void after(double delay, std::function<void()> call);
    // Drops every pending step, on the loop or held.
    void cancelAll();
    // Steps not yet run, on the loop or held.
    std::size_t pendingCount() const { return steps_.size(); }
    // Whether the steps are held for a paused director.
    bool isHolding() const { return holding_; }

private:
    struct Step {
        std::uint64_t order;
        double due;  // on the loop's clock, while on the loop
        double left; // seconds still to wait, while held
        platform::TimerId id;
        std::function<void()> call;
    };

    void schedule(Step& step, double delay);
    void fire(std::uint64_t order);
    void hold();
    void release();

    platform::Owner owner_;
    const void* director_;
    std::vector<Step> steps_; // in the order they were asked for
    std::uint64_t nextOrder_ = 1;
    bool holding_ = false;
};

} // namespace screens
