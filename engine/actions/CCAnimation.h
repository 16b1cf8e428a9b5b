#pragma once
// Frame animations: a list of sprite frames, each shown for a number of time
// units, played on a sprite by CCAnimate (engine/actions/CCAnimate.h) and kept
// by name in CCAnimationCache.
//
//     auto walk = CCAnimation::animationWithSpriteFrames({a.get(), b.get(), c.get()}, 0.1f);
//     walk->setLoops(3);
//     sprite->runAction(CCAnimate::actionWithAnimation(walk.get()).get());

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/CCObject.h"
#include "engine/core/ccTypes.h"
#include "platform/plist/PropertyList.h"

class CCSpriteFrame;
class CCTexture2D;

// What a frame carries to the observers of "CCAnimationFrameDisplayedNotification".
using CCAnimationUserInfo = platform::plist::Dictionary;

inline constexpr const char* CCAnimationFrameDisplayedNotification = "CCAnimationFrameDisplayedNotification";

class CCAnimationFrame : public CCObject {
public:
    static RefPtr<CCAnimationFrame> frameWithSpriteFrame(CCSpriteFrame* spriteFrame, float delayUnits,
                                                         std::optional<CCAnimationUserInfo> userInfo);
    CCAnimationFrame() = default;
    virtual bool initWithSpriteFrame(CCSpriteFrame* spriteFrame, float delayUnits,
                                     std::optional<CCAnimationUserInfo> userInfo);
    // A copy of the sprite frame and of the user info, the same delay units.
    virtual RefPtr<CCAnimationFrame> copy() const;

    CCSpriteFrame* spriteFrame() const noexcept { return spriteFrame_.get(); }
    void setSpriteFrame(CCSpriteFrame* frame);
    float delayUnits() const noexcept { return delayUnits_; }
    void setDelayUnits(float units) noexcept { delayUnits_ = units; }
    // When set, showing the frame posts a notification carrying it.
    const std::optional<CCAnimationUserInfo>& userInfo() const noexcept { return userInfo_; }
    void setUserInfo(std::optional<CCAnimationUserInfo> info) { userInfo_ = std::move(info); }

    std::string description() const override;

protected:
    ~CCAnimationFrame() override;

private:
    RefPtr<CCSpriteFrame> spriteFrame_;
    float delayUnits_ = 0;
    std::optional<CCAnimationUserInfo> userInfo_;
};

class CCAnimation : public CCObject {
public:
    static RefPtr<CCAnimation> animation();
    static RefPtr<CCAnimation> animationWithSpriteFrames(const std::vector<CCSpriteFrame*>& frames,
                                                         float delay = 0.0f);
    static RefPtr<CCAnimation> animationWithAnimationFrames(const std::vector<CCAnimationFrame*>& frames,
                                                            float delayPerUnit, std::uint64_t loops);
    // Older names.
    static RefPtr<CCAnimation> animationWithFrames(const std::vector<CCSpriteFrame*>& frames,
                                                   float delay = 0.0f) {
        return animationWithSpriteFrames(frames, delay);
    }

    CCAnimation() = default;
    // No frames, delay 0.
    virtual bool init();
    // One loop; every frame one unit long, without user info.
    virtual bool initWithSpriteFrames(const std::vector<CCSpriteFrame*>& frames, float delay = 0.0f);
    // The same frame objects (not copies).
    virtual bool initWithAnimationFrames(const std::vector<CCAnimationFrame*>& frames, float delayPerUnit,
                                         std::uint64_t loops);
    bool initWithFrames(const std::vector<CCSpriteFrame*>& frames, float delay = 0.0f) {
        return initWithSpriteFrames(frames, delay);
    }

    // A new animation over the same frame objects.
    virtual RefPtr<CCAnimation> copy() const;

    // Appends a frame of one unit.
    void addSpriteFrame(CCSpriteFrame* frame);
    // The whole image as a frame; nothing when it does not load.
    void addSpriteFrameWithFilename(std::string_view filename);
    void addSpriteFrameWithTexture(CCTexture2D* texture, CGRect rect);
    void addFrame(CCSpriteFrame* frame) { addSpriteFrame(frame); }
    void addFrameWithFilename(std::string_view filename) { addSpriteFrameWithFilename(filename); }
    void addFrameWithTexture(CCTexture2D* texture, CGRect rect) { addSpriteFrameWithTexture(texture, rect); }

    // One loop, in seconds (single precision).
    float duration() const noexcept { return totalDelayUnits_ * delayPerUnit_; }

    const std::vector<RefPtr<CCAnimationFrame>>& frames() const noexcept { return frames_; }
    // Leaves totalDelayUnits as it is.
    void setFrames(std::vector<RefPtr<CCAnimationFrame>> frames) { frames_ = std::move(frames); }
    float totalDelayUnits() const noexcept { return totalDelayUnits_; }
    float delayPerUnit() const noexcept { return delayPerUnit_; }
    void setDelayPerUnit(float delay) noexcept { delayPerUnit_ = delay; }
    bool restoreOriginalFrame() const noexcept { return restoreOriginalFrame_; }
    void setRestoreOriginalFrame(bool restore) noexcept { restoreOriginalFrame_ = restore; }
    std::uint64_t loops() const noexcept { return loops_; }
    void setLoops(std::uint64_t loops) noexcept { loops_ = loops; }

    std::string description() const override;

protected:
    ~CCAnimation() override;

private:
    std::vector<RefPtr<CCAnimationFrame>> frames_;
    float totalDelayUnits_ = 0;
    float delayPerUnit_ = 0;
    bool restoreOriginalFrame_ = false;
    std::uint64_t loops_ = 1;
};
