// The interval actions that change one property of their target: rotation,
// position, skew, scale, visibility, opacity and colour.

#include <cmath>

#include "engine/actions/CCActionInterval.h"
#include "engine/core/ccPointMath.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCNodeRGBA.h"

namespace {

// Reduces an angle to (-range, range), keeping its sign, in single precision.
float reduceAngle(float angle, float range) {
    // fmod keeps the sign of the angle, so 370 with a range of 360 gives 10 and -370 gives -10; an
    // exact multiple of the range gives 0.
    return std::fmod(angle, angle > 0 ? range : -range);
}

// The difference to a goal, the shorter way round.
float wrappedDelta(float goal, float start) {
    // Each correction runs at most once. A goal of 10 from a start of 350 gives -340, then +360 =
    // 20, so the turn goes forward by 20 rather than back by 340. A difference of exactly 180 is
    // kept as it is.
    float d = goal - start;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// Yields nullptr both for a null target and for a target without colour and opacity; the opacity
// and colour actions test this before every read or write.
CCRGBAProtocol* rgba(CCObject* target) {
    return dynamic_cast<CCRGBAProtocol*>(target);
}

// The drift rule of the moving actions: what other code (or another move) did
// to the position since this action's last update is carried into its start.
void moveWithDrift(CCNode* node, CGPoint& start, CGPoint& previous, CGPoint offset) {
    // The start absorbs the drift for good. Say the start is (0,0) and the last write was (10,0),
    // and another move has since put the node at (15,0). With an offset of (20,0) the start
    // becomes (5,0) and the node goes to (25,0), so both moves add up. `previous` must hold what
    // was written, or the next frame would count this action's own step as drift.
    start = start + (node->position() - previous);
    const CGPoint next = start + offset;
    node->setPosition(next);
    previous = next;
}

// The arguments go by value to whichever initWithDuration overload of T fits them, the inherited
// one-argument form included; a refused init gives nullptr instead of a half-built action.
template <class T, class... A> RefPtr<T> make(A... a) {
    auto action = makeRef<T>();
    return action->initWithDuration(a...) ? action : nullptr;
}

} // namespace

GLubyte engine::clampToByte(double value) noexcept {
    // The negated comparison sends NaN, zero and negatives to 0; the cast truncates, so 127.5
    // becomes 127 and 254.9 becomes 254.
    if (!(value > 0)) return 0; // also a non-number
    if (value >= 255) return 255;
    return static_cast<GLubyte>(value);
}

// ---- CCRotateTo ------------------------------------------------------------------

RefPtr<CCRotateTo> CCRotateTo::actionWithDuration(double duration, float angle) {
    // nullptr when the base refuses the duration.
    return make<CCRotateTo>(duration, angle);
}

RefPtr<CCRotateTo> CCRotateTo::actionWithDuration(double duration, float angleX, float angleY) {
    return make<CCRotateTo>(duration, angleX, angleY);
}

// One angle drives both axes.
bool CCRotateTo::initWithDuration(double duration, float angle) {
    return initWithDuration(duration, angle, angle);
}

bool CCRotateTo::initWithDuration(double duration, float angleX, float angleY) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    dstAngleX_ = angleX;
    dstAngleY_ = angleY;
    return true;
}

RefPtr<CCAction> CCRotateTo::copy() const {
    // Built from the stored goal, so the copy reads its own start angles when it starts.
    return actionWithDuration(duration(), dstAngleX_, dstAngleY_);
}

// The current angle is reduced before the shorter delta is taken, and the node is left at start
// plus delta rather than at the goal itself. A rotation of 710 reduces to 350, a goal of 10 gives
// a delta of 20, and the node ends at 370.
void CCRotateTo::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    const CCNode* node = targetNode();
    startAngleX_ = reduceAngle(node->rotationX(), 360);
    diffAngleX_ = wrappedDelta(dstAngleX_, startAngleX_);
    startAngleY_ = reduceAngle(node->rotationY(), 360);
    diffAngleY_ = wrappedDelta(dstAngleY_, startAngleY_);
}

