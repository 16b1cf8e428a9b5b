#pragma once
// One registration with the touch dispatcher: a delegate, its priority (lower
// is served first) and the phases it takes part in. A handler keeps its
// delegate alive: a registered layer lives until it unregisters.

#include <cstdint>
#include <vector>

#include "engine/core/CCObject.h"
#include "engine/core/CCTouch.h"

// Bits of enabledSelectors, one per phase.
enum : std::int32_t {
    kCCTouchSelectorBeganBit = 1 << 0,
    kCCTouchSelectorMovedBit = 1 << 1,
    kCCTouchSelectorEndedBit = 1 << 2,
    kCCTouchSelectorCancelledBit = 1 << 3,
    kCCTouchSelectorAllBits = 0xF,
};

class CCTouchHandler : public CCObject {
public:
    // The delegate's engine object: what the handler keeps alive and what
    // removal and look-up compare by identity.
    CCObject* delegate() const noexcept { return delegate_.get(); }
    long priority() const noexcept { return priority_; }
    void setPriority(long priority) noexcept { priority_ = priority; }
    // The phase bits of the methods the delegate takes. Every protocol method
    // exists in C++ (the optional ones do nothing in the base), so a new
    // handler enables all four phases.
    std::int32_t enabledSelectors() const noexcept { return enabledSelectors_; }
    void setEnabledSelectors(std::int32_t selectors) noexcept { enabledSelectors_ = selectors; }

    std::string description() const override;

protected:
    bool initWithDelegate(CCObject* delegate, long priority);

private:
    RefPtr<CCObject> delegate_;
    long priority_ = 0;
    std::int32_t enabledSelectors_ = 0;
};

// An all-at-once handler.
class CCStandardTouchHandler : public CCTouchHandler {
public:
    // nullptr when the delegate is no engine object (nothing could keep it alive).
    static RefPtr<CCStandardTouchHandler> handlerWithDelegate(CCTouchAllAtOnceDelegate* delegate,
                                                              long priority);
    virtual bool initWithDelegate(CCTouchAllAtOnceDelegate* delegate, long priority);

    CCTouchAllAtOnceDelegate* standardDelegate() const noexcept { return standard_; }

private:
    CCTouchAllAtOnceDelegate* standard_ = nullptr;
};

// A one-by-one handler with the touches it claimed.
class CCTargetedTouchHandler : public CCTouchHandler {
public:
    // nullptr when the delegate is no engine object.
    static RefPtr<CCTargetedTouchHandler> handlerWithDelegate(CCTouchOneByOneDelegate* delegate,
                                                              long priority, bool swallowsTouches);
    virtual bool initWithDelegate(CCTouchOneByOneDelegate* delegate, long priority, bool swallowsTouches);

    CCTouchOneByOneDelegate* targetedDelegate() const noexcept { return targeted_; }
    bool swallowsTouches() const noexcept { return swallowsTouches_; }
    void setSwallowsTouches(bool swallows) noexcept { swallowsTouches_ = swallows; }

    // The touches this handler claimed when they began and that have not
    // ended or been cancelled since.
    const CCTouchSet& claimedTouches() const noexcept { return claimedTouches_; }
    bool hasClaimed(const CCTouch* touch) const noexcept;
    void claim(CCTouch* touch);
    void unclaim(const CCTouch* touch);

private:
    CCTouchOneByOneDelegate* targeted_ = nullptr;
    CCTouchSet claimedTouches_;
    bool swallowsTouches_ = false;
};
