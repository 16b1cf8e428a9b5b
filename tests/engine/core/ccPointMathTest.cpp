/*
 * Tests the point helpers: distances and lengths worked out in single precision and then widened
 * to double, normalizing, interpolation, clamping with bounds given in either order, rotation
 * about a pivot, and line intersection parameters, including degenerate, parallel and collinear
 * lines.
 */
#include "engine/core/ccPointMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(PointMath, LengthsCarrySinglePrecision) {
    EXPECT_EQ(pointDistance(ccp(0, 3), ccp(4, 0)), 5.0);
    EXPECT_EQ(pointLength(ccp(1, 1)), static_cast<double>(std::sqrt(2.0f)));
    EXPECT_NE(pointLength(ccp(1, 1)), std::sqrt(2.0));
    const CGPoint n = pointNormalize(ccp(3, 4));
    EXPECT_DOUBLE_EQ(n.x, 0.6);
    EXPECT_DOUBLE_EQ(n.y, 0.8);
    // The zero vector has no direction, so normalizing it yields NaN rather than zero.
    EXPECT_TRUE(std::isnan(pointNormalize(ccp(0, 0)).x));
}

TEST(PointMath, LerpAndClamp) {
    const CGPoint a = ccp(1, 2), b = ccp(5, -2);
    EXPECT_TRUE(CGPointEqualToPoint(pointLerp(a, b, 0), a));
    EXPECT_TRUE(CGPointEqualToPoint(pointLerp(a, b, 1), b));
    EXPECT_TRUE(CGPointEqualToPoint(pointLerp(a, b, 0.25f), ccp(2, 1)));

    struct Case {
        float value, bound1, bound2, expected;
    };
    // Bounds may come either way round: -1 with bounds 10 and 0 gives 0, and equal bounds pin the
    // value.
    for (const Case& c : {Case{5, 10, 0, 5}, Case{-1, 10, 0, 0}, Case{11, 0, 10, 10}, Case{3, 3, 3, 3}})
        EXPECT_EQ(clampFloat(c.value, c.bound1, c.bound2), c.expected) << c.value;
    // Each axis is clamped on its own: x=-5 between 10 and 0 gives 0, and y=50 between 0 and 20
    // gives 20.
    EXPECT_TRUE(CGPointEqualToPoint(pointClamp(ccp(-5, 50), ccp(10, 0), ccp(0, 20)), ccp(0, 20)));
    // The clamp runs in single precision.
    EXPECT_EQ(pointClamp(ccp(0.1, 0), ccp(0, 0), ccp(1, 1)).x, static_cast<double>(0.1f));
}

TEST(PointMath, RotateAround) {
    // A float pi/2 is not exact, so the result is only near (0, 1).
    const CGPoint r = pointRotateAround(ccp(1, 0), ccp(0, 0), std::numbers::pi_v<float> / 2);
    EXPECT_NEAR(r.x, 0, 1e-7);
    EXPECT_NEAR(r.y, 1, 1e-7);
    const CGPoint s = pointRotateAround(ccp(3, 2), ccp(2, 2), std::numbers::pi_v<float>);
    EXPECT_NEAR(s.x, 1, 1e-6);
    EXPECT_NEAR(s.y, 2, 1e-6);
}

TEST(PointMath, LineIntersection) {
    float s = -7, t = -7;
    EXPECT_TRUE(pointLineIntersect(ccp(0, 0), ccp(2, 2), ccp(0, 2), ccp(2, 0), &s, &t));
    // The square's diagonals cross at (1, 1), halfway along each line.
    EXPECT_EQ(s, 0.5f);
    EXPECT_EQ(t, 0.5f);

    s = t = -7;
    EXPECT_FALSE(pointLineIntersect(ccp(1, 1), ccp(1, 1), ccp(0, 2), ccp(2, 0), &s, &t));
    EXPECT_FALSE(pointLineIntersect(ccp(0, 0), ccp(2, 2), ccp(3, 3), ccp(3, 3), &s, &t));
    EXPECT_EQ(s, -7) << "a degenerate line leaves S and T untouched";
    EXPECT_EQ(t, -7);

    EXPECT_FALSE(pointLineIntersect(ccp(0, 0), ccp(2, 0), ccp(0, 1), ccp(2, 1), &s, &t)) << "parallel";
    // For collinear lines only the true result is checked, not S or T.
    EXPECT_TRUE(pointLineIntersect(ccp(0, 0), ccp(2, 0), ccp(5, 0), ccp(7, 0), &s, &t)) << "on each other";
}

} // namespace
