/*
 * Implements the base action protocol and three control actions. CCRepeatForever and CCSpeed each
 * retain one interval action and pass start, step and done queries on to it. CCRepeatForever
 * restarts the inner action whenever it finishes, and CCSpeed scales each frame's time. CCFollow
 * ignores time: on each step it moves its target so the followed node sits at the screen centre,
 * clamped to limits computed once at init from the window size. startWithTarget must run before
 * step, because step and targetNode read the target it records.
 */
#include "engine/actions/CCAction.h"

#include "engine/actions/CCActionInterval.h"
#include "engine/core/ccEngineContext.h"
#include "engine/core/ccFormat.h"
#include "engine/core/ccPointMath.h"
#include "engine/nodes/CCNode.h"

// ---- CCAction ---------------------------------------------------------------

bool CCAction::init() {
    // Both targets stay null until startWithTarget, and a tag of -1 marks an untagged action.
    originalTarget_ = target_ = nullptr;
    tag_ = -1;
    return true;
}

RefPtr<CCAction> CCAction::copy() const {
    // Only the tag is carried to the new action; none of this action's other state is.
    RefPtr<CCAction> copy = action();
    copy->setTag(tag_);
    return copy;
}

void CCAction::startWithTarget(CCObject* target) {
    // originalTarget_ keeps this target after stop clears target_.
    originalTarget_ = target_ = target;
}

void CCAction::stop() {
    target_ = nullptr;
}

bool CCAction::isDone() const {
    // An action that does not override this counts as finished as soon as it is asked.
    return true;
}

void CCAction::step(double /*dt*/) {}

void CCAction::update(double /*t*/) {}

CCNode* CCAction::targetNode() const noexcept {
    // The cast is unchecked, so this may only be used when the target is a CCNode; CCFollow's step
    // and the camera actions' update rely on it.
    return static_cast<CCNode*>(target_);
}

std::string CCAction::description() const {
    return ccFormat("<%s = %p | Tag = %ld>", className().c_str(), static_cast<const void*>(this), tag_);
}

RefPtr<CCFiniteTimeAction> CCFiniteTimeAction::reverse() const {
    // There is no reverse by default; the wrappers below pass a nullptr on as their own nullptr.
    return nullptr;
}

// ---- CCRepeatForever -----------------------------------------------------------

RefPtr<CCRepeatForever> CCRepeatForever::actionWithAction(CCActionInterval* action) {
    return makeInit<CCRepeatForever>(&CCRepeatForever::initWithAction, action);
}

bool CCRepeatForever::initWithAction(CCActionInterval* action) {
    if (!CCAction::init()) return false;
    // The wrapper holds its own reference, so the caller may drop theirs.
    innerAction_ = retainRef(action);
    return true;
}

CCRepeatForever::~CCRepeatForever() = default;

void CCRepeatForever::setInnerAction(CCActionInterval* action) {
    innerAction_ = retainRef(action);
}

RefPtr<CCAction> CCRepeatForever::copy() const {
    // The inner action is copied rather than shared, so the two wrappers never advance the same
    // inner action; the tag is not carried.
    const RefPtr<CCActionInterval> inner = static_pointer_cast<CCActionInterval>(innerAction_->copy());
    return actionWithAction(inner.get());
}

void CCRepeatForever::startWithTarget(CCObject* target) {
    CCAction::startWithTarget(target);
    innerAction_->startWithTarget(target);
}

void CCRepeatForever::step(double dt) {
    innerAction_->step(dt);
    if (innerAction_->isDone()) {
        // With a duration of 1.0 and an elapsed time of 1.25 after this frame, the overshoot is
        // 0.25, so the restarted cycle resumes 0.25 seconds in and the loop keeps its rhythm. Only
        // one restart happens per step, so a dt longer than a whole cycle is not replayed cycle by
        // cycle.
        const double overshoot = innerAction_->elapsed() - innerAction_->duration();
        innerAction_->startWithTarget(target());
        // The restart's first tick only starts the clock; then the overshoot.
        innerAction_->step(0);
        innerAction_->step(overshoot);
    }
}

bool CCRepeatForever::isDone() const {
    // It never finishes on its own; it runs until something outside stops it.
    return false;
}

RefPtr<CCRepeatForever> CCRepeatForever::reverse() const {
    // A reverse that is not an interval action, or no reverse at all, gives nullptr.
    const auto inner = dynamic_pointer_cast<CCActionInterval>(innerAction_->reverse());
    return inner ? actionWithAction(inner.get()) : nullptr;
}

// ---- CCSpeed ------------------------------------------------------------------------

RefPtr<CCSpeed> CCSpeed::actionWithAction(CCActionInterval* action, double speed) {
    return makeInit<CCSpeed>(&CCSpeed::initWithAction, action, speed);
}

bool CCSpeed::initWithAction(CCActionInterval* action, double speed) {
    if (!CCAction::init()) return false;
    innerAction_ = retainRef(action);
    speed_ = speed;
    return true;
}

CCSpeed::~CCSpeed() = default;

void CCSpeed::setInnerAction(CCActionInterval* action) {
    innerAction_ = retainRef(action);
}

RefPtr<CCAction> CCSpeed::copy() const {
    // The speed is kept, but the tag is not.
    const RefPtr<CCActionInterval> inner = static_pointer_cast<CCActionInterval>(innerAction_->copy());
    return actionWithAction(inner.get(), speed_);
}

