/*
 * Stores control points and drives a node along a cardinal spline through them. startWithTarget
 * splits unit time into count − 1 equal segments. update maps t to a segment and a local time,
 * evaluates cardinalSplineAt on four neighbours fetched with clamped indices, adds any outside
 * drift, and hands the point to the virtual updatePosition, which the By form shifts by the start
 * position. copy and reverse go through the virtual sameKind so each subclass rebuilds its own
 * class, and the By reverse turns offsets into steps and walks them back from the end.
 */
#include "engine/actions/CCActionCatmullRom.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ccPointMath.h"
#include "engine/nodes/CCNode.h"

namespace {

// Exact comparison: any nonzero component, however small, counts as drift in update.
bool isZero(CGPoint p) {
    return p.x == 0 && p.y == 0;
}

// An insertion may append at `count`; the other edits need an existing point.
void checkIndex(std::uint64_t index, std::uint64_t count, bool insertion) {
    // With three points an insertion accepts indices 0 to 3 and the other edits accept 0 to 2; a
    // failing index throws before the vector is touched, so the array is left unchanged.
    if (insertion ? index > count : index >= count)
        throw CCException("CCPointArray", "control point index out of range");
}

} // namespace

// ---- CCPointArray -------------------------------------------------------------------

RefPtr<CCPointArray> CCPointArray::arrayWithCapacity(std::uint64_t capacity) {
    return makeInit<CCPointArray>(&CCPointArray::initWithCapacity, capacity);
}

bool CCPointArray::init() {
    return initWithCapacity(50);
}

bool CCPointArray::initWithCapacity(std::uint64_t capacity) {
    controlPoints_.clear();
    // The reservation is capped at 1024 so a huge requested capacity is not allocated up front;
    // the vector still grows past it on demand.
    controlPoints_.reserve(std::min<std::uint64_t>(capacity, 1024));
    return true;
}

void CCPointArray::addControlPoint(CGPoint point) {
    controlPoints_.push_back(point);
}

void CCPointArray::insertControlPoint(CGPoint point, std::uint64_t index) {
    checkIndex(index, count(), true);
    controlPoints_.insert(controlPoints_.begin() + static_cast<std::ptrdiff_t>(index), point);
}

void CCPointArray::replaceControlPoint(CGPoint point, std::uint64_t index) {
    checkIndex(index, count(), false);
    controlPoints_[index] = point;
}

void CCPointArray::removeControlPointAtIndex(std::uint64_t index) {
    checkIndex(index, count(), false);
    controlPoints_.erase(controlPoints_.begin() + static_cast<std::ptrdiff_t>(index));
}

CGPoint CCPointArray::getControlPointAtIndex(std::int64_t index) const noexcept {
    if (controlPoints_.empty()) return CGPointZero;
    const auto last = static_cast<std::int64_t>(controlPoints_.size()) - 1;
    // Clamping lets update ask for neighbours p − 1 and p + 2 at the ends: with four points, index
    // −1 yields point 0 and index 5 yields point 3.
    return controlPoints_[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, last))];
}

RefPtr<CCPointArray> CCPointArray::reverse() const {
    RefPtr<CCPointArray> reversed = arrayWithCapacity(count());
    reversed->controlPoints_.assign(controlPoints_.rbegin(), controlPoints_.rend());
    return reversed;
}

// With five points this swaps 0 with 4 and 1 with 3 and leaves 2 in place; an action holding this
// array follows the reversed order from its next update.
void CCPointArray::reverseInline() noexcept {
    const std::size_t n = controlPoints_.size();
    for (std::size_t i = 0; i < n / 2; ++i)
        std::swap(controlPoints_[i], controlPoints_[n - 1 - i]);
}

RefPtr<CCPointArray> CCPointArray::copy() const {
    // The capacity hint does not matter because the whole vector is assigned next; the result has
    // its own storage, unlike action copies, which share the array.
    RefPtr<CCPointArray> copied = arrayWithCapacity(10);
    copied->controlPoints_ = controlPoints_;
    return copied;
}

// ---- the spline ---------------------------------------------------------------------

