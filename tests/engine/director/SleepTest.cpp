// A director that sleeps while nothing happens shows and counts what one
// that ticks all along does. One script of changes, each from a pass of the
// run loop as the program's own would come (a delayed call, a scripted
// touch, an action's end, a timer the scene schedules), played twice: the
// frames counted and drawn, the delta times a scene's update sees, and the
// screen at the end are the same, while the sleeping loop passes a fraction
// as often and waits on nothing once the screen is still.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions/CCActionInterval.h"
#include "engine/core/CCScheduler.h"
#include "engine/director/CCDirector.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"
#include "tests/engine/director/FrameRecorder.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

using platform::TouchPhase;
using startest::HeadlessDirector;

// Moves its square to where it is touched; records the delta times of a
// run of five updates.
class Board : public CCLayer {
public:
    CC_CONSTRUCTOR(Board, node)
    bool init() override {
        if (!CCLayer::init()) return false;
        square = CCLayerColor::layerWithColor({220, 180, 40, 255}, 40, 40);
        addChild(square.get());
        setTouchMode(CCTouchModeOneByOne);
        setTouchEnabled(true);
        return true;
    }
    bool ccTouchBegan(CCTouch* touch, const CCTouchEvent&) override {
        square->setPosition(CCDirector::sharedDirector()->convertTouchToGL(touch));
        return true;
    }
    void update(double dt) override {
        dts.push_back(dt);
        if (dts.size() % 5 == 0) unscheduleUpdate();
    }
    void blink(double /*dt*/) { square->setOpacity(square->opacity() == 255 ? 120 : 255); }

    RefPtr<CCLayerColor> square;
    std::vector<double> dts;
};

struct Played {
    std::uint64_t totalFrames = 0;
    std::uint64_t drawnFrames = 0;
    std::vector<double> dts;
    std::uint64_t screen = 0;
    int passes = 0;
    std::vector<bool> sleeping; // at each moment the script looks
    double nextFireAtEnd = 0;
};

Played play(bool sleeps) {
    HeadlessDirector engine({.retina = false, .drawOnlyChangedFrames = true});
    CCDirectorDisplayLink* director = engine.director;
    platform::RunLoop& loop = engine.loop;
    const int owner = 0;
    Played played;
    auto scene = CCScene::node();
    auto board = Board::node();
    scene->addChild(board.get());
    director->runWithScene(scene.get());
    director->startAnimation();
    director->setSleepsWhenIdle(sleeps);
    loop.addObserver(&owner, [&] { ++played.passes; });
    const auto at = [&](double time, std::function<void()> change) { loop.performAt(&owner, time, change); };
    const auto look = [&](double time) {
        at(time, [&] { played.sleeping.push_back(director->isSleeping()); });
    };

    look(1.0);
    at(2.013, [&] { board->square->setPosition(ccp(100, 100)); });
    look(3.0);
    at(4.021, [&] { board->square->runAction(CCMoveBy::actionWithDuration(0.5, ccp(60, 0)).get()); });
    look(4.3);
    look(5.5);
    engine.backend->scriptTouch(6.507, TouchPhase::Began, 1, {150, 200});
    engine.backend->scriptTouch(6.6, TouchPhase::Ended, 1, {150, 200});
    at(8.004, [&] { board->scheduleUpdate(); });
    at(9.0, [&] { board->schedule(&Board::blink, 0.25, 3, 0); });
    look(9.4);
    at(11.03, [&] { director->pause(); });
    at(13.2, [&] { board->square->setColor({40, 200, 90}); });
    at(14.01, [&] { director->resume(); });
    at(15.52, [&] { board->scheduleUpdate(); });
    at(16.1, [&] { director->replaceScene(CCScene::node().get()); });
    at(17.3, [&] { director->replaceScene(scene.get()); });
    look(19.0);
    loop.runUntil(20);
    played.nextFireAtEnd = loop.nextFireTime();
    // Woken, it has counted every tick it slept through.
    director->setSleepsWhenIdle(false);
    loop.runUntil(20.1);

    played.totalFrames = director->totalFrames();
    played.drawnFrames = director->drawnFrames();
    played.dts = board->dts;
    played.screen = startest::frameDigest(engine.backend->readPixels());
    loop.removeObservers(&owner);
    return played;
}

