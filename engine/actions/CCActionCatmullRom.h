#pragma once
// Moving a node along a cardinal spline through a list of control points.
// The To actions take the points as positions, the By actions as offsets
// from where the node stood at start; the Catmull-Rom forms fix the tension
// at 0.5. Copies share their point array with the original, so an edit of a
// point shows in both.

#include <cstdint>
#include <vector>

#include "engine/actions/CCActionInterval.h"
#include "engine/core/CCObject.h"
#include "engine/core/ccTypes.h"

class CCPointArray : public CCObject {
public:
    static RefPtr<CCPointArray> arrayWithCapacity(std::uint64_t capacity);
    // Capacity 50.
    CC_CONSTRUCTOR(CCPointArray, array)
    virtual bool init();
    virtual bool initWithCapacity(std::uint64_t capacity);

    void addControlPoint(CGPoint point);
    // An index past the end (count for insert) throws CCException("CCPointArray", ...).
    void insertControlPoint(CGPoint point, std::uint64_t index);
    void replaceControlPoint(CGPoint point, std::uint64_t index);
    void removeControlPointAtIndex(std::uint64_t index);
    std::uint64_t count() const noexcept { return controlPoints_.size(); }
    // Clamped: a negative index gives the first point, one past the end the
    // last. An empty array gives (0, 0).
    CGPoint getControlPointAtIndex(std::int64_t index) const noexcept;

    // A new array with the points in reverse order.
    RefPtr<CCPointArray> reverse() const;
    void reverseInline() noexcept;
    // A new array with a copy of the points.
    RefPtr<CCPointArray> copy() const;

    const std::vector<CGPoint>& controlPoints() const noexcept { return controlPoints_; }
    void setControlPoints(std::vector<CGPoint> points) { controlPoints_ = std::move(points); }

private:
    std::vector<CGPoint> controlPoints_;
};

class CCCardinalSplineTo : public CCActionInterval {
public:
    // The one-argument form of the base stays visible beside these.
    using CCActionInterval::initWithDuration;
    static RefPtr<CCCardinalSplineTo> actionWithDuration(double duration, CCPointArray* points,
                                                         double tension);
    // Retains `points`. Fewer than two points hold the node on the one point
    // there is (or, with none, leave it where it is).
    virtual bool initWithDuration(double duration, CCPointArray* points, double tension);

    // Shares the point array.
    RefPtr<CCAction> copy() const override;
    void startWithTarget(CCObject* target) override;
    void update(double t) override;
    // The same kind of spline over the points in reverse order.
    RefPtr<CCFiniteTimeAction> reverse() const override;
    virtual void updatePosition(CGPoint newPosition);

    CCPointArray* points() const noexcept { return points_.get(); }
    void setPoints(CCPointArray* points) { points_ = retainRef(points); }
    double tension() const noexcept { return tension_; }
    double deltaT() const noexcept { return deltaT_; }

protected:
    ~CCCardinalSplineTo() override;
    // An unstarted action of the receiver's own class; copy and reverse build on it.
    virtual RefPtr<CCCardinalSplineTo> sameKind(double duration, CCPointArray* points, double tension) const;
    // The points, or none when the array was set to null.
    const std::vector<CGPoint>& controlPoints() const noexcept;

    RefPtr<CCPointArray> points_;
    double deltaT_ = 0;
    double tension_ = 0;
    CGPoint previousPosition_;
    CGPoint accumulatedDiff_;
};

class CCCardinalSplineBy : public CCCardinalSplineTo {
public:
    static RefPtr<CCCardinalSplineBy> actionWithDuration(double duration, CCPointArray* points,
                                                         double tension);

    void startWithTarget(CCObject* target) override;
    // Offsets from the start position, so the reverse walks the steps back
    // from the end to the start.
    RefPtr<CCFiniteTimeAction> reverse() const override;
    void updatePosition(CGPoint newPosition) override;

protected:
    RefPtr<CCCardinalSplineTo> sameKind(double duration, CCPointArray* points, double tension) const override;

    CGPoint startPosition_;
};

class CCCatmullRomTo : public CCCardinalSplineTo {
public:
    using CCCardinalSplineTo::initWithDuration;
    static RefPtr<CCCatmullRomTo> actionWithDuration(double duration, CCPointArray* points);
    // Tension 0.5.
    virtual bool initWithDuration(double duration, CCPointArray* points);

protected:
    RefPtr<CCCardinalSplineTo> sameKind(double duration, CCPointArray* points, double tension) const override;
};

class CCCatmullRomBy : public CCCardinalSplineBy {
public:
    using CCCardinalSplineBy::initWithDuration;
    static RefPtr<CCCatmullRomBy> actionWithDuration(double duration, CCPointArray* points);
    virtual bool initWithDuration(double duration, CCPointArray* points);

protected:
    RefPtr<CCCardinalSplineTo> sameKind(double duration, CCPointArray* points, double tension) const override;
};

namespace engine {
// The point at local time `t` (0...1) of the cardinal spline segment from p1
// to p2, with p0 and p3 its neighbours.
CGPoint cardinalSplineAt(CGPoint p0, CGPoint p1, CGPoint p2, CGPoint p3, double tension, double t) noexcept;
} // namespace engine
