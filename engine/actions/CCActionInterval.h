#pragma once
// The base of every action that runs for a time: it turns the frame deltas
// into a progress from 0 to 1 for `update`. The composition actions
// (sequence, spawn, repeat...) build on it.

#include "engine/actions/CCAction.h"

class CCActionInterval : public CCFiniteTimeAction {
public:
    static RefPtr<CCActionInterval> actionWithDuration(double duration);
    // A duration of exactly 0 is stored as 2^-23, so progress is always a division.
    virtual bool initWithDuration(double duration);
    // Refused: an interval action needs a duration.
    bool init() override;

    RefPtr<CCAction> copy() const override;
    // Restarting resets the progress; the next step is a first tick.
    void startWithTarget(CCObject* target) override;
    // The first tick after a start only starts the clock.
    void step(double dt) override;
    bool isDone() const override;

    double elapsed() const noexcept { return elapsed_; }

private:
    double elapsed_ = 0;
    bool firstTick_ = true;
};
