/*
 * Plays a frame animation as an interval action. The init methods turn each frame's delay units
 * into splitTimes_, which holds each frame's start as a fraction of one loop. update walks those
 * starts in order as the action's progress grows, showing and announcing each frame it passes.
 * startWithTarget resets the frame cursor and loop counter and, when the animation's restore flag
 * is set, keeps the sprite's current frame for stop to put back. The restore-flag and duration
 * forms work on a copy of the animation, so the caller's object is left unchanged.
 */
#include "engine/actions/CCAnimate.h"

#include <algorithm>
#include <cmath>

#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCSpriteFrame.h"
#include "platform/core/NotificationCenter.h"

RefPtr<CCAnimate> CCAnimate::actionWithAnimation(CCAnimation* animation) {
    auto action = makeRef<CCAnimate>();
    if (!action->initWithAnimation(animation)) return nullptr;
    return action;
}

RefPtr<CCAnimate> CCAnimate::actionWithAnimation(CCAnimation* animation, bool restoreOriginalFrame) {
    auto action = makeRef<CCAnimate>();
    if (!action->initWithAnimation(animation, restoreOriginalFrame)) return nullptr;
    return action;
}

RefPtr<CCAnimate> CCAnimate::actionWithDuration(double duration, CCAnimation* animation,
                                                bool restoreOriginalFrame) {
    auto action = makeRef<CCAnimate>();
    if (!action->initWithDuration(duration, animation, restoreOriginalFrame)) return nullptr;
    return action;
}

CCAnimate::~CCAnimate() = default;

bool CCAnimate::initWithAnimation(CCAnimation* animation) {
    if (!animation) return false;
    const float oneLoop = animation->duration();
    // The action lasts one loop's duration times the loop count. For example, 4 one-unit frames at
    // 0.1 s with 3 loops give 0.4 × 3 = 1.2 s, and a loop count of 0 gives 0 s.
    if (!CCActionInterval::initWithDuration(
            static_cast<float>(oneLoop * static_cast<float>(animation->loops()))))
        return false;
    nextFrame_ = 0;
    executedLoops_ = 0;
    origFrame_ = nullptr;
    setAnimation(animation);

    splitTimes_.clear();
    splitTimes_.reserve(animation->frames().size());
    const float total = animation->totalDelayUnits();
    // Because unit is oneLoop / total, accumulated * unit / oneLoop reduces to accumulated /
    // total. Delay units 1, 2, 1 give total 4, so the frames start at 0, 0.25 and 0.75 of a loop.
    const float unit = oneLoop / total;
    float accumulated = 0;
    for (const auto& frame : animation->frames()) {
        // With no time at all every frame starts at once (no division by zero).
        const float split = oneLoop > 0 && total > 0 ? (accumulated * unit) / oneLoop : 0.0f;
        // A NaN or infinite split is stored as 0, so that frame starts together with the loop.
        splitTimes_.push_back(std::isfinite(split) ? split : 0.0f);
        accumulated += frame->delayUnits();
    }
    return true;
}

bool CCAnimate::initWithAnimation(CCAnimation* animation, bool restoreOriginalFrame) {
    if (!animation) return false;
    RefPtr<CCAnimation> copy = animation->copy();
    copy->setRestoreOriginalFrame(restoreOriginalFrame);
    return initWithAnimation(copy.get());
}

bool CCAnimate::initWithDuration(double duration, CCAnimation* animation, bool restoreOriginalFrame) {
    if (!animation) return false;
    RefPtr<CCAnimation> copy = animation->copy();
    copy->setRestoreOriginalFrame(restoreOriginalFrame);
    const auto frames = static_cast<float>(copy->frames().size());
    // Spreads the duration over the number of frames, not over their delay units. A duration of
    // 1.0 over 4 frames gives 0.25 s per unit, and an empty animation gets a delay of 0.
    copy->setDelayPerUnit(frames > 0 ? static_cast<float>(duration) / frames : 0.0f);
    return initWithAnimation(copy.get());
}

void CCAnimate::setAnimation(CCAnimation* animation) {
    // The action holds its own reference, so the animation outlives any caller that drops theirs.
    animation_ = retainRef(animation);
}