CGPoint engine::cardinalSplineAt(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3, double tension,
                                 double t) noexcept {
    const double t2 = t * t;
    const double t3 = t2 * t;
    // With s = (1 − tension) / 2 the weights give p1 at t = 0 (b2 = 1, the rest 0) and p2 at t = 1
    // (b3 = 1); tension 0.5 gives s = 0.25, and tension 1 gives s = 0, a blend of p1 and p2 alone
    // that ignores p0 and p3.
    const double s = (1 - tension) / 2;
    const double b1 = s * (-t3 + 2 * t2 - t);
    const double b2 = s * (-t3 + t2) + (2 * t3 - 3 * t2 + 1);
    const double b3 = s * (t3 - 2 * t2 + t) + (-2 * t3 + 3 * t2);
    const double b4 = s * (t3 - t2);
    return {p0.x * b1 + p1.x * b2 + p2.x * b3 + p3.x * b4, p0.y * b1 + p1.y * b2 + p2.y * b3 + p3.y * b4};
}

// ---- CCCardinalSplineTo ---------------------------------------------------------------

CCCardinalSplineTo::~CCCardinalSplineTo() = default;

RefPtr<CCCardinalSplineTo> CCCardinalSplineTo::actionWithDuration(double duration, CCPointArray* points,
                                                                  double tension) {
    auto action = makeRef<CCCardinalSplineTo>();
    return action->initWithDuration(duration, points, tension) ? action : nullptr;
}

bool CCCardinalSplineTo::initWithDuration(double duration, CCPointArray* points, double tension) {
    if (!CCActionInterval::initWithDuration(duration)) return false;
    setPoints(points);
    tension_ = tension;
    return true;
}

RefPtr<CCCardinalSplineTo> CCCardinalSplineTo::sameKind(double duration, CCPointArray* points,
                                                        double tension) const {
    return actionWithDuration(duration, points, tension);
}

const std::vector<CGPoint>& CCCardinalSplineTo::controlPoints() const noexcept {
    static const std::vector<CGPoint> none;
    return points_ ? points_->controlPoints() : none;
}

RefPtr<CCAction> CCCardinalSplineTo::copy() const {
    // sameKind is virtual, so copying a CCCatmullRomBy yields a CCCatmullRomBy with the same
    // tension.
    return sameKind(duration(), points_.get(), tension_);
}

void CCCardinalSplineTo::startWithTarget(CCObject* target) {
    CCActionInterval::startWithTarget(target);
    // With fewer than two points every segment is the same single point.
    const std::uint64_t n = controlPoints().size();
    // Five points give deltaT_ = 0.25, so each of the four segments takes a quarter of the time.
    deltaT_ = n > 1 ? 1.0 / static_cast<double>(n - 1) : 1.0;
    previousPosition_ = targetNode()->position();
    accumulatedDiff_ = CGPointZero;
}

void CCCardinalSplineTo::update(double t) {
    if (controlPoints().empty()) return;
    const CCPointArray* points = points_.get();
    std::int64_t p = 0;
    double lt = 0;
    // At t = 1, p = n − 1 with lt = 1 makes p1 the last point and p2 and p3 clamp to it as well,
    // so the weights (b3 = 1) return the last point whatever rounding t / deltaT_ would give.
    if (t == 1) {
        p = static_cast<std::int64_t>(points->count()) - 1;
        lt = 1;
    } else {
        // Truncation picks the segment: with five points (deltaT_ 0.25), t = 0.6 gives p = 2 and
        // lt = (0.6 − 0.5) / 0.25 = 0.4, the stretch from point 2 to point 3 with points 1 and 4
        // as neighbours.
        p = static_cast<std::int64_t>(t / deltaT_);
        lt = (t - deltaT_ * static_cast<double>(p)) / deltaT_;
    }
    CGPoint next = engine::cardinalSplineAt(
        points->getControlPointAtIndex(p - 1), points->getControlPointAtIndex(p),
        points->getControlPointAtIndex(p + 1), points->getControlPointAtIndex(p + 2), tension_, lt);
    // What other code did to the position since the last update is added only
    // on the update that sees it.
    const CGPoint drift = targetNode()->position() - previousPosition_;
    if (!isZero(drift)) {
        // accumulatedDiff_ keeps every drift seen so far, so the spline point is shifted by the
        // running total, not just this frame's drift.
        accumulatedDiff_ = accumulatedDiff_ + drift;
        next = next + accumulatedDiff_;
    }
    // Routing through the virtual updatePosition lets the By form add its start position.
    updatePosition(next);
}

void CCCardinalSplineTo::updatePosition(CGPoint newPosition) {
    targetNode()->setPosition(newPosition);
    previousPosition_ = newPosition;
}