// The delta is scaled by t in double and cast back; a t outside 0...1 from an ease overshoots the
// goal in proportion.
void CCRotateTo::update(double t) {
    CCNode* node = targetNode();
    node->setRotationX(static_cast<float>(startAngleX_ + diffAngleX_ * t));
    node->setRotationY(static_cast<float>(startAngleY_ + diffAngleY_ * t));
}

// ---- CCRotateBy ------------------------------------------------------------------

RefPtr<CCRotateBy> CCRotateBy::actionWithDuration(double duration, float angle) {
    return make<CCRotateBy>(duration, angle);
}

RefPtr<CCRotateBy> CCRotateBy::actionWithDuration(double duration, float angleX, float angleY) {
    return make<CCRotateBy>(duration, angleX, angleY);
}

bool CCRotateBy::initWithDuration(double duration, float angle) {
    return initWithDuration(duration, angle, angle);
}

bool CCRotateBy::initWithDuration(double duration, float angleX, float angleY) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    angleX_ = angleX;
    angleY_ = angleY;
    return true;
}

RefPtr<CCAction> CCRotateBy::copy() const {
    return actionWithDuration(duration(), angleX_, angleY_);
}

// The start angles are taken unreduced, so a node at 710 rotated by 20 ends exactly at 730.
void CCRotateBy::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    startAngleX_ = targetNode()->rotationX();
    startAngleY_ = targetNode()->rotationY();
}

void CCRotateBy::update(double t) {
    CCNode* node = targetNode();
    node->setRotationX(static_cast<float>(startAngleX_ + angleX_ * t));
    node->setRotationY(static_cast<float>(startAngleY_ + angleY_ * t));
}

// Negates both axes; the reverse reads its own start when started, so it undoes the turn only from
// where the forward one ended.
RefPtr<CCFiniteTimeAction> CCRotateBy::reverse() const {
    return actionWithDuration(duration(), -angleX_, -angleY_);
}

// ---- CCMoveBy, CCMoveTo -------------------------------------------------------------

RefPtr<CCMoveBy> CCMoveBy::actionWithDuration(double duration, CGPoint deltaPosition) {
    return make<CCMoveBy>(duration, deltaPosition);
}

bool CCMoveBy::initWithDuration(double duration, CGPoint deltaPosition) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    positionDelta_ = deltaPosition;
    return true;
}

RefPtr<CCAction> CCMoveBy::copy() const {
    return actionWithDuration(duration(), positionDelta_);
}

void CCMoveBy::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // Both are reset to the node's position, so drift from an earlier run is not carried into a
    // restart.
    previousPos_ = startPos_ = targetNode()->position();
}

void CCMoveBy::update(double t) {
    // A delta of (100,0) at t = 0.5 gives an offset of (50,0) from the drift-corrected start.
    moveWithDrift(targetNode(), startPos_, previousPos_, positionDelta_ * t);
}

RefPtr<CCFiniteTimeAction> CCMoveBy::reverse() const {
    return actionWithDuration(duration(), -positionDelta_);
}

RefPtr<CCMoveTo> CCMoveTo::actionWithDuration(double duration, CGPoint position) {
    return make<CCMoveTo>(duration, position);
}

bool CCMoveTo::initWithDuration(double duration, CGPoint position) {
    // The zero delta only fills the field; startWithTarget computes the real one from the goal.
    if (!CCMoveBy::initWithDuration(duration, CGPointZero)) return false;
    endPosition_ = position;
    return true;
}

RefPtr<CCAction> CCMoveTo::copy() const {
    return actionWithDuration(duration(), endPosition_);
}

