#pragma once
// Plays a frame animation on a sprite: each frame is shown when the action's
// progress through the current loop reaches the frame's start, the loops
// follow one another, frames with user info are announced
// ("CCAnimationFrameDisplayedNotification", the sprite as object, the user
// info as such), and with the animation's restoreOriginalFrame the sprite
// gets its start frame back when the action finishes. An action removed
// early (stopAllActions...) is not stopped, so the sprite keeps what it shows.
//
// The target must be a sprite; on any other node the action runs its time and
// shows nothing.

#include <cstdint>
#include <vector>

#include "engine/actions/CCActionInterval.h"
#include "engine/actions/CCAnimation.h"

class CCSprite;
class CCSpriteFrame;

class CCAnimate : public CCActionInterval {
public:
    using CCActionInterval::initWithDuration;

    static RefPtr<CCAnimate> actionWithAnimation(CCAnimation* animation);
    // Older forms: they work on a copy of the animation, with its restore flag
    // (and, with a duration, its delay per unit) set from the arguments.
    static RefPtr<CCAnimate> actionWithAnimation(CCAnimation* animation, bool restoreOriginalFrame);
    static RefPtr<CCAnimate> actionWithDuration(double duration, CCAnimation* animation,
                                                bool restoreOriginalFrame);

    CCAnimate() = default;
    // Refused for a null animation.
    virtual bool initWithAnimation(CCAnimation* animation);
    virtual bool initWithAnimation(CCAnimation* animation, bool restoreOriginalFrame);
    virtual bool initWithDuration(double duration, CCAnimation* animation, bool restoreOriginalFrame);

    // A new animate over a copy of the animation.
    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void stop() override;
    void update(double t) override;
    // Copies of the frames in reverse order; the same delay per unit, loops
    // and restore flag.
    RefPtr<CCFiniteTimeAction> reverse() const override;

    CCAnimation* animation() const noexcept { return animation_.get(); }
    void setAnimation(CCAnimation* animation);
    // The fraction of one loop at which each frame starts.
    const std::vector<float>& splitTimes() const noexcept { return splitTimes_; }
    std::int64_t nextFrame() const noexcept { return nextFrame_; }
    std::uint64_t executedLoops() const noexcept { return executedLoops_; }

protected:
    ~CCAnimate() override;

private:
    CCSprite* targetSprite() const;

    std::vector<float> splitTimes_;
    std::int64_t nextFrame_ = 0;
    RefPtr<CCAnimation> animation_;
    RefPtr<CCSpriteFrame> origFrame_;
    std::uint64_t executedLoops_ = 0;
};
