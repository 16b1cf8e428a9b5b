#pragma once
// Actions that animate a progress timer's percentage.

#include "engine/actions/CCActionInterval.h"

// From the timer's percentage at the start (a full timer starts again from
// empty) to `to`.
class CCProgressTo : public CCActionInterval {
public:
    using CCActionInterval::initWithDuration;
    static RefPtr<CCProgressTo> actionWithDuration(double duration, float percent);
    virtual bool initWithDuration(double duration, float percent);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;
    // None: the start is known only when it runs.
    RefPtr<CCFiniteTimeAction> reverse() const override { return nullptr; }

private:
    float to_ = 0, from_ = 0;
};

class CCProgressFromTo : public CCActionInterval {
public:
    using CCActionInterval::initWithDuration;
    static RefPtr<CCProgressFromTo> actionWithDuration(double duration, float from, float to);
    virtual bool initWithDuration(double duration, float from, float to);

    RefPtr<CCAction> copy() const override;
    void update(double t) override;
    // The same action with `from` and `to` exchanged.
    RefPtr<CCFiniteTimeAction> reverse() const override;

    float from() const noexcept { return from_; }
    float to() const noexcept { return to_; }

private:
    float to_ = 0, from_ = 0;
};