void CCMoveTo::startWithTarget(CCObject* target) {
    CCMoveBy::startWithTarget(target);
    // The base start runs first so that startPos_ and previousPos_ are set. A node at (10,10) with
    // a goal of (50,10) gets a delta of (40,0). Drift moves the start, so a node pushed during the
    // move ends off the goal by that push.
    positionDelta_ = endPosition_ - targetNode()->position();
}

RefPtr<CCFiniteTimeAction> CCMoveTo::reverse() const {
    return actionWithDuration(duration(), -positionDelta_);
}

// ---- CCSkewTo, CCSkewBy --------------------------------------------------------------

RefPtr<CCSkewTo> CCSkewTo::actionWithDuration(double duration, float skewX, float skewY) {
    return make<CCSkewTo>(duration, skewX, skewY);
}

bool CCSkewTo::initWithDuration(double duration, float skewX, float skewY) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    // skewX_ and skewY_ keep the arguments for copy and for CCSkewBy, which reads them as deltas;
    // the end values are the goal here and are overwritten by CCSkewBy's start.
    endSkewX_ = skewX_ = skewX;
    endSkewY_ = skewY_ = skewY;
    return true;
}

RefPtr<CCAction> CCSkewTo::copy() const {
    return actionWithDuration(duration(), skewX_, skewY_);
}

void CCSkewTo::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // X is reduced modulo 180 but wrapped at ±180 like Y. A skew of 200 starts at 20, and a goal
    // of 10 then gives a delta of -10.
    startSkewX_ = reduceAngle(targetNode()->skewX(), 180);
    deltaX_ = wrappedDelta(endSkewX_, startSkewX_);
    startSkewY_ = reduceAngle(targetNode()->skewY(), 360);
    deltaY_ = wrappedDelta(endSkewY_, startSkewY_);
}

void CCSkewTo::update(double t) {
    // As with rotation, the node ends at the reduced start plus delta rather than at the written
    // goal.
    targetNode()->setSkewX(static_cast<float>(startSkewX_ + deltaX_ * t));
    targetNode()->setSkewY(static_cast<float>(startSkewY_ + deltaY_ * t));
}

RefPtr<CCSkewBy> CCSkewBy::actionWithDuration(double duration, float deltaSkewX, float deltaSkewY) {
    // Goes through CCSkewTo's init, so the deltas land in skewX_ and skewY_.
    return make<CCSkewBy>(duration, deltaSkewX, deltaSkewY);
}

RefPtr<CCAction> CCSkewBy::copy() const {
    return actionWithDuration(duration(), skewX_, skewY_);
}

void CCSkewBy::startWithTarget(CCObject* target) {
    // The base start supplies the reduced start values, and its shorter-way deltas are then
    // replaced by the raw ones. A node at 190 skewed by 30 runs from 10 to 40.
    CCSkewTo::startWithTarget(target);
    deltaX_ = skewX_;
    deltaY_ = skewY_;
    endSkewX_ = startSkewX_ + deltaX_;
    endSkewY_ = startSkewY_ + deltaY_;
}

RefPtr<CCFiniteTimeAction> CCSkewBy::reverse() const {
    return actionWithDuration(duration(), -skewX_, -skewY_);
}

// ---- CCJumpBy, CCJumpTo ----------------------------------------------------------------

RefPtr<CCJumpBy> CCJumpBy::actionWithDuration(double duration, CGPoint position, double height,
                                              std::uint64_t jumps) {
    return make<CCJumpBy>(duration, position, height, jumps);
}

bool CCJumpBy::initWithDuration(double duration, CGPoint position, double height, std::uint64_t jumps) {
    // A jump count of 0 makes the arc term zero, so the action becomes a straight move.
    if (!CCActionInterval::initWithDuration(duration)) return false;
    delta_ = position;
    height_ = height;
    jumps_ = jumps;
    return true;
}

RefPtr<CCAction> CCJumpBy::copy() const {
    return actionWithDuration(duration(), delta_, height_, jumps_);
}

