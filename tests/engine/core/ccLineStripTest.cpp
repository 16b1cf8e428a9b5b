// The line helpers behind the motion streak: the intersection parameter and
// the widening of a polyline into an untwisted strip.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/ccLineStrip.h"

namespace {

TEST(LineIntersectParam, Cases) {
    struct Case {
        ccVertex2F a, b, c, d;
        bool meets;
        float t;
    } cases[] = {
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, true, 0.5f},   // crossing in the middle
        {{0, 0}, {10, 0}, {20, -1}, {20, 1}, true, 2.0f}, // beyond B
        {{2, 2}, {2, 6}, {0, 3}, {4, 3}, true, 0.25f},    // a vertical AB
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false, 0},     // parallel
        {{0, 0}, {0, 0}, {0, 1}, {10, 1}, false, 0},      // AB a point
        {{0, 0}, {10, 0}, {3, 3}, {3, 3}, false, 0},      // CD a point
    };
    for (const Case& c : cases) {
        float t = -99;
        EXPECT_EQ(lineIntersectParam(c.a, c.b, c.c, c.d, &t), c.meets);
        if (c.meets) {
            EXPECT_FLOAT_EQ(t, c.t);
        }
    }
}

TEST(WidenLineStrip, StraightLineHasOneSidePerParity) {
    const CGPoint points[] = {{0, 10}, {10, 10}, {20, 10}};
    std::vector<ccVertex2F> v(6);
    widenLineStrip(points, 4, v.data(), 0, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(v[2 * i].x, 10.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(v[2 * i].y, 8);
        EXPECT_FLOAT_EQ(v[2 * i + 1].x, 10.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(v[2 * i + 1].y, 12);
    }
    // Too few samples: nothing written.
    std::vector<ccVertex2F> untouched(2, ccVertex2F{7, 7});
    widenLineStrip(points, 4, untouched.data(), 0, 1);
    EXPECT_EQ(untouched[0].x, 7);
}

// Every quad of the strip has crossing diagonals, whatever the turns, and in
// steps (as the streak widens one new sample at a time) or whole.
TEST(WidenLineStrip, StripsNeverTwist) {
    const std::vector<std::vector<CGPoint>> paths = {
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}},              // right angles
        {{0, 0}, {10, 0}, {0, 1}, {10, 2}},                // hairpins (below 70°)
        {{0, 0}, {10, 0}, {20, 0.5}, {30, 0}, {40, -0.5}}, // nearly straight (over 170°)
        {{5, 5}, {9, 1}, {15, 8}, {2, 14}, {3, 3}},        // a scribble
    };
    for (const auto& path : paths) {
        const std::uint64_t n = path.size();
        std::vector<ccVertex2F> whole(2 * n), stepped(2 * n);
        widenLineStrip(path.data(), 2, whole.data(), 0, n);
        widenLineStrip(path.data(), 2, stepped.data(), 0, 2);
        for (std::uint64_t i = 2; i < n; ++i)
            widenLineStrip(path.data(), 2, stepped.data(), i, 1);
        for (const auto* v : {&whole, &stepped})
            for (std::uint64_t i = 0; i + 1 < n; ++i) {
                float t = -1;
                const auto& s = *v;
                EXPECT_TRUE(lineIntersectParam(s[2 * i], s[2 * i + 3], s[2 * i + 1], s[2 * i + 2], &t));
                EXPECT_GE(t, 0) << "quad " << i;
                EXPECT_LE(t, 1) << "quad " << i;
            }
        for (const ccVertex2F& p : whole)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

} // namespace
