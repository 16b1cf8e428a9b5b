// The motion streak's sampling, fading, capacity and colours as tables of
// its arrays, and its ribbon as pixels on the headless framebuffer.

#include <gtest/gtest.h>

#include "engine/gl/ccDrawCallCount.h"
#include "engine/nodes/CCMotionStreak.h"
#include "tests/engine/nodes/SpriteTestSupport.h"

namespace {

using texturetest::near;
using texturetest::Rgba;

class MotionStreakTest : public spritetest::SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        texture = rawTexture(8, 8);
    }
    RefPtr<CCMotionStreak> streak(float fade, float minSeg, float stroke, ccColor3B color = ccWHITE) {
        return CCMotionStreak::streakWithFade(fade, minSeg, stroke, color, texture.get());
    }
    // Sampling happens in update, not in setPosition, so a test must call both for a position to
    // count.
    static void moveTo(CCMotionStreak* s, CGPoint p, double dt = 0) {
        s->setPosition(p);
        s->update(dt);
    }

    RefPtr<CCTexture2D> texture;
};

// Expected capacity is fade × 60 truncated, plus 2, floored at 2: 1 → 62, 0.5 → 32, 0.01 → 2, −1 →
// 2. minSeg is kept squared (3 → 9), and a negative minSeg yields 4.
TEST_F(MotionStreakTest, Construction) {
    struct Case {
        float fade, minSeg, stroke;
        std::uint64_t maxPoints;
        float minSegSquared;
    } cases[] = {
        {1, 3, 10, 62, 9},
        {0.5f, -1, 10, 32, 4},
        {0.01f, 0, 1, 2, 0},
        {-1, 1, 1, 2, 1}, // no negative capacity
    };
    for (const Case& c : cases) {
        auto s = streak(c.fade, c.minSeg, c.stroke);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->maxPoints(), c.maxPoints) << c.fade;
        EXPECT_FLOAT_EQ(s->minSeg(), c.minSegSquared);
        EXPECT_EQ(s->stroke(), c.stroke);
    }
    auto s = streak(1, 1, 4);
    EXPECT_TRUE(s->ignoreAnchorPointForPosition());
    EXPECT_EQ(s->blendFunc().src, static_cast<std::uint32_t>(GL_SRC_ALPHA));
    EXPECT_TRUE(s->isFastMode());
    s->setPosition(ccp(30, 40));
    // setPosition stores the followed point in positionR and leaves the node's own position at
    // zero.
    EXPECT_EQ(s->position().x, 0) << "the node stays; only the followed point moves";
    EXPECT_EQ(s->positionR().y, 40);
    s->setOpacity(200);
    // Setting the opacity has no effect; it stays 0.
    EXPECT_EQ(s->opacity(), 0);
}

// A minimum distance of 2 is stored as 4, and the distance checks compare squared lengths.
TEST_F(MotionStreakTest, SamplesOnlyFarEnoughPositions) {
    auto s = streak(1, 2, 4, ccc3(10, 20, 30)); // minimum distance 2
    s->update(0.1);
    EXPECT_EQ(s->nuPoints(), 0u) << "nothing before a position is given";
    struct Step {
        CGPoint to;
        std::uint64_t points;
    } steps[] = {
        {{0, 0}, 1},    {{0, 0}, 1}, // on top of the last sample
        {{1, 0}, 1},    {{3, 0}, 2}, // closer than 2, then exactly 3
        {{3, 2}, 3},                 // exactly 2 from the last
        {{3, -0.5}, 3},              // far from the last, too near the one before
        {{10, 10}, 4},
    };
    for (const Step& step : steps) {
        moveTo(s.get(), step.to);
        EXPECT_EQ(s->nuPoints(), step.points) << step.to.x << ", " << step.to.y;
    }
    for (std::uint64_t i = 0; i < 8; ++i) {
        // Four samples make eight vertices, two per sample. With dt 0 nothing has faded, so every
        // vertex keeps the given colour at alpha 255.
        const ccColor4B c = s->colorPointer()[i];
        EXPECT_TRUE(c.r == 10 && c.g == 20 && c.b == 30 && c.a == 255) << i;
        EXPECT_FLOAT_EQ(s->texCoords()[i].u, static_cast<float>(i % 2));
        // u alternates 0, 1 across each vertex pair, and v steps by 0.25 from one sample's pair to
        // the next.
        EXPECT_FLOAT_EQ(s->texCoords()[i].v, 0.25f * static_cast<float>(i / 2));
    }
}

