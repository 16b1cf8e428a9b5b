// The interval actions that change one property of a node: end states and
// midpoints by table, copies and reverses, the drift rule, jumps, blinks and
// the clamping of colour and opacity.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <typeinfo>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/nodes/CCNodeRGBA.h"
#include "tests/engine/actions/ActionTestSupport.h"
#include "tests/engine/core/EngineFixture.h"

namespace {

using Node = CCNodeRGBA;

// Every table case starts from this state, and its mid and end values are worked out from it. The
// skews of 190 lie outside the reduced ranges, so the reduction shows in the results.
void prepare(Node* node) {
    node->setPosition(ccp(10, 20));
    node->setRotationX(10);
    node->setRotationY(10);
    node->setScale(1.5f);
    node->setSkewX(190);
    node->setSkewY(190);
    node->setColor(ccc3(100, 100, 100));
    node->setOpacity(255);
}

// One property action: how to build it, which value to read, and what that value should be at
// progress 0.5 and at 1.
struct PropertyCase {
    const char* name;
    std::function<RefPtr<CCActionInterval>()> make;
    std::function<double(const Node*)> read;
    double mid, end;
};

double x(const Node* n) {
    return n->position().x;
}
double y(const Node* n) {
    return n->position().y;
}

// The first point is the end, followed by the two controls, all relative for BezierBy. x runs 0,
// 0, 100, 100 and y runs 0, 100, 100, 0, which give 50 and 75 at half.
const ccBezierConfig kCurve = {ccp(100, 0), ccp(0, 100), ccp(100, 100)};

// These values are worked from prepare. MoveBy 100 from 10 gives 60, then 110. RotateTo on Y from
// 10 to -10 passes 0. SkewTo on X starts from 190 reduced modulo 180 to 10, giving 20 then 30,
// while Y stays 190 and moves -160 to 30, with a midpoint of 110. JumpBy of 40 with height 50
// peaks at 20 + 20 + 50 = 90, and JumpTo with two jumps is between landings at half, at 20 - 10 =
// 10. Fades and tints truncate, so 255 / 2 gives 127.
const PropertyCase kPropertyCases[] = {
    {"MoveBy", [] { return CCMoveBy::actionWithDuration(1, ccp(100, 50)); }, x, 60, 110},
    {"MoveTo", [] { return CCMoveTo::actionWithDuration(1, ccp(-90, 0)); }, x, -40, -90},
    {"RotateBy", [] { return CCRotateBy::actionWithDuration(1, 90); },
     [](const Node* n) { return double(n->rotationY()); }, 55, 100},
    {"RotateTo", [] { return CCRotateTo::actionWithDuration(1, 90, -10); },
     [](const Node* n) { return double(n->rotationY()); }, 0, -10},
    {"SkewTo x", [] { return CCSkewTo::actionWithDuration(1, 30, 30); },
     [](const Node* n) { return double(n->skewX()); }, 20, 30},
    {"SkewTo y", [] { return CCSkewTo::actionWithDuration(1, 30, 30); },
     [](const Node* n) { return double(n->skewY()); }, 110, 30},
    {"SkewBy", [] { return CCSkewBy::actionWithDuration(1, 20, 20); },
     [](const Node* n) { return double(n->skewX()); }, 20, 30},
    {"ScaleTo", [] { return CCScaleTo::actionWithDuration(1, 3.5f); },
     [](const Node* n) { return double(n->scaleX()); }, 2.5, 3.5},
    {"ScaleBy", [] { return CCScaleBy::actionWithDuration(1, 2, 3); },
     [](const Node* n) { return double(n->scaleY()); }, 3, 4.5},
    {"JumpBy", [] { return CCJumpBy::actionWithDuration(1, ccp(100, 40), 50, 1); }, y, 90, 60},
    {"JumpTo", [] { return CCJumpTo::actionWithDuration(1, ccp(0, 0), 50, 2); }, y, 10, 0},
    {"BezierBy x", [] { return CCBezierBy::actionWithDuration(1, kCurve); }, x, 60, 110},
    {"BezierBy y", [] { return CCBezierBy::actionWithDuration(1, kCurve); }, y, 95, 20},
    {"BezierTo",
     [] {
         return CCBezierTo::actionWithDuration(1, {ccp(110, 20), ccp(10, 120), ccp(110, 120)});
     },
     y, 95, 20},
    {"FadeIn", [] { return CCFadeIn::actionWithDuration(1); },
     [](const Node* n) { return double(n->opacity()); }, 127, 255},
    {"FadeOut", [] { return CCFadeOut::actionWithDuration(1); },
     [](const Node* n) { return double(n->opacity()); }, 127, 0},
    {"FadeTo", [] { return CCFadeTo::actionWithDuration(1, 55); },
     [](const Node* n) { return double(n->opacity()); }, 155, 55},
    {"TintTo", [] { return CCTintTo::actionWithDuration(1, 0, 200, 0); },
     [](const Node* n) { return double(n->color().r); }, 50, 0},
    {"TintBy", [] { return CCTintBy::actionWithDuration(1, -20, 0, 40); },
     [](const Node* n) { return double(n->color().b); }, 120, 140},
};

// CCNodeRGBA is used so the colour and opacity actions have something to change.
class Transforms : public EngineFixture {
protected:
    RefPtr<Node> node = actiontest::entered(Node::node());
};

// The original and a copy taken before it starts each run from a freshly prepared node and must
// match the table. A copy taken after the original ran has no tag and no target.
TEST_F(Transforms, MidpointAndEndByTableAlsoForTheCopy) {
    for (const PropertyCase& c : kPropertyCases) {
        RefPtr<CCActionInterval> original = c.make();
        original->setTag(3);
        for (const RefPtr<CCAction>& action : {RefPtr<CCAction>(original), original->copy()}) {
            prepare(node.get());
            action->startWithTarget(node.get());
            action->update(0.5);
            EXPECT_NEAR(c.read(node.get()), c.mid, 1e-4) << c.name << " at 0.5";
            action->update(1);
            EXPECT_NEAR(c.read(node.get()), c.end, 1e-4) << c.name << " at 1";
        }
        const RefPtr<CCAction> copy = original->copy();
        EXPECT_EQ(actiontest::dynamicType(copy), actiontest::dynamicType(original)) << c.name;
        EXPECT_EQ(copy->tag(), -1) << c.name;
        EXPECT_EQ(copy->target(), nullptr) << c.name;
    }
}

TEST_F(Transforms, ReversesUndo) {
    const std::function<RefPtr<CCActionInterval>()> reversible[] = {
        [] { return CCMoveBy::actionWithDuration(1, ccp(30, -70)); },
        [] { return CCRotateBy::actionWithDuration(1, 45, -80); },
        [] { return CCSkewBy::actionWithDuration(1, 15, -25); },
        [] { return CCJumpBy::actionWithDuration(1, ccp(-40, 10), 30, 3); },
        [] { return CCBezierBy::actionWithDuration(1, kCurve); },
        [] { return CCScaleBy::actionWithDuration(1, 2, 0.5f); },
        [] { return CCTintBy::actionWithDuration(1, -20, 30, 100); },
        [] { return CCBlink::actionWithDuration(1, 3); },
    };
    // Running forward to its end and then the reverse to its end must leave every read property
    // where prepare put it, except skew X, which is set to 10 first.
    for (const auto& make : reversible) {
        prepare(node.get());
        node->setSkewX(10); // already reduced, as a skew action leaves it
        auto forward = make();
        auto back = forward->reverse();
        ASSERT_TRUE(back) << actiontest::dynamicType(forward).name();
        forward->startWithTarget(node.get());
        forward->update(1);
        back->startWithTarget(node.get());
        back->update(1);
        EXPECT_NEAR(node->position().x, 10, 1e-9) << actiontest::dynamicType(forward).name();
        EXPECT_NEAR(node->position().y, 20, 1e-9) << actiontest::dynamicType(forward).name();
        EXPECT_NEAR(node->rotationX(), 10, 1e-4);
        EXPECT_NEAR(node->skewX(), 10, 1e-4) << "skews start from X reduced modulo 180";
        EXPECT_NEAR(node->skewY(), 190, 1e-4) << "and Y modulo 360";
        EXPECT_NEAR(node->scaleX(), 1.5, 1e-6);
        EXPECT_NEAR(node->scaleY(), 1.5, 1e-6);
        EXPECT_EQ(node->color().b, 100);
    }
    // Absolute actions have no reverse, and FadeIn and FadeOut reverse into each other.
    EXPECT_EQ(CCRotateTo::actionWithDuration(1, 5)->reverse(), nullptr);
    EXPECT_EQ(CCScaleTo::actionWithDuration(1, 5)->reverse(), nullptr);
    EXPECT_EQ(CCFadeTo::actionWithDuration(1, 5)->reverse(), nullptr);
    EXPECT_EQ(CCTintTo::actionWithDuration(1, 5, 5, 5)->reverse(), nullptr);
    EXPECT_EQ(CCSkewTo::actionWithDuration(1, 5, 5)->reverse(), nullptr);
    EXPECT_NE(dynamic_pointer_cast<CCFadeOut>(CCFadeIn::actionWithDuration(1)->reverse()), nullptr);
    EXPECT_NE(dynamic_pointer_cast<CCFadeIn>(CCFadeOut::actionWithDuration(1)->reverse()), nullptr);
    auto scale = dynamic_pointer_cast<CCScaleBy>(CCScaleBy::actionWithDuration(1, 2)->reverse());
    ASSERT_TRUE(scale);
    node->setScale(1.5f);
    scale->startWithTarget(node.get());
    scale->update(1);
    EXPECT_EQ(node->scaleX(), 0.75f) << "the reverse of scaling by 2 scales by 0.5";
}

// The start is reduced modulo 360 keeping its sign: 720 becomes 0, while 350 and -350 stay as they
// are. The difference to the goal is then brought into -180...180, with exactly 180 kept positive.
// So 350 to 10 goes +20 to 370, and -350 to 10 is a difference of 0. From -10, the goal 171 would
// be +181, so the turn goes -179 to -189, while 170 is exactly +180.
TEST_F(Transforms, RotateToTakesTheShorterWay) {
    struct Case {
        float from, to, mid, end;
    };
    for (const Case& c : {Case{350, 10, 360, 370}, Case{-350, 10, -350, -350}, Case{720, -90, -45, -90},
                          Case{-10, 171, -99.5, -189}, Case{-10, 170, 80, 170}}) {
        node->setRotation(c.from);
        auto rotate = CCRotateTo::actionWithDuration(1, c.to);
        rotate->startWithTarget(node.get());
        rotate->update(0.5);
        EXPECT_NEAR(node->rotationX(), c.mid, 1e-4) << c.from << " to " << c.to;
        rotate->update(1);
        EXPECT_NEAR(node->rotationX(), c.end, 1e-4) << c.from << " to " << c.to;
    }
}

// Concurrent moves add up. The MoveTo then starts from (100, 100), and halfway through, outside
// code adds 7 to x; the move keeps that offset and ends at the goal plus 7.
TEST_F(Transforms, MovesAddUpAndKeepOtherCodesDrift) {
    node->runAction(CCMoveBy::actionWithDuration(1, ccp(100, 0)).get());
    node->runAction(CCMoveBy::actionWithDuration(1, ccp(0, 100)).get());
    frames(6, 0.25);
    EXPECT_NEAR(node->position().x, 100, 1e-9);
    EXPECT_NEAR(node->position().y, 100, 1e-9);

    node->runAction(CCMoveTo::actionWithDuration(1, ccp(0, 0)).get());
    frames(3, 0.25);
    node->setPosition(ccp(node->position().x + 7, node->position().y));
    frames(3, 0.25);
    EXPECT_NEAR(node->position().x, 7, 1e-9) << "the goal plus the drift";
    EXPECT_NEAR(node->position().y, 0, 1e-9);
}

TEST_F(Transforms, JumpsPeakBetweenLandings) {
    auto jump = CCJumpBy::actionWithDuration(1, ccp(100, 0), 50, 2);
    node->setPosition(CGPointZero);
    jump->startWithTarget(node.get());
    const struct { double t, x, y; } path[] = {{0.25, 25, 50}, {0.5, 50, 0}, {0.75, 75, 50}, {1, 100, 0}};
    for (const auto& p : path) {
        jump->update(p.t);
        EXPECT_NEAR(node->position().x, p.x, 1e-6) << p.t;
        EXPECT_NEAR(node->position().y, p.y, 1e-6) << p.t;
    }
}

// JumpTo's goal is absolute and is worked out again at each start, so runs starting from 20, 40
// and 60 all land at 100.
TEST_F(Transforms, JumpToMeasuresFromEachStart) {
    auto jump = CCJumpTo::actionWithDuration(1, ccp(100, 0), 10, 1);
    for (int run = 0; run < 3; ++run) {
        node->setPosition(ccp(20 * run + 20, 0));
        jump->startWithTarget(node.get());
        jump->update(1);
        EXPECT_NEAR(node->position().x, 100, 1e-9) << "run " << run;
    }
    node->setPosition(ccp(-50, 0));
    auto copy = jump->copy();
    copy->startWithTarget(node.get());
    copy->update(1);
    EXPECT_NEAR(node->position().x, 100, 1e-9) << "a copy of a started jump keeps the goal";
}

// Five blinks in one second make each blink 0.2 s long, and the 20 samples, one per 0.05 s, cover
// that second. The final frame passes the end, and visibility returns to its value from before the
// action, for both true and false.
TEST_F(Transforms, BlinkTogglesAndRestoresVisibility) {
    for (bool visible : {true, false}) {
        node->setVisible(visible);
        node->runAction(CCBlink::actionWithDuration(1, 5).get());
        frames(1, 0.05);
        std::string seen;
        // Sampled a quarter into each half blink, clear of the switching times.
        for (int i = 0; i < 20; ++i) {
            frames(1, i == 0 ? 0.025 : 0.05);
            seen += node->visible() ? '+' : '-';
        }
        // Hidden for the first half of each 0.2 s blink, shown for the second.
        EXPECT_EQ(seen, "--++--++--++--++--++") << "from " << visible;
        frames(1, 0.05);
        EXPECT_EQ(node->visible(), visible) << "restored when done";
        EXPECT_EQ(actionManager->numberOfRunningActionsInTarget(node.get()), 0u);
    }
}

// The fade-in ignores the node's earlier opacity of 200. The first frame sets 0, the second is
// halfway through 0.5 s, giving 255 / 2 truncated to 127, and the third reaches 255 and removes
// the action.
TEST_F(Transforms, FadeInStepsFromZero) {
    node->setOpacity(200);
    node->runAction(CCFadeIn::actionWithDuration(0.5).get());
    frames(1, 0.25);
    EXPECT_EQ(node->opacity(), 0);
    frames(1, 0.25);
    EXPECT_EQ(node->opacity(), 127);
    frames(1, 0.25);
    EXPECT_EQ(node->opacity(), 255);
    EXPECT_EQ(actionManager->numberOfRunningActionsInTarget(node.get()), 0u);
}

// clampToByte truncates toward zero inside the range (0.9 gives 0, 254.99 gives 254), clamps
// values outside it, and sends NaN to 0.
TEST_F(Transforms, ColourAndOpacityClampToAByte) {
    const struct {
        double value;
        GLubyte byte;
    } bytes[] = {{-1, 0},
                 {-0.5, 0},
                 {0.9, 0},
                 {127.9, 127},
                 {254.99, 254},
                 {255, 255},
                 {300, 255},
                 {std::numeric_limits<double>::infinity(), 255},
                 {-std::numeric_limits<double>::infinity(), 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& b : bytes)
        EXPECT_EQ(engine::clampToByte(b.value), b.byte) << b.value;

    // Eases that overshoot hand progress outside 0...1 to the fades and tints.
    node->setOpacity(100);
    // BackIn at 0.42 hands about -0.1 to the fade, which is below 0, so opacity clamps to 0.
    auto fade = CCEaseBackIn::actionWithAction(CCFadeIn::actionWithDuration(1).get());
    fade->startWithTarget(node.get());
    fade->update(0.42);
    EXPECT_EQ(node->opacity(), 0);
    // BackOut at 0.5 hands about 1.0877 to the tint. Red goes 0 + 250 * 1.0877, about 272, and
    // clamps to 255; green goes 250 - 272, below 0, and clamps to 0; blue does not change.
    auto tint = CCEaseBackOut::actionWithAction(CCTintTo::actionWithDuration(1, 250, 0, 128).get());
    node->setColor(ccc3(0, 250, 128));
    tint->startWithTarget(node.get());
    tint->update(0.5);
    EXPECT_EQ(node->color().r, 255);
    EXPECT_EQ(node->color().g, 0);
    EXPECT_EQ(node->color().b, 128);

    // Starting from (255, 0, 128), adding 300 and -300 saturates at 255 and 0.
    auto big = CCTintBy::actionWithDuration(1, 300, -300, 0);
    big->startWithTarget(node.get());
    big->update(1);
    EXPECT_EQ(node->color().r, 255);
    EXPECT_EQ(node->color().g, 0);

    // A NaN progress must leave opacity at 0, matching clampToByte's NaN case.
    auto fadeNaN = CCFadeOut::actionWithDuration(1);
    fadeNaN->startWithTarget(node.get());
    fadeNaN->update(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(node->opacity(), 0);
}

TEST_F(Transforms, ColourActionsLeavePlainNodesAlone) {
    // A node without colour takes no colour, and none reaches its coloured
    // child through it; the actions still run to their end.
    auto plain = CCNode::node();
    auto child = Node::node();
    plain->addChild(child.get());
    for (const RefPtr<CCActionInterval>& action :
         {RefPtr<CCActionInterval>(CCFadeIn::actionWithDuration(1)),
          RefPtr<CCActionInterval>(CCFadeTo::actionWithDuration(1, 3)),
          RefPtr<CCActionInterval>(CCTintTo::actionWithDuration(1, 1, 2, 3)),
          RefPtr<CCActionInterval>(CCTintBy::actionWithDuration(1, 1, 2, 3))}) {
        // step(0) starts the action, and then two half-second steps reach its one-second end.
        // Throughout, the child's colour and opacity keep their starting 255.
        action->startWithTarget(plain.get());
        action->step(0);
        action->step(0.5);
        action->step(0.5);
        EXPECT_TRUE(action->isDone());
        EXPECT_EQ(child->opacity(), 255);
        EXPECT_EQ(child->color().r, 255);
        EXPECT_EQ(child->color().g, 255);
        EXPECT_EQ(child->color().b, 255);
    }
}

} // namespace
