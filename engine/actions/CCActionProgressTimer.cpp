/*
 * Two interval actions set a progress timer's percentage by linear interpolation over t.
 * CCProgressTo reads its start from the timer when it starts, while CCProgressFromTo has both ends
 * fixed. A target that isn't a CCProgressTimer is left unchanged by either.
 */
#include "engine/actions/CCActionProgressTimer.h"

#include "engine/nodes/CCProgressTimer.h"

namespace {

CCProgressTimer* timer(CCObject* target) {
    return dynamic_cast<CCProgressTimer*>(target);
}

} // namespace

// Returns nullptr when the base init fails, as the other factories here do.
RefPtr<CCProgressTo> CCProgressTo::actionWithDuration(double duration, float percent) {
    auto action = makeRef<CCProgressTo>();
    return action->initWithDuration(duration, percent) ? action : nullptr;
}

bool CCProgressTo::initWithDuration(double duration, float percent) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    to_ = percent;
    return true;
}

RefPtr<CCAction> CCProgressTo::copy() const {
    return actionWithDuration(duration(), to_);
}

void CCProgressTo::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // A target that isn't a timer starts from 0.
    from_ = timer(target) ? timer(target)->percentage() : 0;
    // A full timer starts again from empty.
    if (from_ == 100) from_ = 0;
}

void CCProgressTo::update(double t) {
    // From 30 to 80, t = 0.5 gives 30 + 50 × 0.5 = 55.
    if (CCProgressTimer* node = timer(target()))
        node->setPercentage(static_cast<float>(from_ + (to_ - from_) * t));
}

RefPtr<CCProgressFromTo> CCProgressFromTo::actionWithDuration(double duration, float from, float to) {
    auto action = makeRef<CCProgressFromTo>();
    return action->initWithDuration(duration, from, to) ? action : nullptr;
}

bool CCProgressFromTo::initWithDuration(double duration, float from, float to) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    from_ = from;
    to_ = to;
    return true;
}

RefPtr<CCAction> CCProgressFromTo::copy() const {
    return actionWithDuration(duration(), from_, to_);
}

void CCProgressFromTo::update(double t) {
    if (CCProgressTimer* node = timer(target()))
        node->setPercentage(static_cast<float>(from_ + (to_ - from_) * t));
}

RefPtr<CCFiniteTimeAction> CCProgressFromTo::reverse() const {
    return actionWithDuration(duration(), to_, from_);
}
