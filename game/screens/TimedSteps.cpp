/*
 * Keeps each requested step in a list beside its loop timer, so that the director's pause
 * notification can cancel the timers, note the time each had left, and reschedule them on resume.
 */
#include "game/screens/TimedSteps.h"

#include <algorithm>
#include <utility>

#include "engine/director/CCDirector.h"
#include "platform/core/NotificationCenter.h"

namespace screens {

TimedSteps::TimedSteps(platform::Owner owner)
    : owner_(owner), director_(static_cast<const CCDirector*>(CCDirector::sharedDirector())) {
    // A director that is already paused when the scene is made holds steps from the start.
    holding_ = CCDirector::sharedDirector()->isPaused();
    platform::NotificationCenter::defaultCenter().addObserver(
        this, kCCDirectorDidChangeIsPausedNotification, director_, [this](const platform::Notification&) {
            if (CCDirector::sharedDirector()->isPaused())
                hold();
            else
                release();
        });
}

// The observer goes before the steps, so no pause change reaches a half-destroyed list.
TimedSteps::~TimedSteps() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    cancelAll();
}

void TimedSteps::after(double delay, std::function<void()> call) {
    auto* loop = platform::RunLoop::mainRunLoop();
    if (!loop) return;
    if (!(delay > 0)) delay = 0; // as the loop counts a negative or NaN delay
    // A new step carries its whole delay in left, so a step asked for while holding is scheduled
    // with that delay on release.
    steps_.push_back({nextOrder_++, 0, delay, 0, std::move(call)});
    if (!holding_) schedule(steps_.back(), delay);
}

void TimedSteps::schedule(Step& step, double delay) {
    auto* loop = platform::RunLoop::mainRunLoop();
    if (!loop) return;
    step.due = loop->clock().now() + delay;
    const std::uint64_t order = step.order;
    // The timer captures the order number, not the step, because erasing or adding steps moves
    // them in the vector; a missing order means the step was cancelled.
    step.id = loop->performAfterDelay(owner_, delay, [this, order] { fire(order); });
}

void TimedSteps::fire(std::uint64_t order) {
    const auto found =
        std::find_if(steps_.begin(), steps_.end(), [order](const Step& s) { return s.order == order; });
    if (found == steps_.end()) return;
    // Off the list first: the step may ask for the next one.
    std::function<void()> call = std::move(found->call);
    steps_.erase(found);
    call();
}

void TimedSteps::hold() {
    if (holding_) return;
    holding_ = true;
    auto* loop = platform::RunLoop::mainRunLoop();
    const double now = loop ? loop->clock().now() : 0;
    for (Step& step : steps_) {
        if (loop) loop->cancel(step.id);
        step.id = 0;
        // An overdue step keeps zero: if it was due at 10.0 and the pause comes at 10.2, left is
        // 0; if the pause comes at 9.4, left is 0.6.
        step.left = std::max(0.0, step.due - now);
    }
}

void TimedSteps::release() {
    if (!holding_) return;
    holding_ = false;
    // Back on the loop in the order they were due; the loop keeps the order
    // of calls due at the same time as they were scheduled.
    std::vector<Step*> order;
    for (Step& step : steps_)
        order.push_back(&step);
    // stable_sort keeps steps with equal time left in the order they were asked for.
    std::stable_sort(order.begin(), order.end(),
                     [](const Step* a, const Step* b) { return a->left < b->left; });
    for (Step* step : order)
        schedule(*step, step->left);
}

void TimedSteps::cancelAll() {
    if (auto* loop = platform::RunLoop::mainRunLoop())
        for (const Step& step : steps_)
            if (step.id) loop->cancel(step.id);
    steps_.clear();
}

} // namespace screens