void CCJumpBy::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    previousPos_ = startPosition_ = targetNode()->position();
}

void CCJumpBy::update(double t) {
    // frac is the phase within the current jump, computed in float. With 2 jumps, t = 0.25 gives
    // 0.5, the top of the first arc; t = 0.5 gives 0, back on the straight line; t = 1 gives 0, so
    // the move lands.
    const double frac = std::fmod(static_cast<float>(t * static_cast<double>(jumps_)), 1.0f);
    // 4·frac·(1 − frac) is 0 at each landing and 1 at mid-jump, so the peak is exactly height_
    // above the straight path from start to start plus delta.
    const CGPoint offset = {delta_.x * t, height_ * 4 * frac * (1 - frac) + delta_.y * t};
    // Uses the shared drift rule, so jumps add up with moves that run at the same time.
    moveWithDrift(targetNode(), startPosition_, previousPos_, offset);
}

RefPtr<CCFiniteTimeAction> CCJumpBy::reverse() const {
    // Only the offset is negated; height and count stay, so the arcs still rise the same way.
    return actionWithDuration(duration(), -delta_, height_, jumps_);
}

RefPtr<CCJumpTo> CCJumpTo::actionWithDuration(double duration, CGPoint position, double height,
                                              std::uint64_t jumps) {
    return make<CCJumpTo>(duration, position, height, jumps);
}

bool CCJumpTo::initWithDuration(double duration, CGPoint position, double height, std::uint64_t jumps) {
    // The goal is passed as the delta only to fill it; startWithTarget replaces it.
    if (!CCJumpBy::initWithDuration(duration, position, height, jumps)) return false;
    endPosition_ = position;
    return true;
}

RefPtr<CCAction> CCJumpTo::copy() const {
    return actionWithDuration(duration(), endPosition_, height_, jumps_);
}

void CCJumpTo::startWithTarget(CCObject* target) {
    CCJumpBy::startWithTarget(target);
    // The base start sets startPosition_ first; from (0,0) to a goal of (100,0) the delta is
    // (100,0).
    delta_ = endPosition_ - startPosition_;
}

RefPtr<CCFiniteTimeAction> CCJumpTo::reverse() const {
    return actionWithDuration(duration(), -delta_, height_, jumps_);
}

// ---- CCBezierBy, CCBezierTo ---------------------------------------------------------------

RefPtr<CCBezierBy> CCBezierBy::actionWithDuration(double duration, const ccBezierConfig& config) {
    return make<CCBezierBy>(duration, config);
}

bool CCBezierBy::initWithDuration(double duration, const ccBezierConfig& config) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    config_ = config;
    return true;
}

RefPtr<CCAction> CCBezierBy::copy() const {
    return actionWithDuration(duration(), config_);
}

void CCBezierBy::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    previousPosition_ = startPosition_ = targetNode()->position();
}

void CCBezierBy::update(double t) {
    const float ft = static_cast<float>(t);
    const float u = 1.0f - ft;
    const float u2 = u * u;
    const float t2x3 = 3.0f * ft * ft;
    const float t3 = ft * ft * ft;
    // The cubic Bézier has its first point at the start, so only three terms remain. At t = 0.5
    // the weights of c1, c2 and the end are 0.375, 0.375 and 0.125; at t = 1 only the end remains.
    // The weights mix float and double, and each coordinate is cast to float first.
    auto at = [&](double c1, double c2, double e) {
        return 3 * t * u2 * static_cast<float>(c1) + t2x3 * (1 - t) * static_cast<float>(c2) +
               t3 * static_cast<float>(e);
    };
    const CGPoint offset = {at(config_.controlPoint_1.x, config_.controlPoint_2.x, config_.endPosition.x),
                            at(config_.controlPoint_1.y, config_.controlPoint_2.y, config_.endPosition.y)};
    // The offset goes through the drift rule like the moves.
    moveWithDrift(targetNode(), startPosition_, previousPosition_, offset);
}

