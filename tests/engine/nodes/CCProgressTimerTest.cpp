// The progress timer's geometry as tables of alpha points (radial sweeps
// both ways, bars inside and outside), its rebuild rules, its pixels on the
// headless framebuffer, and the two progress actions.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/actions/CCActionProgressTimer.h"
#include "engine/gl/ccDrawCallCount.h"
#include "engine/nodes/CCProgressTimer.h"
#include "tests/engine/nodes/SpriteTestSupport.h"

namespace {

using texturetest::near;
using texturetest::Rgba;

// Dividing vertex coordinates by this turns them into alpha points of the 32×32 sprite, so a
// vertex at x = 16 reads as 0.5.
constexpr double kSide = 32; // the sprite's size in points

// Each test starts from a fresh timer wrapping a sprite of a 32×32 raw texture, built after
// SpriteGLTest has set up its GL state.
class ProgressTimerTest : public spritetest::SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        texture = rawTexture(32, 32);
        timer = CCProgressTimer::progressWithSprite(CCSprite::spriteWithTexture(texture.get()).get());
    }

    // The timer's vertex positions as alpha points of the sprite.
    std::vector<CGPoint> alphaPoints() const {
        // Points keep the timer's vertex order, so expected tables must list a fan or strip in the
        // order the timer emits it.
        std::vector<CGPoint> points;
        for (int i = 0; i < timer->vertexDataCount(); ++i) {
            const ccVertex2F v = timer->vertexData()[i].vertices;
            points.push_back(ccp(v.x / kSide, v.y / kSide));
        }
        return points;
    }
    static std::string text(const std::vector<CGPoint>& points) {
        std::string s;
        for (CGPoint p : points)
            s += "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ") ";
        return s;
    }
    // The size is asserted first so that the index loop below never reads past either vector; 1e-5
    // absorbs float rounding in the division by kSide.
    void expectPoints(const std::vector<CGPoint>& expected) const {
        const std::vector<CGPoint> actual = alphaPoints();
        ASSERT_EQ(actual.size(), expected.size()) << text(actual);
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_NEAR(actual[i].x, expected[i].x, 1e-5) << i << ": " << text(actual);
            EXPECT_NEAR(actual[i].y, expected[i].y, 1e-5) << i << ": " << text(actual);
        }
    }

    RefPtr<CCTexture2D> texture;
    RefPtr<CCProgressTimer> timer;
};

// A timer has no vertices until a percentage is built; the defaults are a centred midpoint and a
// bar change rate whose y is 1.
TEST_F(ProgressTimerTest, NewTimerHasNoGeometry) {
    EXPECT_EQ(timer->vertexDataCount(), 0);
    EXPECT_EQ(timer->vertexData(), nullptr);
    EXPECT_EQ(timer->contentSize().width, kSide);
    EXPECT_EQ(timer->percentage(), 0);
    EXPECT_EQ(timer->midpoint().x, 0.5);
    EXPECT_EQ(timer->barChangeRate().y, 1);
}

// Each fan starts at the midpoint, then the top point straight above it, then every corner
// crossed, then the point at the swept angle. At 25% the quarter turn passes (1, 1) and stops at
// (1, 0.5); reversed it runs through (0, 1) to (0, 0.5). At 0% the last two points coincide.
TEST_F(ProgressTimerTest, RadialFans) {
    struct Case {
        float percent;
        bool reverse;
        CGPoint midpoint;
        std::vector<CGPoint> fan;
    } cases[] = {
        {0, false, ccp(0.5, 0.5), {ccp(0.5, 0.5), ccp(0.5, 1), ccp(0.5, 1)}},
        {25, false, ccp(0.5, 0.5), {ccp(0.5, 0.5), ccp(0.5, 1), ccp(1, 1), ccp(1, 0.5)}},
        {50, false, ccp(0.5, 0.5), {ccp(0.5, 0.5), ccp(0.5, 1), ccp(1, 1), ccp(1, 0), ccp(0.5, 0)}},
        {25, true, ccp(0.5, 0.5), {ccp(0.5, 0.5), ccp(0.5, 1), ccp(0, 1), ccp(0, 0.5)}},
        {100,
         false,
         ccp(0.5, 0.5),
         {ccp(0.5, 0.5), ccp(0.5, 1), ccp(1, 1), ccp(1, 0), ccp(0, 0), ccp(0, 1), ccp(0.5, 1)}},
        // Off-centre: an eighth of a turn from (0.25, 0.5) meets the top edge.
        {12.5, false, ccp(0.25, 0.5), {ccp(0.25, 0.5), ccp(0.25, 1), ccp(0.75, 1)}},
    };
    // For 12.5%, the 45° ray from (0.25, 0.5) rises 0.5 to reach y = 1 and so also moves 0.5 in x,
    // to 0.75.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.percent) + (c.reverse ? " reversed" : ""));
        timer = CCProgressTimer::progressWithSprite(CCSprite::spriteWithTexture(texture.get()).get());
        timer->setReverseDirection(c.reverse);
        timer->setMidpoint(c.midpoint);
        // Only a change of percentage builds geometry, so a different value is set first; 0 gets 1
        // as its decoy and every other case gets 0.
        timer->setPercentage(c.percent == 0 ? 1 : 0); // a change, so the next one builds
        timer->setPercentage(c.percent);
        expectPoints(c.fan);
    }
}

