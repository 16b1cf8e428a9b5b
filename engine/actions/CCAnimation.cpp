/*
 * Implements animation frames and the animations built from them. A CCAnimationFrame holds a
 * retained sprite frame, its length in delay units and optional user info. A CCAnimation holds its
 * frames, the sum of their delay units, seconds per unit, a loop count and a restore flag, so one
 * loop lasts totalDelayUnits × delayPerUnit seconds. The init and add methods recompute or extend
 * totalDelayUnits_ as they store frames; changing a frame's units afterwards does not update the
 * sum.
 */
#include "engine/actions/CCAnimation.h"

#include "engine/core/ccFormat.h"
#include "engine/nodes/CCSpriteFrame.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"

// ---- CCAnimationFrame ----

RefPtr<CCAnimationFrame> CCAnimationFrame::frameWithSpriteFrame(CCSpriteFrame* spriteFrame, float delayUnits,
                                                                std::optional<CCAnimationUserInfo> userInfo) {
    return makeInit<CCAnimationFrame>(&CCAnimationFrame::initWithSpriteFrame, spriteFrame, delayUnits,
                                      std::move(userInfo));
}

CCAnimationFrame::~CCAnimationFrame() = default;

bool CCAnimationFrame::initWithSpriteFrame(CCSpriteFrame* spriteFrame, float delayUnits,
                                           std::optional<CCAnimationUserInfo> userInfo) {
    // The sprite frame is retained, so the animation frame keeps it alive.
    spriteFrame_ = retainRef(spriteFrame);
    delayUnits_ = delayUnits;
    userInfo_ = std::move(userInfo);
    return true;
}

RefPtr<CCAnimationFrame> CCAnimationFrame::copy() const {
    // A frame without a sprite frame copies to one without; otherwise it gets a new sprite frame
    // object, and the optional user info is copied by value.
    RefPtr<CCSpriteFrame> frame = spriteFrame_ ? spriteFrame_->copy() : nullptr;
    return frameWithSpriteFrame(frame.get(), delayUnits_, userInfo_);
}

void CCAnimationFrame::setSpriteFrame(CCSpriteFrame* frame) {
    spriteFrame_ = retainRef(frame);
}

std::string CCAnimationFrame::description() const {
    return ccFormat("<%s = %p | SpriteFrame = %p, delayUnits = %0.2f >", className().c_str(),
                    static_cast<const void*>(this), static_cast<const void*>(spriteFrame_.get()),
                    static_cast<double>(delayUnits_));
}

// ---- CCAnimation ----

RefPtr<CCAnimation> CCAnimation::animation() {
    // An empty animation: no frames, zero delay, one loop.
    return makeInit<CCAnimation>(&CCAnimation::init);
}

RefPtr<CCAnimation> CCAnimation::animationWithSpriteFrames(const std::vector<CCSpriteFrame*>& frames,
                                                           float delay) {
    // Null is returned when init refuses, which the current init never does.
    auto animation = makeRef<CCAnimation>();
    if (!animation->initWithSpriteFrames(frames, delay)) return nullptr;
    return animation;
}

RefPtr<CCAnimation> CCAnimation::animationWithAnimationFrames(const std::vector<CCAnimationFrame*>& frames,
                                                              float delayPerUnit, std::uint64_t loops) {
    auto animation = makeRef<CCAnimation>();
    if (!animation->initWithAnimationFrames(frames, delayPerUnit, loops)) return nullptr;
    return animation;
}

CCAnimation::~CCAnimation() = default;

bool CCAnimation::init() {
    // Delegating keeps loops at 1 and totalDelayUnits at 0 for the empty case.
    return initWithSpriteFrames({}, 0.0f);
}

bool CCAnimation::initWithSpriteFrames(const std::vector<CCSpriteFrame*>& frames, float delay) {
    // The loop count is reset to 1 on every init, whatever it was before.
    loops_ = 1;
    delayPerUnit_ = delay;
    frames_.clear();
    frames_.reserve(frames.size());
    for (CCSpriteFrame* frame : frames)
        frames_.push_back(CCAnimationFrame::frameWithSpriteFrame(frame, 1.0f, {}));
    // Every frame is one unit long, so the sum is the frame count; 3 frames at 0.1 s give a 0.3 s
    // loop.
    totalDelayUnits_ = static_cast<float>(frames_.size());
    return true;
}

bool CCAnimation::initWithAnimationFrames(const std::vector<CCAnimationFrame*>& frames, float delayPerUnit,
                                          std::uint64_t loops) {
    // The restore flag is not touched here, so a fresh object keeps its default of false.
    delayPerUnit_ = delayPerUnit;
    loops_ = loops;
    frames_.clear();
    totalDelayUnits_ = 0;
    for (CCAnimationFrame* frame : frames) {
        // Null entries are dropped and add nothing to the total.
        if (!frame) continue;
        // Frames are retained, not copied, so animations built from the same frames share them.
        frames_.push_back(retainRef(frame));
        // The total is summed once here; a later setDelayUnits on a frame leaves it as it is.
        totalDelayUnits_ += frame->delayUnits();
    }
    return true;
}

RefPtr<CCAnimation> CCAnimation::copy() const {
    std::vector<CCAnimationFrame*> frames;
    for (const auto& frame : frames_)
        frames.push_back(frame.get());
    auto animation = animationWithAnimationFrames(frames, delayPerUnit_, loops_);
    // The factory has no parameter for the restore flag, so it is set separately.
    animation->setRestoreOriginalFrame(restoreOriginalFrame_);
    return animation;
}

void CCAnimation::addSpriteFrame(CCSpriteFrame* frame) {
    // The new frame carries no user info, so showing it posts no notification.
    frames_.push_back(CCAnimationFrame::frameWithSpriteFrame(frame, 1.0f, {}));
    // Keeps the total in step with the one-unit frame just added, so a loop grows by delayPerUnit
    // seconds.
    totalDelayUnits_ += 1.0f;
}

void CCAnimation::addSpriteFrameWithFilename(std::string_view filename) {
    RefPtr<CCTexture2D> texture = CCTextureCache::sharedTextureCache()->addImage(filename);
    if (!texture) return; // the cache has said why
    // The frame covers the whole texture, from the origin to its content size.
    addSpriteFrameWithTexture(texture.get(), CGRect{CGPointZero, texture->contentSize()});
}

void CCAnimation::addSpriteFrameWithTexture(CCTexture2D* texture, CGRect rect) {
    // The local reference keeps the new frame alive until addSpriteFrame retains it.
    RefPtr<CCSpriteFrame> frame = CCSpriteFrame::frameWithTexture(texture, rect);
    addSpriteFrame(frame.get());
}

std::string CCAnimation::description() const {
    // The counts are cast to unsigned long to match the %lu conversions.
    return ccFormat("<%s = %p | frames=%lu, totalDelayUnits=%f, delayPerUnit=%f, loops=%lu>",
                    className().c_str(), static_cast<const void*>(this),
                    static_cast<unsigned long>(frames_.size()), static_cast<double>(totalDelayUnits_),
                    static_cast<double>(delayPerUnit_), static_cast<unsigned long>(loops_));
}
