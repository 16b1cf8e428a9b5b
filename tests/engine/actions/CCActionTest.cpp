/*
 * Tests the base action types: interval progress, including a zero duration, the base CCAction's
 * target and tag handling, CCRepeatForever and CCSpeed wrapping an inner action, CCFollow placing
 * its target relative to a followed node with and without a world rectangle, and what copy and
 * reverse keep. Probe records the last progress handed to update and counts its stops. The steps
 * helper calls step directly, without the manager, so the times are exact.
 */
#include "engine/actions/CCAction.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "engine/actions/CCActionInterval.h"
#include "engine/nodes/CCNode.h"
#include "tests/engine/core/EngineFixture.h"

namespace {

// An interval action that keeps its last progress and counts its stops.
class Probe : public CCActionInterval {
public:
    // With reversible false, reverse returns null, which lets a test check that a repeat of it
    // cannot reverse either.
    static RefPtr<Probe> make(double duration, bool reversible = true) {
        auto p = makeInit<Probe>(&Probe::initWithDuration, duration);
        p->reversible = reversible;
        return p;
    }
    void update(double t) override {
        last = t;
        ++updates;
    }
    void stop() override {
        ++stops;
        CCActionInterval::stop();
    }
    // The copy keeps the duration and the reversible flag.
    RefPtr<CCAction> copy() const override { return make(duration(), reversible); }
    RefPtr<CCFiniteTimeAction> reverse() const override {
        return reversible ? make(duration()) : RefPtr<CCFiniteTimeAction>();
    }
    double last = -1;
    int updates = 0, stops = 0;
    bool reversible = true;
};

class ActionTest : public EngineFixture {
protected:
    // Steps the action as the manager would, once per frame.
    static void steps(CCAction* action, int n, double dt) {
        // The first step after a start only starts the clock, so n steps of dt advance (n - 1) *
        // dt: for example 3 steps of 0.5 give 1.0.
        for (int i = 0; i < n; ++i)
            action->step(dt);
    }
    RefPtr<CCNode> node = CCNode::node();
};

TEST_F(ActionTest, IntervalProgress) {
    auto zero = Probe::make(0);
    // A zero duration is raised to FLT_EPSILON, so progress never divides by zero.
    EXPECT_EQ(zero->duration(), static_cast<double>(FLT_EPSILON));
    zero->startWithTarget(node.get());
    zero->step(1);
    EXPECT_EQ(zero->last, 0) << "the first tick only starts the clock";
    EXPECT_FALSE(zero->isDone());
    // Elapsed now equals the duration: progress 1 and done.
    zero->step(FLT_EPSILON);
    EXPECT_EQ(zero->last, 1);
    EXPECT_TRUE(zero->isDone());

    auto plain = CCActionInterval::actionWithDuration(2);
    plain->startWithTarget(node.get());
    steps(plain.get(), 3, 0.5);
    EXPECT_EQ(plain->elapsed(), 1.0);
    plain->startWithTarget(node.get());
    EXPECT_EQ(plain->elapsed(), 0) << "a restart resets the progress";
    EXPECT_EQ(makeInit<CCActionInterval>(&CCActionInterval::init), nullptr) << "no duration, no action";
}

TEST_F(ActionTest, BaseActionProtocol) {
    auto action = CCAction::action();
    // The default tag is -1.
    EXPECT_EQ(action->tag(), -1);
    action->startWithTarget(node.get());
    EXPECT_EQ(action->target(), node.get());
    // A base action is done as soon as it starts.
    EXPECT_TRUE(action->isDone());
    action->stop();
    EXPECT_EQ(action->target(), nullptr);
    EXPECT_EQ(action->originalTarget(), node.get()) << "survives stop";
    action->setTag(3);
    char expected[64];
    std::snprintf(expected, sizeof expected, "<CCAction = %p | Tag = 3>", static_cast<void*>(action.get()));
    EXPECT_EQ(action->description(), expected);
}

TEST_F(ActionTest, RepeatForeverCarriesTheOvershootIntoTheNextCycle) {
    auto inner = Probe::make(1.5);
    auto repeat = CCRepeatForever::actionWithAction(inner.get());
    repeat->startWithTarget(node.get());
    steps(repeat.get(), 4, 0.4); // 0, 0.4, 0.8, 1.2
    EXPECT_NEAR(inner->elapsed(), 1.2, 1e-12);
    // 1.2 + 0.4 is 1.6, which is 0.1 past 1.5, so the inner action restarts with 0.1 carried over,
    // at progress 0.1 / 1.5.
    repeat->step(0.4); // 1.6: done, restarted 0.1 s in
    EXPECT_NEAR(inner->elapsed(), 0.1, 1e-12);
    EXPECT_NEAR(inner->last, 0.1 / 1.5, 1e-12);
    EXPECT_FALSE(repeat->isDone());
    EXPECT_EQ(inner->stops, 0) << "the inner action is restarted without a stop";

    repeat->step(10); // a whole cycle and more: the new cycle ends
    // A jump far past the end is not spread over several cycles: the progress stops at exactly 1.
    EXPECT_EQ(inner->last, 1);
    repeat->stop();
    EXPECT_EQ(inner->stops, 0) << "a stopped repeat leaves its inner action alone";
}

TEST_F(ActionTest, SpeedScalesTheInnerTime) {
    auto frozenInner = Probe::make(1);
    // At speed 0 the inner time never moves, so the progress stays 0 and the action never
    // finishes.
    auto frozen = CCSpeed::actionWithAction(frozenInner.get(), 0);
    frozen->startWithTarget(node.get());
    steps(frozen.get(), 10, 0.5);
    EXPECT_EQ(frozenInner->last, 0);
    EXPECT_FALSE(frozen->isDone());

    auto inner = Probe::make(1);
    auto fast = CCSpeed::actionWithAction(inner.get(), 2);
    fast->startWithTarget(node.get());
    // The first tick only starts the clock; each later 0.25 s is 0.5 s of inner time, so two more
    // ticks reach 1 s.
    fast->step(0.25); // first tick
    steps(fast.get(), 1, 0.25);
    EXPECT_FALSE(fast->isDone());
    steps(fast.get(), 1, 0.25);
    EXPECT_TRUE(fast->isDone()) << "1 s of inner time after 0.5 s of frames";
    fast->setSpeed(0.5);
    EXPECT_EQ(fast->speed(), 0.5);
    fast->stop();
    EXPECT_EQ(inner->stops, 1) << "unlike the repeat, the speed stops its inner action";
}

TEST_F(ActionTest, FollowWithoutBoundsCentresTheFollowedNode) {
    auto followed = CCNode::node();
    followed->setPosition(ccp(100, 40));
    auto follow = CCFollow::actionWithTarget(followed.get());
    follow->startWithTarget(node.get());
    // With no world, position = half window − followed position: (240 − 100, 160 − 40) = (140,
    // 120).
    follow->step(0);
    EXPECT_TRUE(CGPointEqualToPoint(node->position(), ccp(140, 120)));
}

TEST_F(ActionTest, FollowInsideAWorld) {
    auto followed = CCNode::node();
    followed->setPosition(ccp(1000, -500));

    auto exact = CCFollow::actionWithTarget(followed.get(), CGRectMake(0, 0, 480, 320));
    node->setPosition(ccp(7, 7));
    exact->startWithTarget(node.get());
    exact->step(0);
    EXPECT_TRUE(CGPointEqualToPoint(node->position(), ccp(7, 7))) << "a world of the window's size: no move";

    // 200 wide (narrower than 480), 1000 high: x is centred at the mean of
    // the boundaries, y is clamped to [-(1000 - 320), 0].
    auto narrow = CCFollow::actionWithTarget(followed.get(), CGRectMake(0, 0, 200, 1000));
    narrow->startWithTarget(node.get());
    narrow->step(0);
    // 140 is half of 280, the difference between the 480 window and the 200 world.
    EXPECT_EQ(node->position().x, 140);
    // Half window − followed gives y = 160 + 500 = 660, which is clamped down to 0.
    EXPECT_EQ(node->position().y, 0);
    followed->setPosition(ccp(0, 2000));
    narrow->step(0);
    // 160 − 2000 = −1840, clamped up to −(1000 − 320) = −680.
    EXPECT_EQ(node->position().y, -680);
    EXPECT_TRUE(narrow->boundarySet());
}

TEST_F(ActionTest, FollowIsDoneWhenTheFollowedNodeLeavesTheRunningScene) {
    auto scene = CCNode::node();
    auto followed = CCNode::node();
    scene->onEnter();
    scene->addChild(followed.get());
    auto follow = CCFollow::actionWithTarget(followed.get());
    node->onEnter();
    node->runAction(follow.get());
    EXPECT_FALSE(follow->isDone());
    // The frames run the follow through the scheduler; once the followed node leaves the running
    // scene, isDone turns true and the next frame removes the follow.
    frames(1);
    EXPECT_EQ(node->numberOfRunningActions(), 1u);
    scene->removeChild(followed.get(), true);
    frames(1);
    EXPECT_EQ(node->numberOfRunningActions(), 0u);
}

TEST_F(ActionTest, CopiesAndReverses) {
    auto base = CCAction::action();
    base->setTag(4);
    EXPECT_EQ(base->copy()->tag(), 4) << "the base action carries its tag";

    auto inner = Probe::make(2);
    auto repeat = CCRepeatForever::actionWithAction(inner.get());
    repeat->setTag(5);
    repeat->startWithTarget(node.get());
    auto repeatCopy = static_pointer_cast<CCRepeatForever>(repeat->copy());
    // The repeat's copy keeps neither the tag nor the target, unlike the base action and the
    // follow.
    EXPECT_EQ(repeatCopy->tag(), -1);
    EXPECT_EQ(repeatCopy->target(), nullptr);
    EXPECT_NE(repeatCopy->innerAction(), inner.get()) << "inner actions are copied deeply";
    EXPECT_EQ(repeatCopy->innerAction()->duration(), 2);
    ASSERT_TRUE(repeat->reverse());
    EXPECT_EQ(repeat->reverse()->innerAction()->duration(), 2);
    // An inner action that cannot reverse makes the repeat's reverse null.
    EXPECT_EQ(CCRepeatForever::actionWithAction(Probe::make(1, false).get())->reverse(), nullptr);

    auto speed = CCSpeed::actionWithAction(inner.get(), 3);
    speed->setTag(6);
    auto speedCopy = static_pointer_cast<CCSpeed>(speed->copy());
    EXPECT_EQ(speedCopy->tag(), -1);
    EXPECT_EQ(speedCopy->speed(), 3);
    // The reverse keeps the speed.
    EXPECT_EQ(speed->reverse()->speed(), 3);

    auto followed = CCNode::node();
    auto follow = CCFollow::actionWithTarget(followed.get(), CGRectMake(0, 0, 200, 1000));
    follow->setTag(7);
    auto followCopy = static_pointer_cast<CCFollow>(follow->copy());
    EXPECT_EQ(followCopy->tag(), 7) << "the follow carries its tag";
    EXPECT_TRUE(followCopy->boundarySet());
    followed->setPosition(ccp(0, 2000));
    followCopy->startWithTarget(node.get());
    followCopy->step(0);
    // The copy's boundaries give the same (140, −680) as in FollowInsideAWorld.
    EXPECT_TRUE(CGPointEqualToPoint(node->position(), ccp(140, -680))) << "same boundaries";

    // A plain interval action has no reverse.
    EXPECT_EQ(CCActionInterval::actionWithDuration(1)->reverse(), nullptr);
}

} // namespace