RefPtr<CCFiniteTimeAction> CCCardinalSplineTo::reverse() const {
    // A null array reverses to an empty one, and update then leaves the node where it is.
    return sameKind(duration(), (points_ ? points_->reverse() : CCPointArray::array()).get(), tension_);
}

// ---- CCCardinalSplineBy ---------------------------------------------------------------

RefPtr<CCCardinalSplineBy> CCCardinalSplineBy::actionWithDuration(double duration, CCPointArray* points,
                                                                  double tension) {
    auto action = makeRef<CCCardinalSplineBy>();
    return action->initWithDuration(duration, points, tension) ? action : nullptr;
}

RefPtr<CCCardinalSplineTo> CCCardinalSplineBy::sameKind(double duration, CCPointArray* points,
                                                        double tension) const {
    return actionWithDuration(duration, points, tension);
}

void CCCardinalSplineBy::startWithTarget(CCObject* target) {
    CCCardinalSplineTo::startWithTarget(target);
    // Read after the base start; from here on every spline point is treated as an offset from this
    // position.
    startPosition_ = targetNode()->position();
}

void CCCardinalSplineBy::updatePosition(CGPoint newPosition) {
    const CGPoint p = newPosition + startPosition_;
    targetNode()->setPosition(p);
    // previousPosition_ must hold the absolute position just set, or the next update would see the
    // start offset as drift.
    previousPosition_ = p;
}

RefPtr<CCFiniteTimeAction> CCCardinalSplineBy::reverse() const {
    const std::vector<CGPoint>& original = controlPoints();
    std::vector<CGPoint> points;
    if (!original.empty()) {
        // The steps between the points, walked back from the end: the first
        // point is where the reversed path starts relative to its own start.
        std::vector<CGPoint> steps = original;
        // Example: points (0,0), (10,0), (30,0) give steps (0,0), (10,0), (20,0); after the
        // reversal the first point (0,0) is taken off, and the new points are (0,0), (−20,0),
        // (−30,0), ending where the original path began relative to its end.
        for (std::size_t i = 1; i < original.size(); ++i)
            steps[i] = original[i] - original[i - 1];
        std::reverse(steps.begin(), steps.end());
        const CGPoint first = steps.back();
        steps.pop_back();
        points.reserve(original.size());
        points.push_back(-first);
        for (const CGPoint& step : steps)
            points.push_back(points.back() - step);
    }
    // Built from an owned vector, so the reversed action never shares points with this one.
    RefPtr<CCPointArray> reversed = CCPointArray::arrayWithCapacity(points.size());
    reversed->setControlPoints(std::move(points));
    return sameKind(duration(), reversed.get(), tension_);
}

// ---- Catmull-Rom --------------------------------------------------------------------------

RefPtr<CCCatmullRomTo> CCCatmullRomTo::actionWithDuration(double duration, CCPointArray* points) {
    auto action = makeRef<CCCatmullRomTo>();
    return action->initWithDuration(duration, points) ? action : nullptr;
}

bool CCCatmullRomTo::initWithDuration(double duration, CCPointArray* points) {
    // Tension 0.5 means s = 0.25 in cardinalSplineAt.
    return CCCardinalSplineTo::initWithDuration(duration, points, 0.5);
}

RefPtr<CCCardinalSplineTo> CCCatmullRomTo::sameKind(double duration, CCPointArray* points,
                                                    double tension) const {
    auto action = makeRef<CCCatmullRomTo>();
    // The qualified call passes the given tension through, so a copy keeps whatever tension this
    // action had instead of resetting it to 0.5.
    return action->CCCardinalSplineTo::initWithDuration(duration, points, tension) ? action : nullptr;
}

RefPtr<CCCatmullRomBy> CCCatmullRomBy::actionWithDuration(double duration, CCPointArray* points) {
    auto action = makeRef<CCCatmullRomBy>();
    return action->initWithDuration(duration, points) ? action : nullptr;
}

bool CCCatmullRomBy::initWithDuration(double duration, CCPointArray* points) {
    return CCCardinalSplineBy::initWithDuration(duration, points, 0.5);
}

RefPtr<CCCardinalSplineTo> CCCatmullRomBy::sameKind(double duration, CCPointArray* points,
                                                    double tension) const {
    auto action = makeRef<CCCatmullRomBy>();
    return action->CCCardinalSplineTo::initWithDuration(duration, points, tension) ? action : nullptr;
}
