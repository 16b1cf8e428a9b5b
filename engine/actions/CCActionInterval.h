#pragma once
// The base of every action that runs for a time: it turns the frame deltas
// into a progress from 0 to 1 for `update`. On it build the composition
// actions (sequence, spawn, repeat, delay, reverse time, targeted action) and
// the actions that change one property of a node over their duration
// (position, rotation, skew, scale, visibility, opacity, colour).
//
// Composites retain their parts and start, update and stop them themselves;
// only the outermost action is known to the action manager. Actions that read
// a start value read it in `startWithTarget`, so a restart picks up the
// node's state anew.

#include <cstdint>
#include <initializer_list>

#include <GLES2/gl2.h>

#include "engine/actions/CCAction.h"
#include "engine/core/ccTypes.h"

class CCArray;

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

    // The amplitude rate of the grid effects that have one, which the
    // amplitude modifiers drive; any other action throws
    // CCException("IntervalAction (Amplitude)", "Abstract class needs implementation").
    virtual void setAmplitudeRate(float rate);
    virtual float getAmplitudeRate() const;

private:
    double elapsed_ = 0;
    bool firstTick_ = true;
};

// ---- composition ------------------------------------------------------------

// Two actions one after the other. Longer lists nest from the left:
// ((a1, a2), a3)...
class CCSequence : public CCActionInterval {
public:
    static RefPtr<CCSequence> actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two);
    // The list ends at its first null; one action is returned as it is, a null
    // first action gives nullptr.
    static RefPtr<CCFiniteTimeAction> actions(std::initializer_list<CCFiniteTimeAction*> actions);
    // The array must not be empty; its elements are finite-time actions.
    static RefPtr<CCFiniteTimeAction> actionWithArray(const CCArray* actions);
    static RefPtr<CCFiniteTimeAction> actionsWithArray(const CCArray* actions);
    virtual bool initOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void stop() override;
    void update(double t) override;
    // The second action's reverse, then the first's; nullptr when either has none.
    RefPtr<CCFiniteTimeAction> reverse() const override;

    CCFiniteTimeAction* actionAt(int index) const noexcept { return actions_[index].get(); }

protected:
    ~CCSequence() override;

private:
    RefPtr<CCFiniteTimeAction> actions_[2];
    double split_ = 0;
    int last_ = -1;
};

// Two actions at the same time; the shorter one is padded with a delay.
class CCSpawn : public CCActionInterval {
public:
    static RefPtr<CCSpawn> actionOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two);
    static RefPtr<CCFiniteTimeAction> actions(std::initializer_list<CCFiniteTimeAction*> actions);
    static RefPtr<CCFiniteTimeAction> actionWithArray(const CCArray* actions);
    static RefPtr<CCFiniteTimeAction> actionsWithArray(const CCArray* actions);
    virtual bool initOne(CCFiniteTimeAction* one, CCFiniteTimeAction* two);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void stop() override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

    CCFiniteTimeAction* one() const noexcept { return one_.get(); }
    CCFiniteTimeAction* two() const noexcept { return two_.get(); }

protected:
    ~CCSpawn() override;

private:
    RefPtr<CCFiniteTimeAction> one_;
    RefPtr<CCFiniteTimeAction> two_;
};

// An action run a fixed number of times, instant actions included.
class CCRepeat : public CCActionInterval {
public:
    static RefPtr<CCRepeat> actionWithAction(CCFiniteTimeAction* action, std::uint64_t times);
    virtual bool initWithAction(CCFiniteTimeAction* action, std::uint64_t times);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void stop() override;
    void update(double t) override;
    bool isDone() const override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

    CCFiniteTimeAction* innerAction() const noexcept { return innerAction_.get(); }
    void setInnerAction(CCFiniteTimeAction* action);
    std::uint64_t times() const noexcept { return times_; }

protected:
    ~CCRepeat() override;

private:
    std::uint64_t times_ = 0;
    std::uint64_t total_ = 0;
    double nextDt_ = 0;
    bool isActionInstant_ = false;
    RefPtr<CCFiniteTimeAction> innerAction_;
};

// A pause.
class CCDelayTime : public CCActionInterval {
public:
    static RefPtr<CCDelayTime> actionWithDuration(double duration);
    RefPtr<CCAction> copy() const override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;
};