RefPtr<CCAction> CCAnimate::copy() const {
    // The new action gets its own CCAnimation, but CCAnimation::copy shares the frame objects, so
    // edits to a frame show in both actions.
    return actionWithAnimation(animation_->copy().get());
}

CCSprite* CCAnimate::targetSprite() const {
    return dynamic_cast<CCSprite*>(target());
}

void CCAnimate::startWithTarget(CCObject* target) {
    // Every start resets the state, so a reused action replays from the first frame and the first
    // loop.
    CCActionInterval::startWithTarget(target);
    origFrame_ = nullptr;
    // Only a sprite target can supply a frame; otherwise origFrame_ stays null and stop restores
    // nothing.
    if (animation_->restoreOriginalFrame())
        if (CCSprite* sprite = targetSprite()) origFrame_ = sprite->displayFrame();
    nextFrame_ = 0;
    executedLoops_ = 0;
}

void CCAnimate::stop() {
    // Nothing to give back when no frame was kept (no sprite at the start).
    if (animation_->restoreOriginalFrame() && origFrame_)
        if (CCSprite* sprite = targetSprite()) sprite->setDisplayFrame(origFrame_.get());
    CCActionInterval::stop();
}

void CCAnimate::update(double t) {
    const std::uint64_t loops = animation_->loops();
    float progress = static_cast<float>(t);
    // Below t = 1, progress is the position inside the current loop. At t = 1 it stays 1, so every
    // frame still due in the final loop is shown.
    if (t < 1.0) {
        const double total = static_cast<double>(loops) * t;
        // Example: with 3 loops, t = 0.5 gives total 1.5 and loop number 1. That is one ahead of
        // executedLoops_ 0, so the cursor goes back to the first frame.
        const auto loopNumber = static_cast<std::uint64_t>(std::max(total, 0.0));
        // At most one new loop per update.
        if (executedLoops_ < loopNumber) {
            // A new loop shows its frames again from the first one.
            nextFrame_ = 0;
            ++executedLoops_;
        }
        // The fractional part of total is the progress within the loop, e.g. 1.5 gives 0.5.
        progress = std::fmod(static_cast<float>(total), 1.0f);
    }
    CCSprite* sprite = targetSprite();
    const auto& frames = animation_->frames();
    // Frames added to the animation after this action was made have no start.
    const auto count = static_cast<std::int64_t>(std::min(frames.size(), splitTimes_.size()));
    // Shows every frame whose start has been reached since the last update, in order, so a large
    // time step still displays and announces the frames in between.
    for (std::int64_t i = nextFrame_; i < count; ++i) {
        // Stops at the first frame that still lies ahead.
        if (splitTimes_[static_cast<std::size_t>(i)] > progress) break;
        CCAnimationFrame* frame = frames[static_cast<std::size_t>(i)].get();
        // Without a sprite the cursor still advances, but nothing is shown or posted.
        if (sprite) {
            sprite->setDisplayFrame(frame->spriteFrame());
            if (frame->userInfo())
                platform::NotificationCenter::defaultCenter().post(CCAnimationFrameDisplayedNotification,
                                                                   sprite, *frame->userInfo());
        }
        // The cursor moves past each handled frame, so no frame is shown twice within one loop.
        nextFrame_ = i + 1;
    }
}

RefPtr<CCFiniteTimeAction> CCAnimate::reverse() const {
    std::vector<RefPtr<CCAnimationFrame>> copies;
    // Walks the frames from last to first and copies each one, so the reversed animation shares no
    // frame objects with this one.
    for (auto it = animation_->frames().rbegin(); it != animation_->frames().rend(); ++it)
        copies.push_back((*it)->copy());
    std::vector<CCAnimationFrame*> frames;
    for (const auto& frame : copies)
        frames.push_back(frame.get());
    // copies keeps the new frames alive while the factory takes the raw pointers in frames.
    RefPtr<CCAnimation> reversed =
        CCAnimation::animationWithAnimationFrames(frames, animation_->delayPerUnit(), animation_->loops());
    reversed->setRestoreOriginalFrame(animation_->restoreOriginalFrame());
    return actionWithAnimation(reversed.get());
}
