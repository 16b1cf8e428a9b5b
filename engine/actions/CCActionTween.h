#pragma once
// Drives one number property of its target, named by a key, from one value
// to another. Nodes offer their own float properties by name ("rotation",
// "rotationX", "rotationY", "scale", "scaleX", "scaleY", "skewX", "skewY",
// "vertexZ", and "opacity" on nodes with colour); any object may offer more
// by implementing CCTweenTarget.

#include <string>
#include <string_view>

#include "engine/actions/CCActionInterval.h"

class CCTweenTarget {
public:
    virtual ~CCTweenTarget() = default;
    // Sets the property `key`; answers false when there is none by that name
    // (the node names above are tried next).
    virtual bool setNumberForKey(std::string_view key, float value) = 0;
};

class CCActionTween : public CCActionInterval {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCActionTween> actionWithDuration(double duration, std::string key, float from, float to);
    virtual bool initWithDuration(double duration, std::string key, float from, float to);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    // A property the target does not have throws CCException("CCActionTween", ...).
    void update(double t) override;
    // From `to` back to `from`.
    RefPtr<CCFiniteTimeAction> reverse() const override;

    const std::string& key() const noexcept { return key_; }
    float from() const noexcept { return from_; }
    float to() const noexcept { return to_; }

private:
    std::string key_;
    float from_ = 0, to_ = 0, delta_ = 0;
};
