#pragma once
// The action protocol that the action manager drives every frame, the two
// abstract bases and the control actions that wrap or replace timed ones.
// Actions never retain their targets (the action manager does); wrapping
// actions retain what they wrap.

#include <string>

#include "engine/core/CCObject.h"
#include "engine/core/ccTypes.h"

class CCNode;
class CCActionInterval;

class CCAction : public CCObject {
public:
    CCAction() = default;

    CC_CONSTRUCTOR(CCAction, action)
    virtual bool init();
    // An unstarted copy built from the construction values; carries the tag
    // only in CCAction itself and in CCFollow.
    virtual RefPtr<CCAction> copy() const;
    // Called once before the first step; subclasses call the base first.
    virtual void startWithTarget(CCObject* target);
    // Called when the action finishes; the base clears `target`.
    virtual void stop();
    virtual bool isDone() const;
    // One frame of `dt` seconds.
    virtual void step(double dt);
    // The state at progress t, 0 (start) to 1 (end).
    virtual void update(double t);

    long tag() const noexcept { return tag_; }
    void setTag(long tag) noexcept { tag_ = tag; }
    // Not retained. Targets are usually nodes; the sound fades run on sound objects.
    CCObject* target() const noexcept { return target_; }
    CCObject* originalTarget() const noexcept { return originalTarget_; }

    std::string description() const override;

protected:
    void setTarget(CCObject* target) noexcept { target_ = target; }
    // The target of an action that only runs on nodes.
    CCNode* targetNode() const noexcept;

private:
    CCObject* originalTarget_ = nullptr;
    CCObject* target_ = nullptr;
    long tag_ = -1;
};

class CCFiniteTimeAction : public CCAction {
public:
    double duration() const noexcept { return duration_; }
    void setDuration(double duration) noexcept { duration_ = duration; }
    // An unstarted action that undoes this one, or nullptr.
    virtual RefPtr<CCFiniteTimeAction> reverse() const;

private:
    double duration_ = 0;
};

// Restarts an interval action endlessly, carrying each cycle's overshoot over.
class CCRepeatForever : public CCAction {
public:
    static RefPtr<CCRepeatForever> actionWithAction(CCActionInterval* action);
    virtual bool initWithAction(CCActionInterval* action);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    // The inner action receives no `stop`.
    void step(double dt) override;
    bool isDone() const override;
    // nullptr when the inner action has no reverse.
    RefPtr<CCRepeatForever> reverse() const;

    CCActionInterval* innerAction() const noexcept { return innerAction_.get(); }
    void setInnerAction(CCActionInterval* action);

protected:
    ~CCRepeatForever() override;

private:
    RefPtr<CCActionInterval> innerAction_;
};

// Runs an interval action with its time scaled.
class CCSpeed : public CCAction {
public:
    static RefPtr<CCSpeed> actionWithAction(CCActionInterval* action, double speed);
    virtual bool initWithAction(CCActionInterval* action, double speed);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void stop() override;
    void step(double dt) override;
    bool isDone() const override;
    RefPtr<CCSpeed> reverse() const;

    double speed() const noexcept { return speed_; }
    void setSpeed(double speed) noexcept { speed_ = speed; }
    CCActionInterval* innerAction() const noexcept { return innerAction_.get(); }
    void setInnerAction(CCActionInterval* action);

protected:
    ~CCSpeed() override;

private:
    RefPtr<CCActionInterval> innerAction_;
    double speed_ = 1;
};

// Keeps a followed node centred on screen by moving the target (usually a
// layer), optionally clamped so the view stays inside a world rectangle.
class CCFollow : public CCAction {
public:
    static RefPtr<CCFollow> actionWithTarget(CCNode* followedNode);
    static RefPtr<CCFollow> actionWithTarget(CCNode* followedNode, CGRect worldBoundary);
    virtual bool initWithTarget(CCNode* followedNode);
    virtual bool initWithTarget(CCNode* followedNode, CGRect worldBoundary);

    RefPtr<CCAction> copy() const override;
    void step(double dt) override;
    // As soon as the followed node is not in the running scene.
    bool isDone() const override;
    void stop() override;

    bool boundarySet() const noexcept { return boundarySet_; }
    void setBoundarySet(bool set) noexcept { boundarySet_ = set; }

protected:
    ~CCFollow() override;

private:
    RefPtr<CCNode> followedNode_;
    bool boundarySet_ = false;
    bool boundaryFullyCovered_ = false;
    CGPoint halfScreenSize_;
    CGPoint fullScreenSize_;
    float leftBoundary_ = 0, rightBoundary_ = 0, topBoundary_ = 0, bottomBoundary_ = 0;
};