void CCSpeed::startWithTarget(CCObject* target) {
    CCAction::startWithTarget(target);
    innerAction_->startWithTarget(target);
}

void CCSpeed::stop() {
    // The inner action is stopped first, while this action's target is still set.
    innerAction_->stop();
    CCAction::stop();
}

void CCSpeed::step(double dt) {
    // At speed 2, a 0.016 s frame advances the inner action by 0.032 s; speed 0 freezes it.
    innerAction_->step(dt * speed_);
}

bool CCSpeed::isDone() const {
    // It finishes exactly when the inner action does, so an inner duration of 1 s at speed 2 ends
    // after 0.5 s of frames.
    return innerAction_->isDone();
}

RefPtr<CCSpeed> CCSpeed::reverse() const {
    const auto inner = dynamic_pointer_cast<CCActionInterval>(innerAction_->reverse());
    return inner ? actionWithAction(inner.get(), speed_) : nullptr;
}

// ---- CCFollow ----------------------------------------------------------------------------

RefPtr<CCFollow> CCFollow::actionWithTarget(CCNode* followedNode) {
    auto follow = makeRef<CCFollow>();
    // Returns nullptr when init fails.
    return follow->initWithTarget(followedNode) ? follow : nullptr;
}

RefPtr<CCFollow> CCFollow::actionWithTarget(CCNode* followedNode, CGRect worldBoundary) {
    auto follow = makeRef<CCFollow>();
    return follow->initWithTarget(followedNode, worldBoundary) ? follow : nullptr;
}

bool CCFollow::initWithTarget(CCNode* followedNode) {
    if (!CCAction::init()) return false;
    followedNode_ = retainRef(followedNode);
    boundarySet_ = false;
    boundaryFullyCovered_ = false;
    // The window size is read once, here; a later resize is seen neither by this action nor by its
    // copies.
    const CGSize win = engine::context().winSize;
    fullScreenSize_ = {win.width, win.height};
    halfScreenSize_ = {win.width / 2, win.height / 2};
    return true;
}

bool CCFollow::initWithTarget(CCNode* followedNode, CGRect rect) {
    if (!initWithTarget(followedNode)) return false;
    boundarySet_ = true;
    const double W = fullScreenSize_.x, H = fullScreenSize_.y;
    // These are limits on the target's position, not on the view. With a 480x320 screen and a
    // world at origin (0,0) sized 960x640, x runs from -480 (left) to 0 (right), and y runs from
    // -320 (bottom) to 0 (top).
    leftBoundary_ = static_cast<float>(-((rect.origin.x + rect.size.width) - W));
    rightBoundary_ = static_cast<float>(-rect.origin.x);
    topBoundary_ = static_cast<float>(-rect.origin.y);
    bottomBoundary_ = static_cast<float>(-((rect.origin.y + rect.size.height) - H));
    // A world narrower (shorter) than the screen: both limits meet in the middle.
    if (rightBoundary_ < leftBoundary_) rightBoundary_ = leftBoundary_ = (leftBoundary_ + rightBoundary_) / 2;
    // The same applies to height: a world 200 high on a 320 screen gives a bottom of 120 and a top
    // of 0, and both are set to 60.
    if (topBoundary_ < bottomBoundary_) topBoundary_ = bottomBoundary_ = (topBoundary_ + bottomBoundary_) / 2;
    // With both axes pinned the view can never move, so step skips positioning entirely.
    if (topBoundary_ == bottomBoundary_ && leftBoundary_ == rightBoundary_) boundaryFullyCovered_ = true;
    return true;
}

CCFollow::~CCFollow() = default;

RefPtr<CCAction> CCFollow::copy() const {
    auto copy = makeRef<CCFollow>();
    copy->CCAction::init();
    copy->setTag(tag());
    // The copy shares the followed node and takes the window size and limits computed at init, so
    // it keeps the original's window size instead of reading it again.
    copy->followedNode_ = followedNode_;
    copy->boundarySet_ = boundarySet_;
    copy->boundaryFullyCovered_ = boundaryFullyCovered_;
    copy->halfScreenSize_ = halfScreenSize_;
    copy->fullScreenSize_ = fullScreenSize_;
    copy->leftBoundary_ = leftBoundary_;
    copy->rightBoundary_ = rightBoundary_;
    copy->topBoundary_ = topBoundary_;
    copy->bottomBoundary_ = bottomBoundary_;
    return copy;
}

void CCFollow::step(double /*dt*/) {
    const CGPoint followed = followedNode_->position();
    // Half the screen minus the followed position puts that node at the centre. A half size of
    // (240,160) and a node at (600,100) give (-360,60), which the example limits above clamp to
    // (-360,0).
    const CGPoint p = {halfScreenSize_.x - followed.x, halfScreenSize_.y - followed.y};
    if (!boundarySet_) {
        targetNode()->setPosition(p);
        return;
    }
    // A pinned view leaves the target wherever it already is; the target is never moved to the
    // pinned position.
    if (boundaryFullyCovered_) return;
    targetNode()->setPosition({clampFloat(static_cast<float>(p.x), leftBoundary_, rightBoundary_),
                               clampFloat(static_cast<float>(p.y), bottomBoundary_, topBoundary_)});
}

bool CCFollow::isDone() const {
    // The followed node is retained, so it can still be queried after it leaves the scene.
    return !followedNode_->isRunning();
}

void CCFollow::stop() {
    setTarget(nullptr);
    CCAction::stop();
}