TEST(DirectorSleep, ASleepingDirectorShowsAndCountsWhatATickingOneDoes) {
    const Played ticking = play(false);
    const Played sleeping = play(true);

    EXPECT_EQ(sleeping.totalFrames, ticking.totalFrames) << "the ticks slept through count as frames";
    EXPECT_EQ(sleeping.drawnFrames, ticking.drawnFrames);
    EXPECT_EQ(sleeping.dts, ticking.dts) << "an update woken from sleep sees one frame's delta time";
    ASSERT_EQ(ticking.dts.size(), 10u);
    EXPECT_NEAR(sleeping.dts[1], 1.0 / 30, 1e-12);
    EXPECT_EQ(sleeping.screen, ticking.screen);

    EXPECT_EQ(ticking.sleeping, std::vector<bool>(6, false));
    // Still at 1, 3 and 19 s; an action running at 4.3 s; still between the
    // action's end and the touch; the blinking timer at 9.4 s.
    EXPECT_EQ(sleeping.sleeping, (std::vector<bool>{true, true, false, true, false, true}));
    EXPECT_LT(sleeping.passes * 4, ticking.passes)
        << sleeping.passes << " passes sleeping, " << ticking.passes << " ticking";
    EXPECT_EQ(sleeping.nextFireAtEnd, platform::kNever)
        << "a still screen leaves the loop nothing to wait for";
}

// Turning sleep off wakes the display link at once; a director whose link
// was stopped and started again while asleep ticks from the start.
TEST(DirectorSleep, TurningSleepOffOrRestartingTheDisplayLinkWakesIt) {
    HeadlessDirector engine({.retina = false, .drawOnlyChangedFrames = true});
    CCDirectorDisplayLink* director = engine.director;
    auto scene = CCScene::node();
    director->runWithScene(scene.get());
    director->startAnimation();
    director->setSleepsWhenIdle(true);
    engine.loop.runUntil(1);
    ASSERT_TRUE(director->isSleeping());
    director->setSleepsWhenIdle(false);
    engine.loop.runUntil(2);
    EXPECT_FALSE(director->isSleeping());

    director->setSleepsWhenIdle(true);
    engine.loop.runUntil(3);
    ASSERT_TRUE(director->isSleeping());
    director->setAnimationInterval(1.0 / 60); // restarts the link
    EXPECT_FALSE(director->isSleeping());
    EXPECT_EQ(director->totalFrames(), 1u + 90u)
        << "the frame runWithScene draws, then 3 s of ticks at 30 frames a second, slept or not";
    director->stopAnimation();
    EXPECT_FALSE(director->isSleeping());
    EXPECT_EQ(engine.loop.nextFireTime(), platform::kNever);
}

// Work started by another observer of the loop's pass while the director
// sleeps (the engine host's, which calls the program's callback while no
// frames tick) wakes it for the next tick, whether that observer runs
// before or after the director's own: the game's run adds its observer
// after the display link has started, and a link started again (the window
// back from the background) adds the director's after it.
TEST(DirectorSleep, WorkStartedByAnotherObserverWhileAsleepRunsAtTheNextTick) {
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "the display link restarted after the observer came"
                               : "the observer came after the display link started");
        HeadlessDirector engine({.retina = false, .drawOnlyChangedFrames = true});
        CCDirectorDisplayLink* director = engine.director;
        auto scene = CCScene::node();
        auto square = CCLayerColor::layerWithColor({220, 180, 40, 255}, 40, 40);
        scene->addChild(square.get());
        director->runWithScene(scene.get());
        director->startAnimation();
        director->setSleepsWhenIdle(true);
        const int owner = 0;
        bool asked = false;
        engine.loop.addObserver(&owner, [&] {
            if (!asked || !director->isSleeping()) return;
            asked = false;
            square->runAction(CCMoveBy::actionWithDuration(0.5, ccp(60, 0)).get());
        });
        if (restarted) {
            director->stopAnimation();
            director->startAnimation();
        }
        engine.loop.runUntil(1);
        ASSERT_TRUE(director->isSleeping());
        // A pass of the loop (a delayed call) on the still screen; the
        // observer answers it with an action.
        engine.loop.performAt(&owner, 1.5, [&] { asked = true; });
        // Two ticks: the action's start and its first step, each at the
        // next refresh of the display link's phase.
        engine.loop.runUntil(1.5 + 2.5 * director->animationInterval());
        EXPECT_FALSE(asked);
        EXPECT_FALSE(director->isSleeping());
        EXPECT_GT(square->position().x, 0)
            << "the action stepped from the tick after the pass that started it";
        engine.loop.removeObservers(&owner);
    }
}

} // namespace
