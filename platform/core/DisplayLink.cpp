#include "platform/core/DisplayLink.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {
namespace {

// A millionth of a refresh: times computed as k / 60 must land on refresh k
// whatever their last bit.
constexpr double kGridTolerance = 1e-6;

} // namespace

std::shared_ptr<DisplayLink> DisplayLink::create(Callback callback) {
    return std::shared_ptr<DisplayLink>(new DisplayLink(std::move(callback)));
}

DisplayLink::~DisplayLink() {
    invalidate();
}

long long DisplayLink::refreshIndex(double time) {
    return static_cast<long long>(std::floor(time * kRefreshRate + kGridTolerance));
}

long DisplayLink::refreshesForInterval(double seconds) {
    if (!(seconds * kRefreshRate >= 1)) return 1; // also NaN
    const double refreshes = std::floor(seconds * kRefreshRate + kGridTolerance);
    return refreshes >= 1e9 ? 1000000000L : static_cast<long>(refreshes);
}

void DisplayLink::addToRunLoop(RunLoop& loop) {
    if (loop_ || invalidated_) return;
    loop_ = &loop;
    nextIndex_ = refreshIndex(loop.clock().now()) + 1;
    if (!paused_) arm();
}

void DisplayLink::invalidate() {
    invalidated_ = true;
    if (loop_ && pending_) loop_->cancel(pending_);
    pending_ = 0;
    loop_ = nullptr;
}

void DisplayLink::pause() {
    if (paused_ || invalidated_) return;
    paused_ = true;
    if (loop_ && pending_) loop_->cancel(pending_);
    pending_ = 0;
}

void DisplayLink::resume() {
    if (!paused_) return;
    paused_ = false;
    resumed_ = true;
    // From its own callback, the firing under way arms the next one.
    if (invalidated_ || !loop_ || firing_) return;
    const long long now = refreshIndex(loop_->clock().now());
    if (lastIndex_ >= 0 && nextIndex_ <= now)
        nextIndex_ += ((now - nextIndex_) / frameInterval_ + 1) * frameInterval_;
    arm();
}

void DisplayLink::fireSoon() {
    if (invalidated_ || !loop_) return;
    const long long next = refreshIndex(loop_->clock().now()) + 1;
    const bool wasPaused = std::exchange(paused_, false);
    if (wasPaused) resumed_ = true;
    // A firing due at the next refresh (or overdue) stays as it is.
    if (!wasPaused && nextIndex_ <= next) return;
    nextIndex_ = next;
    // From its own callback, the firing under way arms the next one.
    if (firing_) return;
    if (pending_) loop_->cancel(pending_);
    arm();
}

long long DisplayLink::firingsMissedWhilePaused() const {
    if (!paused_ || !loop_ || lastIndex_ < 0) return 0;
    return std::max(0LL, (refreshIndex(loop_->clock().now()) - lastIndex_) / frameInterval_);
}

void DisplayLink::setFrameInterval(long refreshes) {
    frameInterval_ = std::max(1L, refreshes);
    if (lastIndex_ < 0) return; // the first firing stays at the next refresh
    nextIndex_ = lastIndex_ + frameInterval_;
    if (!firing_ && pending_) {
        loop_->cancel(pending_);
        arm();
    }
}

void DisplayLink::arm() {
    std::weak_ptr<DisplayLink> weak = weak_from_this();
    pending_ = loop_->performAt(this, refreshTime(nextIndex_), [weak] {
        if (const auto self = weak.lock()) self->fire();
    });
}

void DisplayLink::fire() {
    pending_ = 0;
    const long long index = std::max(nextIndex_, refreshIndex(loop_->clock().now()));
    // The firings due before the one due now (late or not), counted from
    // the last: on its phase or brought forward (fireSoon).
    leftOut_ =
        resumed_ && lastIndex_ >= 0 ? std::max(0LL, (nextIndex_ - lastIndex_ - 1) / frameInterval_) : 0;
    lastLeftOut_ = refreshTime(lastIndex_ + leftOut_ * frameInterval_);
    resumed_ = false;
    lastIndex_ = index;
    nextIndex_ = index + frameInterval_;
    timestamp_ = refreshTime(index);
    // Kept alive for the call: the callback may drop the last outside owner.
    const auto self = shared_from_this();
    firing_ = true;
    if (callback_) callback_(*this);
    firing_ = false;
    if (!invalidated_ && loop_ && !paused_) arm();
}

} // namespace platform
