// Scene transitions run headless through the director: the hand-over of
// enter, exit and cleanup calls, touches held back meanwhile, each variant's
// set-up and its end state by table, and what a few of them draw.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/CCActionInterval.h"
#include "engine/core/CCTouchDispatcher.h"
#include "engine/director/CCDirector.h"
#include "engine/gl/CCCamera.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"
#include "engine/transitions/CCTransition.h"
#include "tests/engine/director/HeadlessDirector.h"
#include "tests/engine/director/LoggingScene.h"

namespace {

using Log = startest::SceneLog;
using startest::LoggingScene;

// Each test gets a fresh headless engine and two logging scenes, A drawn red and B drawn blue,
// which record their enter, exit and cleanup calls into the shared log in call order.
class Transitions : public ::testing::Test {
protected:
    // The director's display link draws every 1/30 s of the virtual clock.
    void start(CCScene* scene) {
        // The scene goes to the director before animation starts; frame() and runFor() then
        // advance the virtual clock that drives each draw.
        director->runWithScene(scene);
        director->startAnimation();
    }
    void frame() { runFor(1.0 / 30); }
    // ASSERT_TRUE inside a void helper ends only this helper on failure and marks the test failed,
    // so the caller carries on.
    void runFor(double seconds) { ASSERT_TRUE(engine.loop.runFor(seconds)); }
    // Frames until `scene` runs; false when it does not within `limit` frames.
    bool runUntilRunning(CCScene* scene, int limit = 60) {
        // The running scene is checked before each frame, so no extra frame is drawn once it has
        // taken over; the default limit of 60 frames waits at most 2 s of virtual time.
        for (int i = 0; i < limit && director->runningScene() != scene; ++i)
            frame();
        return director->runningScene() == scene;
    }
    // Hands back everything logged so far and leaves the log empty, so each comparison sees only
    // the calls since the previous take().
    Log take() { return std::exchange(log, {}); }
    bool touchesOn() const { return director->touchDispatcher()->isDispatchEvents(); }
    CGSize win() const { return director->winSize(); }

