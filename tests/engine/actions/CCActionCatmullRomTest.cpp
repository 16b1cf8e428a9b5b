// Spline moves: points along the curve by table, By offsets and their
// reverse, shared point arrays in copies, the drift rule, short point lists,
// and the point array's own edits.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/actions/CCActionCatmullRom.h"
#include "engine/nodes/CCNode.h"
#include "tests/engine/actions/ActionTestSupport.h"
#include "tests/engine/core/EngineFixture.h"

namespace {

// Builds a new array on each call, so a case that edits its points owns them.
RefPtr<CCPointArray> pointsOf(std::vector<CGPoint> list) {
    RefPtr<CCPointArray> points = CCPointArray::array();
    for (CGPoint p : list)
        points->addControlPoint(p);
    return points;
}

class Spline : public EngineFixture {
protected:
    // One update at time t, then the node's position checked to 1e-9.
    void expectAt(CCActionInterval* action, double t, CGPoint want, const char* what) {
        action->update(t);
        EXPECT_NEAR(node->position().x, want.x, 1e-9) << what << " at " << t;
        EXPECT_NEAR(node->position().y, want.y, 1e-9) << what << " at " << t;
    }

    RefPtr<CCNode> node = actiontest::entered(CCNode::node());
};

TEST_F(Spline, PointsAlongTheCurveByTable) {
    const auto corner = pointsOf({{0, 0}, {100, 0}, {100, 100}});
    const auto four = pointsOf({{0, 0}, {10, 0}, {20, 10}, {30, 0}});
    struct Case {
        const char* name;
        RefPtr<CCActionInterval> action;
        double t;
        CGPoint want;
    };
    // Three points make two segments, so t = 0.25 is local time 0.5 of the segment from (0,0) to
    // (100,0). Tension 0.5 makes the end tangent a quarter of (100,100) − (0,0), i.e. (25, 25),
    // and the Hermite weight −0.125 on it gives y = −3.125.
    const Case cases[] = {
        {"corner start", CCCatmullRomTo::actionWithDuration(2, corner.get()), 0, {0, 0}},
        // The first segment's end tangent points up, so the curve dips below y = 0.
        {"corner first half", CCCatmullRomTo::actionWithDuration(2, corner.get()), 0.25, {50, -3.125}},
        {"corner middle point", CCCatmullRomTo::actionWithDuration(2, corner.get()), 0.5, {100, 0}},
        {"corner end", CCCatmullRomTo::actionWithDuration(2, corner.get()), 1, {100, 100}},
        // Four points: segment 1 (from (10,0) to (20,10)) at its local time 0.5.
        {"four, Catmull-Rom", CCCatmullRomTo::actionWithDuration(1, four.get()), 0.5, {15, 5.3125}},
        {"four, tension 0", CCCardinalSplineTo::actionWithDuration(1, four.get(), 0), 0.5, {15, 5.625}},
        {"four, tension 1 (no tangents)",
         CCCardinalSplineTo::actionWithDuration(1, four.get(), 1),
         0.5,
         {15, 5}},
    };
    // The four-point rows pin down tension: on segment 1 at local 0.5 the height is 5 + 1.25·(1 −
    // tension)/2, giving 5.3125, 5.625 and 5 for tensions 0.5, 0 and 1. The start at (-7, -7)
    // never shows, since To rows follow the points themselves.
    for (const Case& c : cases) {
        node->setPosition(ccp(-7, -7));
        c.action->startWithTarget(node.get());
        expectAt(c.action.get(), c.t, c.want, c.name);
    }
    auto fourPoints = CCCatmullRomTo::actionWithDuration(1, four.get());
    fourPoints->startWithTarget(node.get());
    // deltaT is each segment's share of the time: four points make three segments, so 1/3, and t =
    // 0.5 falls halfway through segment 1.
    EXPECT_DOUBLE_EQ(fourPoints->deltaT(), 1.0 / 3);
}

TEST_F(Spline, ByMovesFromTheStartAndItsReverseWalksBack) {
    const auto corner = pointsOf({{0, 0}, {100, 0}, {100, 100}});
    node->setPosition(ccp(10, 20));
    auto by = CCCatmullRomBy::actionWithDuration(2, corner.get());
    by->startWithTarget(node.get());
    // By adds the start (10, 20) to each point: the middle point (100, 0) becomes (110, 20).
    expectAt(by.get(), 0.5, {110, 20}, "by");
    expectAt(by.get(), 1, {110, 120}, "by");

    auto back = dynamic_pointer_cast<CCCatmullRomBy>(by->reverse());
    ASSERT_TRUE(back) << "the reverse keeps the class";
    // The reverse takes the points in reverse order, each minus the last, (100, 100): (0,0),
    // (0,−100) and (−100,−100). From the node's end at (110, 120) this walks back to (10, 20).
    const std::vector<CGPoint> want = {{0, 0}, {0, -100}, {-100, -100}};
    ASSERT_EQ(back->points()->count(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(back->points()->getControlPointAtIndex(std::int64_t(i)).x, want[i].x) << i;
        EXPECT_EQ(back->points()->getControlPointAtIndex(std::int64_t(i)).y, want[i].y) << i;
    }
    back->startWithTarget(node.get());
    expectAt(back.get(), 0.5, {110, 20}, "reverse");
    expectAt(back.get(), 1, {10, 20}, "reverse");
    // CatmullRom actions keep their tension of 0.5 in the reverse as well.
    EXPECT_EQ(back->tension(), 0.5);
}

TEST_F(Spline, CopySharesThePointsAndReverseOfToReversesThem) {
    const auto points = pointsOf({{0, 0}, {100, 0}, {100, 100}});
    auto original = CCCardinalSplineTo::actionWithDuration(1, points.get(), 0.2);
    auto copy = dynamic_pointer_cast<CCCardinalSplineTo>(original->copy());
    ASSERT_TRUE(copy);
    // A copy holds the same point array, not a duplicate, so the edit below shows in it.
    EXPECT_EQ(copy->points(), original->points());
    points->replaceControlPoint(ccp(50, 50), 2);
    copy->startWithTarget(node.get());
    expectAt(copy.get(), 1, {50, 50}, "an edit shows in the copy");
    EXPECT_EQ(copy->tension(), 0.2);

    auto catmull = CCCatmullRomTo::actionWithDuration(1, points.get());
    EXPECT_EQ(actiontest::dynamicType(catmull->copy()), typeid(CCCatmullRomTo));
    auto reversed = dynamic_pointer_cast<CCCatmullRomTo>(catmull->reverse());
    ASSERT_TRUE(reversed);
    // Reversing To builds a new array, so the caller's points keep their order.
    EXPECT_NE(reversed->points(), points.get());
    reversed->startWithTarget(node.get());
    // The reversed path ends at the first control point and starts at the last, (50, 50), set by
    // the edit above.
    expectAt(reversed.get(), 1, {0, 0}, "reverse of To");
    expectAt(reversed.get(), 0, {50, 50}, "reverse of To");
}

TEST_F(Spline, OtherCodesMoveShowsOnTheUpdateThatSeesItOnly) {
    auto spline = CCCatmullRomTo::actionWithDuration(1, pointsOf({{0, 0}, {100, 0}, {100, 100}}).get());
    node->setPosition(CGPointZero);
    spline->startWithTarget(node.get());
    expectAt(spline.get(), 0.5, {100, 0}, "before the move");
    // A 10-unit move made between updates shows in the next update only; the update after that is
    // back on the curve.
    node->setPosition(ccp(node->position().x + 10, node->position().y));
    expectAt(spline.get(), 0.5, {110, 0}, "the update that sees the move");
    expectAt(spline.get(), 1, {100, 100}, "a later update");
}

TEST_F(Spline, ShortPointListsHoldTheNodeWithoutFault) {
    struct Case {
        const char* name;
        RefPtr<CCActionInterval> action;
        CGPoint want;
    };
    const auto one = pointsOf({{30, 40}});
    const auto none = pointsOf({});
    // With fewer than two points there is no segment: To holds the node on the one point, By holds
    // it at the start plus that point, (5,5) + (30,40) = (35,45), and with no points or no array
    // the node stays where it is.
    const Case cases[] = {
        {"one point, To", CCCatmullRomTo::actionWithDuration(1, one.get()), {30, 40}},
        {"one point, By", CCCatmullRomBy::actionWithDuration(1, one.get()), {35, 45}},
        {"no points", CCCatmullRomTo::actionWithDuration(1, none.get()), {5, 5}},
        {"no array", CCCardinalSplineBy::actionWithDuration(1, nullptr, 0), {5, 5}},
    };
    for (const Case& c : cases) {
        node->setPosition(ccp(5, 5));
        c.action->startWithTarget(node.get());
        for (double t : {0.0, 0.5, 1.0})
            expectAt(c.action.get(), t, c.want, c.name);
        // Reverse must still return an action for these lists, and running it must leave a finite
        // position.
        auto back = c.action->reverse();
        ASSERT_TRUE(back) << c.name;
        back->startWithTarget(node.get());
        back->update(1);
        EXPECT_TRUE(std::isfinite(node->position().x)) << c.name;
    }
}

TEST(PointArray, ClampsIndicesAndRefusesEditsOutOfRange) {
    auto points = pointsOf({{1, 1}, {2, 2}, {3, 3}});
    // Reads clamp out-of-range indices to the nearest end, and an empty array reads as the origin.
    EXPECT_EQ(points->getControlPointAtIndex(-5).x, 1);
    EXPECT_EQ(points->getControlPointAtIndex(99).x, 3);
    EXPECT_EQ(CCPointArray::array()->getControlPointAtIndex(0).x, 0) << "empty gives the origin";

    // Inserting at 0 and at the count (4) are both allowed, giving [0,1,2,3,4]; removing index 1
    // gives [0,2,3,4], and reversing in place gives [4,3,2,0].
    points->insertControlPoint(ccp(0, 0), 0);
    points->insertControlPoint(ccp(4, 4), 4);
    points->removeControlPointAtIndex(1);
    points->reverseInline();
    std::vector<double> xs;
    for (CGPoint p : points->controlPoints())
        xs.push_back(p.x);
    EXPECT_EQ(xs, (std::vector<double>{4, 3, 2, 0}));

    // Insert allows indices up to the count, replace and remove only up to count − 1, so 5, 4 and
    // 4 are each one past the limit; the all-ones index is refused too.
    EXPECT_THROW(points->insertControlPoint(ccp(0, 0), 5), CCException);
    EXPECT_THROW(points->replaceControlPoint(ccp(0, 0), 4), CCException);
    EXPECT_THROW(points->replaceControlPoint(ccp(0, 0), ~std::uint64_t{0}), CCException);
    EXPECT_THROW(points->removeControlPointAtIndex(4), CCException);

    // Unlike an action copy, an array copy has its own points, so editing it leaves the source as
    // it was; reverse() also returns a new array, starting with 0 from [4,3,2,0].
    auto copy = points->copy();
    copy->replaceControlPoint(ccp(9, 9), 0);
    EXPECT_EQ(points->getControlPointAtIndex(0).x, 4) << "a copy is independent";
    EXPECT_EQ(points->reverse()->getControlPointAtIndex(0).x, 0);
}

} // namespace