TEST_F(MotionStreakTest, SamplesFadeAndLeaveInOrder) {
    auto s = streak(1, 0, 4);
    for (int i = 0; i < 4; ++i)
        moveTo(s.get(), ccp(10 * i, 0), 0.25);
    // Lives 0.25, 0.5, 0.75 and the new 1; the first sample was made at 1
    // and has faded three times.
    ASSERT_EQ(s->nuPoints(), 4u);
    EXPECT_FLOAT_EQ(s->pointState()[0], 0.25f);
    EXPECT_EQ(s->colorPointer()[0].a, 63); // 0.25 × 255 truncated
    // Vertex 5 belongs to sample 2, whose life is 0.75: 0.75 × 255 = 191.25, truncated to 191.
    EXPECT_EQ(s->colorPointer()[5].a, 191);
    const ccVertex2F secondEdge = s->vertices()[2];

    // A fifth 0.25 s step brings the oldest sample's life to 0. It is dropped and the rest shift
    // down, so the old second sample, at x = 10, becomes index 0.
    moveTo(s.get(), ccp(40, 0), 0.25);
    ASSERT_EQ(s->nuPoints(), 4u) << "one spent, one new";
    EXPECT_EQ(s->pointVertexes()[0].x, 10);
    EXPECT_EQ(s->vertices()[0].x, secondEdge.x);
    EXPECT_EQ(s->vertices()[0].y, secondEdge.y);
    EXPECT_FLOAT_EQ(s->pointState()[0], 0.25f);

    s->reset();
    EXPECT_EQ(s->nuPoints(), 0u);
}

TEST_F(MotionStreakTest, KeepsAtMostItsCapacity) {
    // 0.05 × 60 = 3, plus 2, gives a capacity of 5.
    auto s = streak(0.05f, 0, 2); // 3 + 2 samples
    moveTo(s.get(), ccp(0, 0));
    moveTo(s.get(), ccp(0, 0));
    EXPECT_EQ(s->nuPoints(), 1u) << "even without a minimum, a sample on the last has no direction";
    for (int i = 0; i < 20; ++i)
        moveTo(s.get(), ccp(5 * i, 0));
    EXPECT_EQ(s->nuPoints(), 5u);
    // The accepted samples are x = 0, 5, 10, 15, 20. After that the streak is full and nothing
    // fades with dt 0, so x = 25 onward is refused.
    EXPECT_EQ(s->pointVertexes()[4].x, 20) << "later positions are refused while full";
}

TEST_F(MotionStreakTest, TintRecoloursTheRibbon) {
    auto s = streak(1, 0, 2);
    moveTo(s.get(), ccp(0, 0));
    moveTo(s.get(), ccp(10, 0), 0.5);
    // After 0.5 s the first sample's life is 0.5, giving alpha 127.5 → 127. The tint rewrites only
    // r, g and b.
    s->tintWithColor(ccc3(1, 2, 3));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s->colorPointer()[i].b, 3);
    EXPECT_EQ(s->colorPointer()[0].a, 127) << "alpha stays";
    EXPECT_EQ(s->color().g, 2);
}

TEST_F(MotionStreakTest, DrawsTheRibbon) {
    for (bool fast : {true, false}) {
        // Fast and normal modes must give the same picture. Each pass makes a new streak and
        // zeroes the draw counter.
        auto s = streak(1, 0, 8, ccc3(255, 0, 0));
        s->setFastMode(fast);
        CCDrawCallCount = 0;
        moveTo(s.get(), ccp(8, 32));
        glClear(GL_COLOR_BUFFER_BIT);
        s->visit();
        EXPECT_EQ(CCDrawCallCount, 0u) << "one sample draws nothing";
        for (int x = 16; x <= 56; x += 8)
            moveTo(s.get(), ccp(x, 32));
        glClear(GL_COLOR_BUFFER_BIT);
        s->visit();
        EXPECT_EQ(CCDrawCallCount, 1u);
        // The ribbon runs along y = 32 from x = 8 to x = 56 with a stroke of 8, so y = 33 and y =
        // 30 fall inside it, while y = 40 and x = 60 fall outside.
        EXPECT_TRUE(near(pixel(32, 33), {255, 0, 0, 255})) << fast;
        EXPECT_TRUE(near(pixel(32, 30), {255, 0, 0, 255})) << fast;
        EXPECT_TRUE(near(pixel(32, 40), {0, 0, 0, 0})) << fast;
        EXPECT_TRUE(near(pixel(60, 32), {0, 0, 0, 0})) << fast;
    }
}

} // namespace