    Log log; // outlives the engine: its end still logs
    startest::HeadlessDirector engine;
    CCDirector* director = engine.director;
    RefPtr<LoggingScene> a = LoggingScene::scene(&log, "A", {.color = ccc4(255, 0, 0, 255)});
    RefPtr<LoggingScene> b = LoggingScene::scene(&log, "B", {.color = ccc4(0, 0, 255, 255)});
};

TEST_F(Transitions, AReplacingTransitionHandsBothScenesOverOnce) {
    start(a.get());
    // Drops A's start-up entries so the next comparison holds only the transition's calls.
    take();
    RefPtr<CCTransitionScene> fade = CCTransitionFade::transitionWithDuration(0.5, b.get());
    // The outgoing scene is fixed at construction as whatever the director runs at that moment,
    // here A.
    EXPECT_EQ(fade->outScene(), a.get());
    director->replaceScene(fade.get());
    // One frame lets the director switch to the transition.
    frame();
    EXPECT_EQ(take(), (Log{"A:exiting", "B:enter"})) << "the director leaves both scenes to the transition";
    EXPECT_FALSE(touchesOn());

    ASSERT_TRUE(runUntilRunning(b.get()));
    // A leaves, B finishes entering, and only then is A cleaned up.
    EXPECT_EQ(take(), (Log{"A:exit", "B:entered", "A:cleanup"}));
    EXPECT_TRUE(touchesOn());
    // Replacing swaps the transition itself out for B, so the stack keeps a single scene.
    EXPECT_EQ(director->scenesStack().size(), 1u);
    EXPECT_TRUE(a->visible()) << "the outgoing scene is shown again for whoever keeps it";
    frame();
    EXPECT_EQ(fade->getChildByTag(kSceneFade), nullptr);
    EXPECT_EQ(fade->retainCount(), 1) << "nothing holds the finished transition";
}

TEST_F(Transitions, APushedTransitionLeavesTheOutgoingSceneOnTheStack) {
    start(a.get());
    director->pushScene(CCTransitionSlideInL::transitionWithDuration(0.5, b.get()).get());
    ASSERT_TRUE(runUntilRunning(b.get()));
    EXPECT_EQ(director->scenesStack().size(), 2u);
    take();
    // Popping without a transition: B exits and is cleaned up before A enters again from the
    // stack.
    director->popScene();
    frame();
    EXPECT_EQ(take(), (Log{"B:exiting", "B:exit", "B:cleanup", "A:enter", "A:entered"}))
        << "A was never cleaned up";
}

TEST_F(Transitions, ATransitionReplacedOnTheWaySwitchesNothingLater) {
    start(a.get());
    director->replaceScene(CCTransitionMoveInR::transitionWithDuration(0.5, b.get()).get());
    // 0.2 s into the 0.5 s move, the transition is still running when C replaces it.
    runFor(0.2);
    const auto c = LoggingScene::scene(&log, "C", {.color = ccc4(0, 255, 0, 255)});
    director->replaceScene(c.get());
    // One second is well past the moment the abandoned move would have ended, so any late switch
    // to B would show here.
    runFor(1);
    EXPECT_EQ(director->runningScene(), c.get());
    EXPECT_EQ(director->scenesStack().size(), 1u);
    EXPECT_TRUE(touchesOn());
}

TEST_F(Transitions, TheFirstSceneOfAllMayArriveByTransition) {
    // No scene is running yet, so the transition has no real outgoing scene.
    RefPtr<CCTransitionScene> move = CCTransitionMoveInL::transitionWithDuration(0.5, b.get());
    ASSERT_NE(move->outScene(), nullptr) << "an empty scene stands in for the missing one";
    // The transition itself is the director's first scene; the log then holds only B's own entry
    // calls.
    start(move.get());
    ASSERT_TRUE(runUntilRunning(b.get()));
    EXPECT_EQ(take(), (Log{"B:enter", "B:entered"}));
}

TEST_F(Transitions, RefusesNoSceneAndTheRunningSceneItself) {
    start(a.get());
    EXPECT_THROW(CCTransitionFade::transitionWithDuration(1, nullptr), CCException);
    EXPECT_THROW(CCTransitionFade::transitionWithDuration(1, a.get()), CCException);
}

// One row per variant: how to build it, whether the incoming scene draws above the outgoing one,
// and the incoming scene's set-up after the first frame.
struct VariantCase {
    const char* name;
    std::function<RefPtr<CCTransitionScene>(CCScene*)> make;
    bool inOnTop;
    // The incoming scene's set-up at entry: position, scale, visibility.
    CGPoint inPosition;
    float inScale;
    bool inVisible;
};

// Both factories fix the duration at 1 s; oriented() also passes the flip orientation through.
template <class T> std::function<RefPtr<CCTransitionScene>(CCScene*)> plain() {
    return [](CCScene* in) { return T::transitionWithDuration(1, in); };
}
template <class T> std::function<RefPtr<CCTransitionScene>(CCScene*)> oriented(std::int32_t orientation) {
    return [orientation](CCScene* in) { return T::transitionWithDuration(1, in, orientation); };
}

TEST_F(Transitions, EveryVariantSetsUpAndEndsWithBothScenesRestored) {
    const double w = win().width, h = win().height;
    // Expected set-ups for a w × h window: SlideInL, for example, starts half a unit short of a
    // full width to the left, at -(w - 0.5), and the zooms start at scale 0.001 or 0.5.
    const VariantCase cases[] = {
        {"RotoZoom", plain<CCTransitionRotoZoom>(), true, {0, 0}, 0.001f, true},
        {"JumpZoom", plain<CCTransitionJumpZoom>(), true, {w, 0}, 0.5f, true},
        {"MoveInL", plain<CCTransitionMoveInL>(), true, {-w, 0}, 1, true},
        {"MoveInR", plain<CCTransitionMoveInR>(), true, {w, 0}, 1, true},
        {"MoveInT", plain<CCTransitionMoveInT>(), true, {0, h}, 1, true},
        {"MoveInB", plain<CCTransitionMoveInB>(), true, {0, -h}, 1, true},
        {"SlideInL", plain<CCTransitionSlideInL>(), false, {-(w - 0.5), 0}, 1, true},
        {"SlideInR", plain<CCTransitionSlideInR>(), true, {w - 0.5, 0}, 1, true},
        {"SlideInT", plain<CCTransitionSlideInT>(), false, {0, h - 0.5}, 1, true},
        {"SlideInB", plain<CCTransitionSlideInB>(), true, {0, -(h - 0.5)}, 1, true},
        {"ShrinkGrow", plain<CCTransitionShrinkGrow>(), true, {0, 0}, 0.001f, true},
        {"FlipX", oriented<CCTransitionFlipX>(kCCTransitionOrientationRightOver), true, {0, 0}, 1, false},
        {"FlipY", oriented<CCTransitionFlipY>(kCCTransitionOrientationUpOver), true, {0, 0}, 1, false},
        {"FlipAngular", oriented<CCTransitionFlipAngular>(0), true, {0, 0}, 1, false},
        {"ZoomFlipX", oriented<CCTransitionZoomFlipX>(1), true, {0, 0}, 0.5f, false},
        {"ZoomFlipY", oriented<CCTransitionZoomFlipY>(1), true, {0, 0}, 0.5f, false},
        {"ZoomFlipAngular", oriented<CCTransitionZoomFlipAngular>(0), true, {0, 0}, 0.5f, false},
        {"Fade", plain<CCTransitionFade>(), true, {0, 0}, 1, false},
    };
    start(a.get());
    // from starts as the running A and to as B; they swap after every case, so each variant runs
    // from whichever scene the previous one left running.
    CCScene* from = a.get();
    CCScene* to = b.get();
    for (const VariantCase& c : cases) {
        RefPtr<CCTransitionScene> transition = c.make(to);
        ASSERT_TRUE(transition) << c.name;
        EXPECT_EQ(transition->isInSceneOnTop(), c.inOnTop) << c.name;
        director->replaceScene(transition.get());
        // After one frame the transition has entered and applied its start values, so the row's
        // numbers are compared exactly.
        frame();
        EXPECT_EQ(to->position().x, c.inPosition.x) << c.name;
        EXPECT_EQ(to->position().y, c.inPosition.y) << c.name;
        EXPECT_EQ(to->scale(), c.inScale) << c.name;
        EXPECT_EQ(to->visible(), c.inVisible) << c.name;

        // Each transition lasts 1 s, well inside the 2 s that runUntilRunning allows.
        ASSERT_TRUE(runUntilRunning(to)) << c.name << " never hands over";
        // Both scenes must be back at a neutral state, since the next case reuses them.
        for (CCScene* scene : {from, to}) {
            EXPECT_TRUE(scene->visible()) << c.name;
            EXPECT_EQ(scene->position().x, 0) << c.name;
            EXPECT_EQ(scene->position().y, 0) << c.name;
            EXPECT_EQ(scene->scale(), 1) << c.name;
            EXPECT_EQ(scene->rotation(), 0) << c.name;
            float x = 0, y = 0, z = 0;
            // eyeX fills all three coordinates; only z is compared with the default eye distance.
            scene->camera()->eyeX(&x, &y, &z);
            EXPECT_EQ(z, CCCamera::getZEye()) << c.name << ": the camera is restored";
        }
        EXPECT_TRUE(touchesOn()) << c.name;
        std::swap(from, to);
    }
}

TEST_F(Transitions, JumpZoomWorksWhicheverSceneTheActionsReachFirst) {
    // The incoming scene's actions come first when it already had some.
    b->runAction(CCDelayTime::actionWithDuration(100).get());
    start(a.get());
    director->replaceScene(CCTransitionJumpZoom::transitionWithDuration(1, b.get()).get());
    ASSERT_TRUE(runUntilRunning(b.get()));
    // After the hand-over B is back at position 0 and scale 1, even though its own delay is still
    // running.
    EXPECT_EQ(b->position().x, 0);
    EXPECT_EQ(b->scale(), 1);
}

TEST_F(Transitions, FlipsShowTheIncomingSceneOnlyInTheSecondHalf) {
    start(a.get());
    director->replaceScene(CCTransitionZoomFlipX::transitionWithDuration(1, b.get(), 0).get());
    // One frame starts the flip; 0.4 s more brings it to about 0.43 s of the 1 s, inside the first
    // half.
    frame();
    runFor(0.4);
    EXPECT_FALSE(b->visible());
    EXPECT_TRUE(a->visible());
    EXPECT_LT(a->scale(), 1);
    // Another 0.2 s brings it to about 0.63 s, past the half-way point where the two scenes swap
    // visibility.
    runFor(0.2);
    EXPECT_TRUE(b->visible());
    EXPECT_FALSE(a->visible());
}

TEST_F(Transitions, DrawsTheMovingScenesAndTheFadeColour) {
    // Pixels are read in drawable units, which need not match the window size; y samples the
    // middle row.
    const platform::PixelSize size = engine.backend->drawableSize();
    const int y = size.height / 2;
    start(a.get());
    director->replaceScene(CCTransitionMoveInL::transitionWithDuration(1, b.get()).get());
    frame();
    runFor(0.5);
    // Half-way through, eased out: the incoming scene covers about 70 % from the left.
    EXPECT_EQ(engine.pixel(size.width / 10, y), (std::array<int, 4>{0, 0, 255, 255}));
    // At 90 % of the width the outgoing A, red, still shows.
    EXPECT_EQ(engine.pixel(size.width * 9 / 10, y), (std::array<int, 4>{255, 0, 0, 255}));
    ASSERT_TRUE(runUntilRunning(b.get()));

    // Fading back to A through white; B, blue, is now the outgoing scene.
    director->replaceScene(CCTransitionFade::transitionWithDuration(1, a.get(), ccWHITE).get());
    frame();
    runFor(0.5);
    // Near its peak the white layer covers the outgoing blue scene by its opacity.
    const auto* layer = dynamic_cast<CCLayerColor*>(director->runningScene()->getChildByTag(kSceneFade));
    ASSERT_NE(layer, nullptr);
    const int opacity = layer->opacity();
    EXPECT_GT(opacity, 200);
    const std::array<int, 4> mid = engine.pixel(size.width / 2, y);
    // White over blue at opacity o gives red and green near o and blue at 255: with o = 230 the
    // middle pixel reads about (230, 230, 255); 8 allows for rounding.
    EXPECT_NEAR(mid[0], opacity, 8);
    EXPECT_NEAR(mid[1], opacity, 8);
    EXPECT_EQ(mid[2], 255);
    ASSERT_TRUE(runUntilRunning(a.get()));
    // Once A runs again the fade layer is gone and the middle pixel is plain red.
    EXPECT_EQ(engine.pixel(size.width / 2, y), (std::array<int, 4>{255, 0, 0, 255}));
}

} // namespace
