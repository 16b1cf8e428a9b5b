// The transitions that work on pictures of the scenes: cross fade, the
// progress wipes and the page turn, run headless through the director, by
// table and by a few pixels.

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "engine/director/CCDirector.h"
#include "engine/effects/CCGrid.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCProgressTimer.h"
#include "engine/nodes/CCRenderTexture.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/transitions/CCTransitionGrid.h"
#include "engine/transitions/CCTransitionProgress.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

using Pixel = std::array<int, 4>;

// One full-colour layer as child 0, which later tests reach by index to recolour it.
RefPtr<CCScene> coloured(ccColor4B color) {
    RefPtr<CCScene> scene = CCScene::node();
    scene->addChild(CCLayerColor::layerWithColor(color).get());
    return scene;
}

class PictureTransitions : public ::testing::Test {
protected:
    // Scene a runs from the start and the animation is started, so every frame drawn by the loop
    // advances the director.
    PictureTransitions() {
        director->runWithScene(a.get());
        director->startAnimation();
    }
    void frame() { runFor(1.0 / 30); }
    // The ASSERT inside ends only runFor; a failing caller goes on to its next line.
    void runFor(double seconds) { ASSERT_TRUE(engine.loop.runFor(seconds)); }
    // Steps one frame at a time, at most limit frames (60 is two seconds at 30 per second, enough
    // for the one-second transitions), until scene is the running one.
    bool runUntilRunning(CCScene* scene, int limit = 60) {
        for (int i = 0; i < limit && director->runningScene() != scene; ++i)
            frame();
        return director->runningScene() == scene;
    }
    // Fractions of the drawable size, truncated to whole pixels, so (0.5, 0.5) is the centre at
    // any resolution.
    Pixel at(double fx, double fy) {
        const platform::PixelSize size = engine.backend->drawableSize();
        return engine.pixel(int(size.width * fx), int(size.height * fy));
    }

    startest::HeadlessDirector engine;
    CCDirector* director = engine.director;
    RefPtr<CCScene> a = coloured(ccc4(255, 0, 0, 255));
    RefPtr<CCScene> b = coloured(ccc4(0, 0, 255, 255));
};

constexpr Pixel kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

struct Case {
    const char* name;
    std::function<RefPtr<CCTransitionScene>(CCScene*)> make;
    bool inOnTop;
    // Both visibility fields are checked after the first frame following replaceScene, once the
    // transition has entered.
    bool inVisible;  // at entry
    bool outVisible; // at entry
};

// Each case hands over to the scene the previous case left from, because from and to swap at the
// end of each loop. So the first case goes a to b, the second b to a, and so on, and the expected
// centre colour alternates blue, red.
TEST_F(PictureTransitions, EveryVariantSetsUpAndHandsOver) {
    const Case cases[] = {
        {"CrossFade", [](CCScene* s) { return CCTransitionCrossFade::transitionWithDuration(1, s); }, true,
         true, true},
        {"RadialCCW", [](CCScene* s) { return CCTransitionProgressRadialCCW::transitionWithDuration(1, s); },
         false, true, false},
        {"RadialCW", [](CCScene* s) { return CCTransitionProgressRadialCW::transitionWithDuration(1, s); },
         false, true, false},
        {"Horizontal",
         [](CCScene* s) { return CCTransitionProgressHorizontal::transitionWithDuration(1, s); }, false, true,
         false},
        {"Vertical", [](CCScene* s) { return CCTransitionProgressVertical::transitionWithDuration(1, s); },
         false, true, false},
        {"InOut", [](CCScene* s) { return CCTransitionProgressInOut::transitionWithDuration(1, s); }, false,
         true, true},
        {"OutIn", [](CCScene* s) { return CCTransitionProgressOutIn::transitionWithDuration(1, s); }, false,
         true, false},
        {"PageTurn", [](CCScene* s) { return CCTransitionPageTurn::transitionWithDuration(1, s, false); },
         false, true, true},
        {"PageTurn back", [](CCScene* s) { return CCTransitionPageTurn::transitionWithDuration(1, s, true); },
         true, false, true},
        {"TurnOffTiles", [](CCScene* s) { return CCTransitionTurnOffTiles::transitionWithDuration(1, s); },
         false, true, true},
        {"SplitCols", [](CCScene* s) { return CCTransitionSplitCols::transitionWithDuration(1, s); }, true,
         false, true},
        {"SplitRows", [](CCScene* s) { return CCTransitionSplitRows::transitionWithDuration(1, s); }, true,
         false, true},
        {"FadeTR", [](CCScene* s) { return CCTransitionFadeTR::transitionWithDuration(1, s); }, false, true,
         true},
        {"FadeBL", [](CCScene* s) { return CCTransitionFadeBL::transitionWithDuration(1, s); }, false, true,
         true},
        {"FadeUp", [](CCScene* s) { return CCTransitionFadeUp::transitionWithDuration(1, s); }, false, true,
         true},
        {"FadeDown", [](CCScene* s) { return CCTransitionFadeDown::transitionWithDuration(1, s); }, false,
         true, true},
    };
    CCScene* from = a.get();
    CCScene* to = b.get();
    for (const Case& c : cases) {
        RefPtr<CCTransitionScene> transition = c.make(to);
        ASSERT_TRUE(transition) << c.name;
        EXPECT_EQ(transition->isInSceneOnTop(), c.inOnTop) << c.name;
        director->replaceScene(transition.get());
        frame();
        EXPECT_EQ(to->visible(), c.inVisible) << c.name;
        EXPECT_EQ(from->visible(), c.outVisible) << c.name;
        ASSERT_TRUE(runUntilRunning(to)) << c.name << " never hands over";
        // After hand-over, the outgoing scene is visible again, whatever the transition did to it,
        // so it can serve as the incoming scene of the next case.
        EXPECT_TRUE(from->visible()) << c.name;
        EXPECT_EQ(transition->children() ? transition->children()->count() : 0u, 0u)
            << c.name << ": its picture leaves with it";
        frame();
        // One more frame, so the check sees the incoming scene drawn alone rather than the
        // transition's last frame.
        EXPECT_EQ(at(0.5, 0.5), to == b.get() ? kBlue : kRed) << c.name;
        // An active grid left on either scene would distort the next case's drawing.
        EXPECT_TRUE(from->grid() == nullptr || !from->grid()->active()) << c.name;
        EXPECT_TRUE(to->grid() == nullptr || !to->grid()->active()) << c.name;
        std::swap(from, to);
    }
}