ccBezierConfig CCBezierBy::reversedConfig() const noexcept {
    // Runs the curve backwards from the old end, so every point is re-based on that end and the
    // controls swap. End (100,0), c1 (0,50) and c2 (100,50) give end (-100,0), c1 (0,50) and c2
    // (-100,50).
    const CGPoint e = config_.endPosition;
    return {-e, config_.controlPoint_2 - e, config_.controlPoint_1 - e};
}

RefPtr<CCFiniteTimeAction> CCBezierBy::reverse() const {
    return actionWithDuration(duration(), reversedConfig());
}

RefPtr<CCBezierTo> CCBezierTo::actionWithDuration(double duration, const ccBezierConfig& config) {
    return make<CCBezierTo>(duration, config);
}

bool CCBezierTo::initWithDuration(double duration, const ccBezierConfig& config) {
    if (!CCBezierBy::initWithDuration(duration, config)) return false;
    // toConfig_ keeps the absolute points; config_ holds them only until startWithTarget makes
    // them relative.
    toConfig_ = config;
    return true;
}

RefPtr<CCAction> CCBezierTo::copy() const {
    return actionWithDuration(duration(), toConfig_);
}

void CCBezierTo::startWithTarget(CCObject* target) {
    CCBezierBy::startWithTarget(target);
    // Each absolute point minus the start position: from (10,10), an end of (110,10) becomes
    // (100,0).
    config_ = {toConfig_.endPosition - startPosition_, toConfig_.controlPoint_1 - startPosition_,
               toConfig_.controlPoint_2 - startPosition_};
}

RefPtr<CCFiniteTimeAction> CCBezierTo::reverse() const {
    return actionWithDuration(duration(), reversedConfig());
}

// ---- CCScaleTo, CCScaleBy --------------------------------------------------------------------

RefPtr<CCScaleTo> CCScaleTo::actionWithDuration(double duration, float scale) {
    return make<CCScaleTo>(duration, scale);
}

RefPtr<CCScaleTo> CCScaleTo::actionWithDuration(double duration, float scaleX, float scaleY) {
    return make<CCScaleTo>(duration, scaleX, scaleY);
}

bool CCScaleTo::initWithDuration(double duration, float scale) {
    // One factor for both axes.
    return initWithDuration(duration, scale, scale);
}

bool CCScaleTo::initWithDuration(double duration, float scaleX, float scaleY) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    endScaleX_ = scaleX;
    endScaleY_ = scaleY;
    return true;
}

RefPtr<CCAction> CCScaleTo::copy() const {
    return actionWithDuration(duration(), endScaleX_, endScaleY_);
}

void CCScaleTo::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // The deltas are measured from the node's scale at each start.
    startScaleX_ = targetNode()->scaleX();
    startScaleY_ = targetNode()->scaleY();
    deltaX_ = endScaleX_ - startScaleX_;
    deltaY_ = endScaleY_ - startScaleY_;
}

void CCScaleTo::update(double t) {
    targetNode()->setScaleX(static_cast<float>(startScaleX_ + deltaX_ * t));
    targetNode()->setScaleY(static_cast<float>(startScaleY_ + deltaY_ * t));
}

RefPtr<CCScaleBy> CCScaleBy::actionWithDuration(double duration, float scale) {
    return make<CCScaleBy>(duration, scale);
}

RefPtr<CCScaleBy> CCScaleBy::actionWithDuration(double duration, float scaleX, float scaleY) {
    return make<CCScaleBy>(duration, scaleX, scaleY);
}

RefPtr<CCAction> CCScaleBy::copy() const {
    // For this class the end-scale fields hold the factors, so the copy keeps them.
    return actionWithDuration(duration(), endScaleX_, endScaleY_);
}