// Another action played backwards in time.
class CCReverseTime : public CCActionInterval {
public:
    static RefPtr<CCReverseTime> actionWithAction(CCFiniteTimeAction* action);
    virtual bool initWithAction(CCFiniteTimeAction* action);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void stop() override;
    void update(double t) override;
    // A copy of the other action.
    RefPtr<CCFiniteTimeAction> reverse() const override;

protected:
    ~CCReverseTime() override;

private:
    RefPtr<CCFiniteTimeAction> other_;
};

// Runs an action on another object than the one running it. Unlike other
// actions it retains that object.
class CCTargetedAction : public CCActionInterval {
public:
    static RefPtr<CCTargetedAction> actionWithTarget(CCObject* target, CCFiniteTimeAction* action);
    virtual bool initWithTarget(CCObject* target, CCFiniteTimeAction* action);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void stop() override;
    void update(double t) override;

    CCObject* forcedTarget() const noexcept { return forcedTarget_.get(); }
    void setForcedTarget(CCObject* target);

protected:
    ~CCTargetedAction() override;

private:
    RefPtr<CCObject> forcedTarget_;
    RefPtr<CCFiniteTimeAction> action_;
};

// ---- rotation, position, skew, scale ------------------------------------------

// Turns to an angle by the shorter way.
class CCRotateTo : public CCActionInterval {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCRotateTo> actionWithDuration(double duration, float angle);
    static RefPtr<CCRotateTo> actionWithDuration(double duration, float angleX, float angleY);
    virtual bool initWithDuration(double duration, float angle);
    virtual bool initWithDuration(double duration, float angleX, float angleY);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;

private:
    float dstAngleX_ = 0, startAngleX_ = 0, diffAngleX_ = 0;
    float dstAngleY_ = 0, startAngleY_ = 0, diffAngleY_ = 0;
};

class CCRotateBy : public CCActionInterval {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCRotateBy> actionWithDuration(double duration, float angle);
    static RefPtr<CCRotateBy> actionWithDuration(double duration, float angleX, float angleY);
    virtual bool initWithDuration(double duration, float angle);
    virtual bool initWithDuration(double duration, float angleX, float angleY);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

private:
    float angleX_ = 0, startAngleX_ = 0;
    float angleY_ = 0, startAngleY_ = 0;
};

// Moves by an offset. Moves of this family add up: each one carries over what
// others did to the position since its own last update.
class CCMoveBy : public CCActionInterval {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCMoveBy> actionWithDuration(double duration, CGPoint deltaPosition);
    virtual bool initWithDuration(double duration, CGPoint deltaPosition);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

protected:
    CGPoint positionDelta_;
    CGPoint startPos_;
    CGPoint previousPos_;
};

class CCMoveTo : public CCMoveBy {
public:
    static RefPtr<CCMoveTo> actionWithDuration(double duration, CGPoint position);
    bool initWithDuration(double duration, CGPoint position) override;

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    // A move to the point -delta of the last start.
    RefPtr<CCFiniteTimeAction> reverse() const override;

private:
    CGPoint endPosition_;
};

// Skews to the goal angles; X starts from its value reduced modulo 180, Y modulo 360.
class CCSkewTo : public CCActionInterval {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCSkewTo> actionWithDuration(double duration, float skewX, float skewY);
    virtual bool initWithDuration(double duration, float skewX, float skewY);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;

protected:
    float skewX_ = 0, skewY_ = 0;
    float startSkewX_ = 0, startSkewY_ = 0;
    float endSkewX_ = 0, endSkewY_ = 0;
    float deltaX_ = 0, deltaY_ = 0;
};

class CCSkewBy : public CCSkewTo {
public:
    static RefPtr<CCSkewBy> actionWithDuration(double duration, float deltaSkewX, float deltaSkewY);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;
};

// Jumps along a straight path by an offset, each jump a parabola of `height`.
class CCJumpBy : public CCActionInterval {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCJumpBy> actionWithDuration(double duration, CGPoint position, double height,
                                               std::uint64_t jumps);
    virtual bool initWithDuration(double duration, CGPoint position, double height, std::uint64_t jumps);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

protected:
    CGPoint startPosition_;
    CGPoint delta_;
    double height_ = 0;
    std::uint64_t jumps_ = 0;
    CGPoint previousPos_;
};

class CCJumpTo : public CCJumpBy {
public:
    static RefPtr<CCJumpTo> actionWithDuration(double duration, CGPoint position, double height,
                                               std::uint64_t jumps);
    bool initWithDuration(double duration, CGPoint position, double height, std::uint64_t jumps) override;

