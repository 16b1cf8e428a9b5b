// A target and a selector are typed at every public entry point: a selector of
// one class cannot be sent to an object of another. The compile-time half is
// checked with requires-expressions (a mismatched pair must not compile); the
// run-time half covers the calls whose target is known only at run time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions/CCActionInstant.h"
#include "engine/core/CCArray.h"
#include "engine/core/CCScheduler.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCNode.h"
#include "engine/textures/CCTextureCache.h"
#include "tests/engine/core/EngineFixture.h"

namespace {

// Test node whose counters record how often each kind of callback reached it.
class Ball : public CCNode {
public:
    CC_CONSTRUCTOR(Ball, node)
    void glow(double) { ++glows; }
    void land() { ++landings; }
    void landOn(CCNode*) { ++landings; }
    void landWith(CCNode*, void*) { ++landings; }
    void picked(CCObject*) { ++picks; }
    int glows = 0;
    int landings = 0;
    int picks = 0;
};
// Inherits Ball's methods, so Ball's selectors may target it; redLand exists only here.
class RedBall : public Ball {
public:
    CC_CONSTRUCTOR(RedBall, node)
    void redLand(CCNode*, void*) { ++landings; }
};
// Has a glow with the same signature as Ball's, but of another class, so it shows that the class,
// not the signature, decides.
class Hole : public CCNode {
public:
    CC_CONSTRUCTOR(Hole, node)
    void glow(double) {}
};

using Glow = decltype(&Ball::glow);
using Land = decltype(&Ball::land);
using LandOn = decltype(&Ball::landOn);
using LandWith = decltype(&Ball::landWith);
using Picked = decltype(&Ball::picked);

// ---- mismatched pairs do not compile -----------------------------------------------------

template <class M, class T>
concept Schedules = requires(CCScheduler* s, M m, T* t) {
    // Each scheduling overload, plus the unscheduling call and the timer factory, must accept the
    // pair for it to count.
    s->scheduleSelector(m, t, 0.0, false);
    s->scheduleSelector(m, t, 0.0, 1u, 0.0, false);
    s->scheduleSelector(m, t, 0.0, false, 1u, 0.0);
    s->unscheduleSelector(m, t);
    CCTimerTargetSelector::timerWithTarget(t, m, 0.5);
};
static_assert(Schedules<Glow, Ball>);
static_assert(Schedules<Glow, RedBall>, "a subclass has its base's methods");
// Hole, CCNode and CCObject are not Balls, so no scheduling call takes Ball::glow with them;
// Hole::glow likewise is refused for a Ball.
static_assert(!Schedules<Glow, Hole>);
static_assert(!Schedules<Glow, CCNode>);
static_assert(!Schedules<Glow, CCObject>);
static_assert(!Schedules<decltype(&Hole::glow), Ball>);

template <class M, class T>
concept CallsFunc = requires(M m, T* t) {
    CCCallFunc::actionWithTarget(t, m);
};
template <class M, class T>
concept CallsFuncN = requires(M m, T* t) {
    CCCallFuncN::actionWithTarget(t, m);
};
template <class M, class T>
concept CallsFuncND = requires(M m, T* t) {
    CCCallFuncND::actionWithTarget(t, m, nullptr);
};
template <class M, class T>
concept CallsFuncO = requires(M m, T* t, CCObject* o) {
    CCCallFuncO::actionWithTarget(t, m, o);
};
static_assert(CallsFunc<Land, Ball> && CallsFunc<Land, RedBall> && !CallsFunc<Land, Hole>);
// Ball::land takes no node argument, so it does not fit CCCallFuncN.
static_assert(CallsFuncN<LandOn, Ball> && !CallsFuncN<LandOn, Hole> && !CallsFuncN<Land, Ball>);
static_assert(CallsFuncND<LandWith, Ball> && !CallsFuncND<LandWith, CCObject>);
static_assert(CallsFuncO<Picked, Ball> && !CallsFuncO<Picked, Hole>);

template <class M, class T>
concept MakesItems = requires(M m, T* t, CCMenuItem* item, CCNode* n) {
    CCMenuItem::itemWithTarget(t, m);
    item->setTarget(t, m);
    CCMenuItemLabel::itemWithLabel(n, t, m);
    CCMenuItemFont::itemWithString("Play", t, m);
    CCMenuItemSprite::itemWithNormalSprite(n, n, t, m);
    CCMenuItemSprite::itemWithNormalSprite(n, n, n, t, m);
    CCMenuItemImage::itemWithNormalImage("a.png", "b.png", t, m);
    CCMenuItemImage::itemWithNormalImage("a.png", "b.png", "c.png", t, m);
    CCMenuItemImage::itemFromNormalImage("a.png", "b.png", t, m);
    CCMenuItemToggle::itemWithTarget(t, m, {});
    CCTextureCache::sharedTextureCache()->addImageAsync("a.png", t, m);
};
// Every menu-item factory, setTarget and the async texture load take the target only with a
// selector of its class or a base class.
static_assert(MakesItems<Picked, Ball> && MakesItems<Picked, RedBall>);
static_assert(!MakesItems<Picked, Hole> && !MakesItems<Picked, CCObject>);

// ---- named selectors and run-time checks ----------------------------------------------------

class TypedCallbacks : public EngineFixture {};

TEST_F(TypedCallbacks, NamedSelectorsCompareByTheirMethodAlone) {
    // The name is kept only for display; equality compares the method alone.
    const SEL_SCHEDULE named = ccNamed(&Ball::glow, "glow:");
    EXPECT_STREQ(named.name(), "glow:");
    EXPECT_TRUE(named == SEL_SCHEDULE(&Ball::glow));
    auto ball = Ball::node();
    scheduler->scheduleSelector(ccNamed(&Ball::glow, "glow:"), ball.get(), 0, false);
    // Finds the timer scheduled under a name, so three frames give no glow.
    scheduler->unscheduleSelector(&Ball::glow, ball.get()); // found by the plain method
    frames(3);
    EXPECT_EQ(ball->glows, 0);
}

TEST_F(TypedCallbacks, ANodeSchedulesOnlyItsOwnClasssSelectors) {
    auto ball = RedBall::node();
    ball->onEnter();
    ball->schedule(&Ball::glow); // a base class's method: fine
    frames(3);
    // Under this fixture's scheduler, three frames give two calls to glow.
    EXPECT_EQ(ball->glows, 2);
    auto hole = Hole::node();
    // glow is a Ball method and Hole is not a Ball; the refused call leaves the hole unpaused.
    EXPECT_THROW(hole->schedule(&Ball::glow, 0.5), CCException);
    EXPECT_FALSE(scheduler->isTargetPaused(hole.get()));
    // Balances the onEnter above.
    ball->onExit();
}

TEST_F(TypedCallbacks, ChangingACallActionsReceiverAloneIsChecked) {
    auto ball = Ball::node();
    auto hole = Hole::node();
    auto call = CCCallFunc::actionWithTarget(ball.get(), &Ball::land);
    EXPECT_THROW(call->setTargetCallback(hole.get()), CCException);
    // The throw happens before anything is stored, so the old receiver stays.
    EXPECT_EQ(call->targetCallback(), ball.get()) << "a refused receiver changes nothing";
    auto other = RedBall::node();
    call->setTargetCallback(other.get());
    call->execute();
    EXPECT_EQ(other->landings, 1);

    auto withData = CCCallFuncND::actionWithTarget(ball.get(), &Ball::landWith, nullptr);
    EXPECT_THROW(withData->setTargetCallback(hole.get()), CCException);
    // The receiver is still ball, a plain Ball, so a RedBall method is refused.
    EXPECT_THROW(withData->setCallbackMethod(&RedBall::redLand), CCException) << "a Ball is no RedBall";
    // The receiver must change first; only then does the RedBall method fit.
    withData->setTargetCallback(other.get());
    withData->setCallbackMethod(&RedBall::redLand);
    withData->execute();
    EXPECT_EQ(other->landings, 2);
}

TEST_F(TypedCallbacks, ArraysSendSelectorsOnlyToObjectsOfTheirClass) {
    auto ball = Ball::node();
    auto hole = Hole::node();
    auto array = CCArray::array();
    array->addObject(ball.get());
    // Every object in the array must be a Ball for Ball::land to be sent.
    array->makeObjectsPerformSelector(SEL_CallFunc(&Ball::land));
    EXPECT_EQ(ball->landings, 1);
    array->addObject(hole.get());
    EXPECT_THROW(array->makeObjectsPerformSelector(SEL_CallFunc(&Ball::land)), CCException);
    // Objects are reached in order and the throw comes at the hole, so the ball was already
    // served.
    EXPECT_EQ(ball->landings, 2) << "the ball before the hole got it";
}

} // namespace