void CCScaleBy::startWithTarget(CCObject* target) {
    CCScaleTo::startWithTarget(target);
    // The base start took the factors as goals; here they become deltas of start times factor. A
    // scale of 2 with a factor of 3 gives a delta of 4 and ends at 6.
    deltaX_ = startScaleX_ * endScaleX_ - startScaleX_;
    deltaY_ = startScaleY_ * endScaleY_ - startScaleY_;
}

RefPtr<CCFiniteTimeAction> CCScaleBy::reverse() const {
    // Reciprocal factors: a factor of 2 gives 0.5, which shrinks the grown node back.
    return actionWithDuration(duration(), 1 / endScaleX_, 1 / endScaleY_);
}

// ---- CCBlink ----------------------------------------------------------------------------

RefPtr<CCBlink> CCBlink::actionWithDuration(double duration, std::uint64_t blinks) {
    return make<CCBlink>(duration, blinks);
}

bool CCBlink::initWithDuration(double duration, std::uint64_t blinks) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    // A count of 0 makes the slice in update infinite, so the node stays hidden for the whole run.
    times_ = blinks;
    return true;
}

RefPtr<CCAction> CCBlink::copy() const {
    return actionWithDuration(duration(), times_);
}

void CCBlink::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // Saved on every start so that stop can restore it.
    originalState_ = targetNode()->visible();
}

void CCBlink::stop() {
    // Restores the saved visibility on stop, whether the blink finished or was interrupted.
    targetNode()->setVisible(originalState_);
    CCActionInterval::stop();
}

void CCBlink::update(double t) {
    // Once the action is done, updates leave the visibility alone and stop sets it.
    if (isDone()) return;
    // Each blink takes one slice of progress. With 2 blinks the slice is 0.5, so t = 0.1 hides the
    // node, t = 0.3 shows it and t = 0.6 hides it again.
    const float slice = 1.0f / static_cast<float>(times_);
    const float m = std::fmod(static_cast<float>(t), slice);
    targetNode()->setVisible(m > slice / 2);
}

RefPtr<CCFiniteTimeAction> CCBlink::reverse() const {
    // A blink reversed is the same blink.
    return actionWithDuration(duration(), times_);
}

// ---- CCFadeIn, CCFadeOut, CCFadeTo ----------------------------------------------------------

RefPtr<CCFadeIn> CCFadeIn::actionWithDuration(double duration) {
    return makeInit<CCFadeIn>(&CCFadeIn::initWithDuration, duration);
}

RefPtr<CCAction> CCFadeIn::copy() const {
    return actionWithDuration(duration());
}

void CCFadeIn::update(double t) {
    // Always fades up from 0, not from the current opacity; t = 0.5 gives 127.
    if (CCRGBAProtocol* target = rgba(this->target())) target->setOpacity(engine::clampToByte(255 * t));
}

RefPtr<CCFiniteTimeAction> CCFadeIn::reverse() const {
    return CCFadeOut::actionWithDuration(duration());
}

RefPtr<CCFadeOut> CCFadeOut::actionWithDuration(double duration) {
    return makeInit<CCFadeOut>(&CCFadeOut::initWithDuration, duration);
}

RefPtr<CCAction> CCFadeOut::copy() const {
    return actionWithDuration(duration());
}

void CCFadeOut::update(double t) {
    // Always fades down from 255; t = 0 gives 255 and t = 1 gives 0.
    if (CCRGBAProtocol* target = rgba(this->target())) target->setOpacity(engine::clampToByte(255 * (1 - t)));
}

RefPtr<CCFiniteTimeAction> CCFadeOut::reverse() const {
    return CCFadeIn::actionWithDuration(duration());
}

RefPtr<CCFadeTo> CCFadeTo::actionWithDuration(double duration, GLubyte opacity) {
    return make<CCFadeTo>(duration, opacity);
}

bool CCFadeTo::initWithDuration(double duration, GLubyte opacity) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    toOpacity_ = opacity;
    return true;
}