TEST_F(PictureTransitions, TheWipeShowsTheSnapshotTakenAtEntry) {
    director->replaceScene(CCTransitionProgressHorizontal::transitionWithDuration(1, b.get()).get());
    frame();
    // Changes after entry do not show: the wipe shows the picture.
    static_cast<CCLayerColor*>(a->children()->objectAtIndex(0))->setColor(ccc3(0, 255, 0));
    // The horizontal wipe is also looked up under the kSceneRadial tag.
    const auto* timer = dynamic_cast<CCProgressTimer*>(director->runningScene()->getChildByTag(kSceneRadial));
    ASSERT_NE(timer, nullptr);
    runFor(0.5);
    // The picture shrinks towards the right edge, uncovering the incoming scene.
    const double left = 1 - timer->percentage() / 100;
    ASSERT_GT(left, 0.3);
    ASSERT_LT(left, 0.7);
    EXPECT_EQ(at(left - 0.15, 0.5), kBlue);
    EXPECT_EQ(at(left + 0.15, 0.5), kRed);
}

TEST_F(PictureTransitions, InOutGrowsTheIncomingPictureOverTheOutgoingScene) {
    director->replaceScene(CCTransitionProgressInOut::transitionWithDuration(1, b.get()).get());
    frame();
    runFor(0.5);
    // In InOut, the picture of b grows from the centre, so the centre is blue while the far corner
    // still shows a.
    EXPECT_TRUE(a->visible()) << "the outgoing scene stays visible under the picture";
    EXPECT_EQ(at(0.5, 0.5), kBlue);
    EXPECT_EQ(at(0.02, 0.02), kRed);
}

TEST_F(PictureTransitions, CrossFadeBlendsTheTwoPictures) {
    director->replaceScene(CCTransitionCrossFade::transitionWithDuration(1, b.get()).get());
    frame();
    runFor(0.5);
    // Mid-fade, both red and blue must lie strictly between 20 and 235, so neither picture is
    // fully showing.
    const Pixel mid = at(0.5, 0.5);
    EXPECT_GT(mid[0], 20);
    EXPECT_LT(mid[0], 235);
    EXPECT_GT(mid[2], 20);
    EXPECT_LT(mid[2], 235);
}

TEST(TileTransitionGrid, TwelveRowsAndColumnsInTheWindowsProportion) {
    const struct {
        CGSize win;
        double columns;
    } cases[] = {{{320, 480}, 8}, {{320, 568}, 6}, {{480, 320}, 18}, {{1024, 768}, 16}, {{100, 100}, 12}};
    for (const auto& c : cases) {
        const CGSize grid = engine::transition::tileGridSize(c.win);
        EXPECT_EQ(grid.width, c.columns) << c.win.width << " x " << c.win.height;
        EXPECT_EQ(grid.height, 12);
    }
}

TEST_F(PictureTransitions, TileTransitionsBreakTheOutgoingSceneIntoTheirGrid) {
    director->replaceScene(CCTransitionFadeUp::transitionWithDuration(1, b.get()).get());
    frame();
    // Two frames: the grid on the outgoing scene is only expected after the second one.
    frame();
    ASSERT_NE(a->grid(), nullptr);
    // 6 × 12 is what tileGridSize gives for a tall portrait window such as 320 × 568.
    EXPECT_EQ(a->grid()->gridSize().width, 6);
    EXPECT_EQ(a->grid()->gridSize().height, 12);
    runFor(0.5);
    // Rows fade from the bottom up: the lowest rows are gone, the top ones whole.
    EXPECT_EQ(at(0.5, 0.02), kBlue);
    EXPECT_EQ(at(0.5, 0.98), kRed);
    ASSERT_TRUE(runUntilRunning(b.get()));
}

TEST_F(PictureTransitions, PageTurnGridFollowsTheWindowsLongerSide) {
    // The phone is portrait: 12 columns, 16 rows.
    director->replaceScene(CCTransitionPageTurn::transitionWithDuration(1, b.get(), false).get());
    frame();
    frame();
    ASSERT_NE(a->grid(), nullptr);
    EXPECT_EQ(a->grid()->gridSize().width, 12);
    EXPECT_EQ(a->grid()->gridSize().height, 16);
    ASSERT_TRUE(runUntilRunning(b.get()));

    director->replaceScene(CCTransitionPageTurn::transitionWithDuration(1, a.get(), true).get());
    frame();
    frame();
    // Turning back, the grid is on the incoming page, which is a this time, and a stays visible.
    ASSERT_NE(a->grid(), nullptr) << "backwards, the incoming page turns";
    EXPECT_TRUE(a->visible());
    ASSERT_TRUE(runUntilRunning(a.get()));
}

} // namespace