// A change rate of (1, 0) moves only x, and midpoint x = 0 anchors the bar at the left edge, so
// 40% spans x 0…0.4. The vertices come as top/bottom pairs at each x.
TEST_F(ProgressTimerTest, Bars) {
    timer->setType(kCCProgressTimerTypeBar);
    timer->setBarChangeRate(ccp(1, 0));
    timer->setMidpoint(ccp(0, 0.5));
    timer->setPercentage(40);
    // Slid back inside: x from 0 to 0.4, the full height.
    expectPoints({ccp(0, 1), ccp(0, 0), ccp(0.4, 1), ccp(0.4, 0)});

    // Changing direction drops the built vertices at once.
    timer->setReverseDirection(true);
    EXPECT_EQ(timer->vertexDataCount(), 0);
    // Reversed around the centre, 50% hides the middle half (0.25…0.75) and keeps two pieces,
    // 0…0.25 and 0.75…1, which gives eight points.
    timer->setMidpoint(ccp(0.5, 0.5));
    timer->setPercentage(50);
    expectPoints(
        {ccp(0, 1), ccp(0, 0), ccp(0.25, 1), ccp(0.25, 0), ccp(0.75, 1), ccp(0.75, 0), ccp(1, 1), ccp(1, 0)});
}

TEST_F(ProgressTimerTest, RebuildRules) {
    // 150 is clamped to 100, and the full radial fan has 7 points.
    timer->setPercentage(150);
    EXPECT_EQ(timer->percentage(), 100);
    EXPECT_EQ(timer->vertexDataCount(), 7);

    // Dropped geometry stays dropped until a real change of percentage.
    timer->setReverseDirection(true);
    EXPECT_EQ(timer->vertexDataCount(), 0);
    // 100 equals the clamped value already held, so this is no change and nothing is rebuilt.
    timer->setPercentage(100);
    EXPECT_EQ(timer->vertexDataCount(), 0);
    // −5 clamps to 0. That is a real change from 100, so the degenerate 3-point fan is built.
    timer->setPercentage(-5);
    EXPECT_EQ(timer->percentage(), 0);
    EXPECT_EQ(timer->vertexDataCount(), 3);

    // A new sprite drops it too, and sizes the timer.
    auto wide = CCSprite::spriteWithTexture(rawTexture(64, 16).get());
    // Content size follows the new sprite's 64-wide texture.
    timer->setSprite(wide.get());
    EXPECT_EQ(timer->vertexDataCount(), 0);
    EXPECT_EQ(timer->contentSize().width, 64);
}

// A fan of the same size after the midpoint moved starts from the new midpoint.
TEST_F(ProgressTimerTest, MovedMidpointRebuildsTheWholeFan) {
    // 25% and 30% around (0.25, 0.5) both give four points: the midpoint, the top, (1, 1) and the
    // hit on the right edge. Comparing counts cannot tell a partial update from a full rebuild, so
    // the first two points are checked for the new x.
    timer->setPercentage(25);
    ASSERT_EQ(timer->vertexDataCount(), 4);
    timer->setMidpoint(ccp(0.25, 0.5));
    timer->setPercentage(30);
    ASSERT_EQ(timer->vertexDataCount(), 4);
    EXPECT_NEAR(alphaPoints()[0].x, 0.25, 1e-6);
    EXPECT_NEAR(alphaPoints()[1].x, 0.25, 1e-6);
}

