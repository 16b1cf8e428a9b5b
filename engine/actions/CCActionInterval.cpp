#include "engine/actions/CCActionInterval.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kEpsilonDuration = 1.1920928955078125e-07; // 2^-23
} // namespace

RefPtr<CCActionInterval> CCActionInterval::actionWithDuration(double duration) {
    return makeInit<CCActionInterval>(&CCActionInterval::initWithDuration, duration);
}

bool CCActionInterval::initWithDuration(double duration) {
    if (!CCFiniteTimeAction::init()) return false;
    setDuration(duration == 0 ? kEpsilonDuration : duration);
    elapsed_ = 0;
    firstTick_ = true;
    return true;
}

bool CCActionInterval::init() {
    return false;
}

RefPtr<CCAction> CCActionInterval::copy() const {
    return actionWithDuration(duration());
}

void CCActionInterval::startWithTarget(CCObject* target) {
    CCFiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
    firstTick_ = true;
}

void CCActionInterval::step(double dt) {
    if (firstTick_) {
        firstTick_ = false;
        elapsed_ = 0;
    } else {
        elapsed_ += dt;
    }
    double t = elapsed_ / std::max(duration(), kEpsilonDuration);
    t = std::min(t, 1.0);
    if (!(t >= 0)) t = 0; // also a non-number
    update(t);
}

bool CCActionInterval::isDone() const {
    return elapsed_ >= duration();
}