RefPtr<CCAction> CCFadeTo::copy() const {
    return actionWithDuration(duration(), toOpacity_);
}

void CCFadeTo::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // Other targets keep the old fromOpacity_; update skips them anyway.
    if (CCRGBAProtocol* node = rgba(target)) fromOpacity_ = node->opacity();
}

// The bytes promote to int, so the difference can be negative: from 200 to 50 at t = 0.5 gives 200
// − 75 = 125.
void CCFadeTo::update(double t) {
    if (CCRGBAProtocol* node = rgba(target()))
        node->setOpacity(engine::clampToByte(fromOpacity_ + (toOpacity_ - fromOpacity_) * t));
}

// ---- CCTintTo, CCTintBy -----------------------------------------------------------------------

RefPtr<CCTintTo> CCTintTo::actionWithDuration(double duration, GLubyte red, GLubyte green, GLubyte blue) {
    return make<CCTintTo>(duration, red, green, blue);
}

bool CCTintTo::initWithDuration(double duration, GLubyte red, GLubyte green, GLubyte blue) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    to_ = ccc3(red, green, blue);
    return true;
}

RefPtr<CCAction> CCTintTo::copy() const {
    return actionWithDuration(duration(), to_.r, to_.g, to_.b);
}

void CCTintTo::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // Read anew at each start; a non-RGBA target leaves from_ as it was.
    if (CCRGBAProtocol* node = rgba(target)) from_ = node->color();
}

void CCTintTo::update(double t) {
    CCRGBAProtocol* node = rgba(target());
    if (!node) return;
    // Each channel is interpolated on its own; from 255 to 0 at t = 0.25 gives 191.25, truncated
    // to 191.
    auto channel = [t](GLubyte from, GLubyte to) { return engine::clampToByte(from + (to - from) * t); };
    node->setColor(ccc3(channel(from_.r, to_.r), channel(from_.g, to_.g), channel(from_.b, to_.b)));
}

RefPtr<CCTintBy> CCTintBy::actionWithDuration(double duration, std::int16_t deltaRed, std::int16_t deltaGreen,
                                              std::int16_t deltaBlue) {
    return make<CCTintBy>(duration, deltaRed, deltaGreen, deltaBlue);
}

bool CCTintBy::initWithDuration(double duration, std::int16_t deltaRed, std::int16_t deltaGreen,
                                std::int16_t deltaBlue) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    // Signed 16-bit deltas allow darkening as well as brightening, and steps beyond the byte
    // range.
    deltaR_ = deltaRed;
    deltaG_ = deltaGreen;
    deltaB_ = deltaBlue;
    return true;
}

RefPtr<CCAction> CCTintBy::copy() const {
    return actionWithDuration(duration(), deltaR_, deltaG_, deltaB_);
}

void CCTintBy::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    if (CCRGBAProtocol* node = rgba(target)) {
        const ccColor3B color = node->color();
        // The start channels are stored as int16 beside the deltas; the sum in update is computed
        // in double before clamping.
        fromR_ = color.r;
        fromG_ = color.g;
        fromB_ = color.b;
    }
}

void CCTintBy::update(double t) {
    CCRGBAProtocol* node = rgba(target());
    if (!node) return;
    auto channel = [t](std::int16_t from, std::int16_t delta) {
        // Overshoot is clamped: 200 plus a delta of 100 at t = 1 gives 300, which is set as 255.
        return engine::clampToByte(from + delta * t);
    };
    node->setColor(ccc3(channel(fromR_, deltaR_), channel(fromG_, deltaG_), channel(fromB_, deltaB_)));
}

RefPtr<CCFiniteTimeAction> CCTintBy::reverse() const {
    // Each negation is done in int and cast back to 16 bits.
    return actionWithDuration(duration(), static_cast<std::int16_t>(-deltaR_),
                              static_cast<std::int16_t>(-deltaG_), static_cast<std::int16_t>(-deltaB_));
}