TEST_F(ProgressTimerTest, DrawsThePartShown) {
    // With the 32-point sprite centred on (32, 32), a quarter sweep fills only 32…48 in both axes.
    timer->setPosition(ccp(32, 32)); // covers 16…48
    const auto render = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        // The counter is reset so that render returns the draws of this visit alone.
        CCDrawCallCount = 0;
        timer->visit();
        return CCDrawCallCount;
    };
    constexpr Rgba kWhite{255, 255, 255, 255}, kNone{0, 0, 0, 0};

    timer->setPercentage(25);
    EXPECT_EQ(render(), 1u);
    // (40, 40) lies in the swept top-right quarter, while (24, 40) and (40, 24) lie in the unswept
    // quarters beside it.
    EXPECT_TRUE(near(pixel(40, 40), kWhite));
    EXPECT_TRUE(near(pixel(24, 40), kNone));
    EXPECT_TRUE(near(pixel(40, 24), kNone));

    timer->setType(kCCProgressTimerTypeBar);
    timer->setReverseDirection(true);
    timer->setPercentage(50); // outside the middle half
    // The two pieces outside the hidden middle take one draw each; x 18 and 46 fall in them and x
    // 32 in the gap.
    EXPECT_EQ(render(), 2u);
    EXPECT_TRUE(near(pixel(18, 32), kWhite));
    EXPECT_TRUE(near(pixel(32, 32), kNone));
    EXPECT_TRUE(near(pixel(46, 32), kWhite));

    // An unknown type builds nothing, so no draw is issued.
    timer->setType(7); // no such kind: nothing
    EXPECT_EQ(render(), 0u);
}

TEST_F(ProgressTimerTest, ColourComesFromTheSprite) {
    timer->setPercentage(50);
    // The colour is stored on the wrapped sprite, read back through the timer, and copied into the
    // built vertices.
    timer->setColor(ccc3(10, 20, 30));
    EXPECT_EQ(timer->sprite()->color().g, 20);
    EXPECT_EQ(timer->color().b, 30);
    EXPECT_EQ(timer->vertexData()[0].colors.r, 10);
    timer->setOpacity(128);
    EXPECT_EQ(timer->opacity(), 128);
    // The 50% fan has five vertices, so index 2 exists and carries the new opacity as its alpha.
    EXPECT_EQ(timer->vertexData()[2].colors.a, 128);
}

TEST_F(ProgressTimerTest, ProgressActions) {
    timer->setPercentage(100);
    auto to = CCProgressTo::actionWithDuration(2, 100);
    // Going to 100 from 100 restarts from 0, so halfway gives 0 + 100 × 0.5 = 50.
    to->startWithTarget(timer.get()); // a full timer runs again from empty
    to->update(0.5);
    EXPECT_FLOAT_EQ(timer->percentage(), 50);
    // Only CCProgressFromTo is reversible here; CCProgressTo returns null.
    EXPECT_EQ(to->reverse(), nullptr);
    auto toCopy = RefPtr<CCProgressTo>::retain(static_cast<CCProgressTo*>(to->copy().get()));
    EXPECT_EQ(toCopy->duration(), 2);

    timer->setPercentage(30);
    to->startWithTarget(timer.get());
    to->update(0.5);
    // From 30 the halfway point is 30 + (100 − 30) × 0.5 = 65.
    EXPECT_FLOAT_EQ(timer->percentage(), 65);

    auto fromTo = CCProgressFromTo::actionWithDuration(1, 20, 80);
    // The reverse swaps the ends, and the copy keeps them.
    auto back = RefPtr<CCProgressFromTo>::retain(static_cast<CCProgressFromTo*>(fromTo->reverse().get()));
    EXPECT_EQ(back->from(), 80);
    EXPECT_EQ(back->to(), 20);
    auto copy = RefPtr<CCProgressFromTo>::retain(static_cast<CCProgressFromTo*>(fromTo->copy().get()));
    EXPECT_EQ(copy->from(), 20);
    EXPECT_EQ(copy->to(), 80);
    copy->startWithTarget(timer.get());
    copy->update(0.25);
    // A quarter of the way from 20 to 80 is 20 + 60 × 0.25 = 35.
    EXPECT_FLOAT_EQ(timer->percentage(), 35);
}

} // namespace