    RefPtr<CCAction> copy() const override;
    // The offset is measured from each start to the goal.
    void startWithTarget(CCObject* target) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

private:
    CGPoint endPosition_;
};

// A cubic Bézier curve; the points are relative to the start position.
struct _ccBezierConfig {
    CGPoint endPosition;
    CGPoint controlPoint_1;
    CGPoint controlPoint_2;
};
using ccBezierConfig = _ccBezierConfig;

class CCBezierBy : public CCActionInterval {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCBezierBy> actionWithDuration(double duration, const ccBezierConfig& config);
    virtual bool initWithDuration(double duration, const ccBezierConfig& config);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

protected:
    // The reversed curve of `config`.
    ccBezierConfig reversedConfig() const noexcept;

    ccBezierConfig config_{};
    CGPoint startPosition_;
    CGPoint previousPosition_;
};

// A curve through absolute points.
class CCBezierTo : public CCBezierBy {
public:
    static RefPtr<CCBezierTo> actionWithDuration(double duration, const ccBezierConfig& config);
    bool initWithDuration(double duration, const ccBezierConfig& config) override;

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    // Built from the relative curve of the last start.
    RefPtr<CCFiniteTimeAction> reverse() const override;

private:
    ccBezierConfig toConfig_{};
};

class CCScaleTo : public CCActionInterval {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCScaleTo> actionWithDuration(double duration, float scale);
    static RefPtr<CCScaleTo> actionWithDuration(double duration, float scaleX, float scaleY);
    virtual bool initWithDuration(double duration, float scale);
    virtual bool initWithDuration(double duration, float scaleX, float scaleY);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;

protected:
    float startScaleX_ = 1, startScaleY_ = 1;
    float endScaleX_ = 1, endScaleY_ = 1;
    float deltaX_ = 0, deltaY_ = 0;
};

// Scales by factors.
class CCScaleBy : public CCScaleTo {
public:
    static RefPtr<CCScaleBy> actionWithDuration(double duration, float scale);
    static RefPtr<CCScaleBy> actionWithDuration(double duration, float scaleX, float scaleY);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;
};

// ---- visibility, opacity, colour -------------------------------------------------

// Hides and shows the node `times` times; each blink is hidden for its first
// half. The node gets back the visibility it had at start when the blink stops.
class CCBlink : public CCActionInterval {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCBlink> actionWithDuration(double duration, std::uint64_t blinks);
    virtual bool initWithDuration(double duration, std::uint64_t blinks);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void stop() override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

private:
    std::uint64_t times_ = 0;
    bool originalState_ = true;
};

// The opacity and colour actions act on targets with colour and opacity
// (CCRGBAProtocol) and leave other targets alone. Values outside 0...255 (from
// eases that overshoot, or large tint deltas) are clamped.
class CCFadeIn : public CCActionInterval {
public:
    static RefPtr<CCFadeIn> actionWithDuration(double duration);
    RefPtr<CCAction> copy() const override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;
};

class CCFadeOut : public CCActionInterval {
public:
    static RefPtr<CCFadeOut> actionWithDuration(double duration);
    RefPtr<CCAction> copy() const override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;
};

class CCFadeTo : public CCActionInterval {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCFadeTo> actionWithDuration(double duration, GLubyte opacity);
    virtual bool initWithDuration(double duration, GLubyte opacity);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;

private:
    GLubyte toOpacity_ = 0, fromOpacity_ = 0;
};

class CCTintTo : public CCActionInterval {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCTintTo> actionWithDuration(double duration, GLubyte red, GLubyte green, GLubyte blue);
    virtual bool initWithDuration(double duration, GLubyte red, GLubyte green, GLubyte blue);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;

private:
    ccColor3B to_, from_;
};

class CCTintBy : public CCActionInterval {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCTintBy> actionWithDuration(double duration, std::int16_t deltaRed,
                                               std::int16_t deltaGreen, std::int16_t deltaBlue);
    virtual bool initWithDuration(double duration, std::int16_t deltaRed, std::int16_t deltaGreen,
                                  std::int16_t deltaBlue);

    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;
    RefPtr<CCFiniteTimeAction> reverse() const override;

private:
    std::int16_t deltaR_ = 0, deltaG_ = 0, deltaB_ = 0;
    std::int16_t fromR_ = 0, fromG_ = 0, fromB_ = 0;
};

namespace engine {
// A colour or opacity value as a byte: truncated toward zero, clamped to
// 0...255; not-a-number gives 0.
GLubyte clampToByte(double value) noexcept;
} // namespace engine
