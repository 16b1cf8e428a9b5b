// Frames in which nothing shown changed are not drawn: the scheduler, actions
// and timers still run every tick, but the director draws and presents only
// after a change that shows. Each kind of change marks the frame (a table of
// them, from a still screen), running actions and living particles draw every
// frame until they end, and a script of scenes, transitions, particles and
// actions shows the same picture at every frame whether every frame is drawn
// or only the changed ones.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/core/CCScheduler.h"
#include "engine/director/CCDirector.h"
#include "engine/effects/CCActionGrid3D.h"
#include "engine/effects/CCGrid.h"
#include "engine/effects/CCParticleExamples.h"
#include "engine/gl/CCCamera.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/labels/CCLabelAtlas.h"
#include "engine/nodes/CCDrawNode.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCRenderTexture.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCSpriteBatchNode.h"
#include "engine/transitions/CCTransition.h"
#include "engine/transitions/CCTransitionGrid.h"
#include "platform/core/Random.h"
#include "platform/image/Image.h"
#include "tests/engine/director/FrameRecorder.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

using startest::FrameRecorder;
using startest::HeadlessDirector;

// Counts its timer's calls: a timer that runs every tick and shows nothing.
class Ticker : public CCNode {
public:
    CC_CONSTRUCTOR(Ticker, node)
    void tick(double /*dt*/) { ++ticks; }
    int ticks = 0;
};

// An 8 × 8 picture of four coloured squares, cached under `key`.
platform::Image squaresImage() {
    platform::Image image;
    image.width = image.height = 8;
    image.hasAlpha = true;
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) {
            const bool right = x >= 4, top = y >= 4;
            image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(right ? 255 : 40),
                                                     static_cast<std::uint8_t>(top ? 255 : 40),
                                                     static_cast<std::uint8_t>(right != top ? 200 : 0), 255});
        }
    return image;
}

// A scene holding one node of every kind that draws: a colour layer, a
// sprite, a sprite batch with two sprites, a character-map label on the
// same picture and a draw node.
struct Stage {
    Stage() {
        scene = CCScene::node();
        background = CCLayerColor::layerWithColor({20, 30, 90, 255});
        scene->addChild(background.get(), -1);
        const platform::Image image = squaresImage();
        sprite = CCSprite::spriteWithCGImage(&image, "frame-skip-squares");
        sprite->setPosition(ccp(60, 400));
        sprite->setScale(6);
        scene->addChild(sprite.get());
        batch = CCSpriteBatchNode::batchNodeWithTexture(sprite->texture());
        scene->addChild(batch.get());
        for (int i = 0; i < 2; ++i) {
            auto s = CCSprite::spriteWithTexture(sprite->texture());
            s->setPosition(ccp(150 + 60 * i, 300));
            s->setScale(4);
            batch->addChild(s.get());
            batched.push_back(s);
        }
        using Init = bool (CCLabelAtlas::*)(std::string_view, CCTexture2D*, unsigned long, unsigned long,
                                            unsigned long);
        digits = makeInit<CCLabelAtlas>(static_cast<Init>(&CCLabelAtlas::initWithString), "0123",
                                        sprite->texture(), 2UL, 2UL, static_cast<unsigned long>('0'));
        digits->setPosition(ccp(40, 200));
        digits->setScale(8);
        scene->addChild(digits.get());
        shapes = CCDrawNode::node();
        shapes->drawDot(ccp(250, 100), 20, ccc4f(1, 1, 0, 1));
        scene->addChild(shapes.get());
        ticker = Ticker::node();
        scene->addChild(ticker.get());
        // Drawing by itself (setAutoDraw) it would show new contents every
        // frame: off until a test turns it on.
        canvas = CCRenderTexture::renderTextureWithWidth(32, 32);
        canvas->setClearFlags(GL_COLOR_BUFFER_BIT);
        canvas->setClearColor(ccc4f(0, 0.5f, 0, 1));
        canvas->setPosition(ccp(280, 400));
        scene->addChild(canvas.get());
    }

    RefPtr<CCScene> scene;
    RefPtr<CCLayerColor> background;
    RefPtr<CCSprite> sprite;
    RefPtr<CCSpriteBatchNode> batch;
    std::vector<RefPtr<CCSprite>> batched;
    RefPtr<CCLabelAtlas> digits;
    RefPtr<CCDrawNode> shapes;
    RefPtr<Ticker> ticker;
    RefPtr<CCRenderTexture> canvas;
};

class FrameSkipping : public ::testing::Test {
protected:
    FrameSkipping() {
        stage.ticker->schedule(&Ticker::tick, 0);
        director->runWithScene(stage.scene.get());
        director->startAnimation();
        engine.loop.runUntil(0.5);
    }

    // Frames drawn while the loop runs `frames` more frames.
    std::uint64_t drawnIn(int frames) {
        const std::uint64_t drawn = director->drawnFrames();
        const std::uint64_t until = director->totalFrames() + static_cast<std::uint64_t>(frames);
        while (director->totalFrames() < until)
            engine.loop.runUntil(engine.now() + 1.0 / 60);
        return director->drawnFrames() - drawn;
    }

    HeadlessDirector engine{{.retina = false, .drawOnlyChangedFrames = true}};
    CCDirectorDisplayLink* director = engine.director;
    Stage stage;
};

TEST_F(FrameSkipping, AStillScreenIsNotDrawnAgainWhileItsFramesAndTimersGoOn) {
    const long presented = engine.backend->presentCount();
    const std::uint64_t frames = director->totalFrames();
    const int ticks = stage.ticker->ticks;
    const auto before = engine.backend->readPixels();

    EXPECT_EQ(drawnIn(30), 0u);
    EXPECT_EQ(engine.backend->presentCount(), presented) << "nothing is presented";
    EXPECT_EQ(director->totalFrames(), frames + 30) << "frames count ticks, drawn or not";
    EXPECT_EQ(stage.ticker->ticks, ticks + 30) << "the timer runs every tick";
    EXPECT_TRUE(engine.backend->readPixels() == before);

    // Asked to, the director draws and presents every frame.
    director->setDrawsEveryFrame(true);
    EXPECT_EQ(drawnIn(30), 30u);
    EXPECT_EQ(engine.backend->presentCount(), presented + 30);
    EXPECT_TRUE(engine.backend->readPixels() == before);
}

struct Change {
    const char* what;
    std::function<void(Stage&, CCDirectorDisplayLink&)> apply;
};

class EachChange : public FrameSkipping, public ::testing::WithParamInterface<Change> {};

// From a still screen, one change: the next frame is drawn, and the screen is
// still again after it.
TEST_P(EachChange, DrawsTheNextFrameOnceThenStandsStill) {
    ASSERT_EQ(drawnIn(2), 0u) << "the screen was not still";
    GetParam().apply(stage, *director);
    EXPECT_EQ(drawnIn(1), 1u) << GetParam().what << " did not mark the frame";
    EXPECT_EQ(drawnIn(3), 0u) << GetParam().what << " kept marking frames";
}

const Change kChanges[] = {
    {"a move", [](Stage& s, auto&) { s.sprite->setPosition(ccp(61, 400)); }},
    {"a turn", [](Stage& s, auto&) { s.sprite->setRotation(10); }},
    {"a scale", [](Stage& s, auto&) { s.shapes->setScale(1.5f); }},
    {"a skew", [](Stage& s, auto&) { s.digits->setSkewX(5); }},
    {"an anchor", [](Stage& s, auto&) { s.sprite->setAnchorPoint(ccp(0, 0)); }},
    {"hiding", [](Stage& s, auto&) { s.shapes->setVisible(false); }},
    {"a z order", [](Stage& s, auto&) { s.batched[0]->setZOrder(5); }},
    {"a child added",
     [](Stage& s, auto&) {
         s.scene->addChild(CCLayerColor::layerWithColor({1, 2, 3, 40}).get());
     }},
    {"a child removed", [](Stage& s, auto&) { s.shapes->removeFromParent(); }},
    {"a batched sprite removed", [](Stage& s, auto&) { s.batched[1]->removeFromParent(); }},
    {"a batched sprite moved", [](Stage& s, auto&) { s.batched[0]->setPosition(ccp(140, 310)); }},
    {"a batched sprite tinted",
     [](Stage& s, auto&) {
         s.batched[1]->setColor({255, 0, 0});
     }},
    {"a sprite tinted",
     [](Stage& s, auto&) {
         s.sprite->setColor({0, 255, 0});
     }},
    {"a sprite faded", [](Stage& s, auto&) { s.sprite->setOpacity(100); }},
    {"a sprite flipped", [](Stage& s, auto&) { s.sprite->setFlipX(true); }},
    {"a sprite's rectangle", [](Stage& s, auto&) { s.sprite->setTextureRect(CGRectMake(0, 0, 4, 4)); }},
    {"a layer's colour",
     [](Stage& s, auto&) {
         s.background->setColor({90, 30, 20});
     }},
    {"a layer's size", [](Stage& s, auto&) { s.background->setContentSize(CGSizeMake(100, 100)); }},
    {"a label's text", [](Stage& s, auto&) { s.digits->setString("3210"); }},
    {"a draw node's shape", [](Stage& s, auto&) { s.shapes->drawDot(ccp(50, 50), 10, ccc4f(1, 0, 0, 1)); }},
    {"a draw node cleared", [](Stage& s, auto&) { s.shapes->clear(); }},
    {"a texture's filtering", [](Stage& s, auto&) { s.sprite->texture()->setAntiAliasTexParameters(); }},
    {"a camera", [](Stage& s, auto&) { s.sprite->camera()->setEyeX(0, 0, 300); }},
    {"a grid",
     [](Stage& s, auto&) {
         auto grid = CCGrid3D::gridWithSize(CGSizeMake(2, 2));
         s.shapes->setGrid(grid.get());
         grid->setActive(true);
     }},
    {"a notification node",
     [](Stage&, auto& d) {
         d.setNotificationNode(CCLayerColor::layerWithColor({0, 0, 0, 60}).get());
     }},
    {"a scene replaced",
     [](Stage&, auto& d) {
         auto next = CCScene::node();
         next->addChild(CCLayerColor::layerWithColor({200, 0, 0, 255}).get());
         d.replaceScene(next.get());
     }},
    {"a render texture's clear colour", [](Stage& s, auto&) { s.canvas->setClearColor(ccc4f(1, 0, 0, 1)); }},
    {"a render texture's clear flags", [](Stage& s, auto&) { s.canvas->setClearFlags(0); }},
    {"a render texture's clear depth", [](Stage& s, auto&) { s.canvas->setClearDepth(0.5f); }},
    {"a render texture's clear stencil", [](Stage& s, auto&) { s.canvas->setClearStencil(1); }},
    {"a uniform set between frames",
     [](Stage&, auto&) {
         CCGLProgram* program =
             CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColorAlphaTest);
         program->use();
         program->setUniformLocationWithF1(program->uniformLocationForName(kCCUniformAlphaTestValue), 0.25f);
     }},
    {"a reshape", [](Stage&, auto& d) { d.reshapeProjection(d.winSize()); }},
    {"another projection", [](Stage&, auto& d) { d.setProjection(CCProjection3D); }},
    {"the display link restarted",
     [](Stage&, auto& d) {
         d.stopAnimation();
         d.startAnimation();
     }},
};

INSTANTIATE_TEST_SUITE_P(Kinds, EachChange, ::testing::ValuesIn(kChanges), [](const auto& instance) {
    std::string name = instance.param.what;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});

TEST_F(FrameSkipping, ARenderTextureDrawingByItselfDrawsEveryFrameUntilTurnedOff) {
    ASSERT_EQ(drawnIn(2), 0u) << "the screen was not still";
    stage.canvas->setAutoDraw(true);
    EXPECT_EQ(drawnIn(5), 5u);
    stage.canvas->setAutoDraw(false);
    EXPECT_EQ(drawnIn(1), 1u);
    drawnIn(1);
    EXPECT_EQ(drawnIn(3), 0u) << "a render texture no longer drawing still draws";
}

TEST_F(FrameSkipping, RunningActionsAndLivingParticlesDrawEveryFrameUntilTheyEnd) {
    stage.sprite->runAction(CCMoveBy::actionWithDuration(0.5, ccp(50, 0)).get());
    EXPECT_EQ(drawnIn(10), 10u);
    drawnIn(10);
    EXPECT_EQ(stage.sprite->numberOfRunningActions(), 0u);
    EXPECT_EQ(drawnIn(5), 0u) << "a finished action still draws";

    platform::ScopedEffectsRandomSource random([n = 1L]() mutable { return n = n * 48271 % 2147483647; });
    auto burst = CCParticleExplosion::node();
    burst->setAutoRemoveOnFinish(true);
    stage.scene->addChild(burst.get());
    EXPECT_EQ(drawnIn(10), 10u);
    // The explosion's particles live up to about 7 s.
    int frames = 0;
    while (burst->parent() && frames < 600)
        frames += 10, drawnIn(10);
    ASSERT_EQ(burst->parent(), nullptr) << "the explosion never ended";
    drawnIn(1);
    EXPECT_EQ(drawnIn(5), 0u) << "a finished particle system still draws";
}

TEST_F(FrameSkipping, StatisticsDrawEveryFrameAndAPausedDirectorDrawsNothing) {
    director->setDisplayStats(true);
    EXPECT_EQ(drawnIn(8), 8u);
    director->setDisplayStats(false);
    drawnIn(1);

    director->pause();
    engine.loop.runUntil(engine.now() + 0.5); // the display link's restart draws once
    const std::uint64_t frames = director->totalFrames();
    const std::uint64_t drawn = director->drawnFrames();
    engine.loop.runUntil(engine.now() + 2);
    EXPECT_EQ(director->totalFrames(), frames + 8) << "a paused director ticks four times a second";
    EXPECT_EQ(director->drawnFrames(), drawn) << "and draws nothing";
    director->resume();
    EXPECT_EQ(drawnIn(3), 1u) << "resuming draws the window once";
}

// A script of scenes, transitions (a cross fade through render textures, a
// grid split, a colour fade), particles, eased actions and still stretches,
// recorded once drawing every frame and once drawing only changed frames.
struct ScriptRun {
    explicit ScriptRun(bool everyFrame) {
        HeadlessDirector engine({.retina = false, .drawOnlyChangedFrames = !everyFrame});
        std::srand(7);
        std::minstd_rand generator(11);
        platform::ScopedEffectsRandomSource random(
            [&] { return static_cast<long>(generator() & 0x7fffffff); });
        FrameRecorder recorder(engine.loop, *engine.backend, *engine.director);
        CCDirectorDisplayLink* director = engine.director;
        const auto at = [&](double time) { engine.loop.runUntil(time); };

        Stage first;
        director->runWithScene(first.scene.get());
        director->startAnimation();
        at(0.5);
        first.sprite->runAction(
            CCEaseInOut::actionWithAction(CCMoveBy::actionWithDuration(0.6, ccp(120, -80)).get(), 2).get());
        first.batched[0]->runAction(CCTintTo::actionWithDuration(0.4, 255, 60, 60).get());
        at(1.5);
        first.digits->setString("2301");
        at(2.0);

        Stage second;
        auto sun = CCParticleSun::node();
        sun->setDuration(0.8f);
        sun->setAutoRemoveOnFinish(true);
        second.scene->addChild(sun.get());
        director->replaceScene(CCTransitionCrossFade::transitionWithDuration(0.5, second.scene.get()).get());
        at(4.0);
        second.shapes->runAction(CCFadeTo::actionWithDuration(0.3, 80).get());
        at(5.0);

        Stage third;
        director->replaceScene(CCTransitionSplitCols::transitionWithDuration(0.6, third.scene.get()).get());
        at(6.5);
        third.shapes->runAction(CCWaves3D::actionWithDuration(0.5, CGSizeMake(4, 4), 2, 6).get());
        at(7.5);
        Stage fourth;
        director->replaceScene(CCTransitionFade::transitionWithDuration(0.5, fourth.scene.get()).get());
        at(9.0);
        recorder.finish();
        frames = recorder.frames;
        total = director->totalFrames();
        drawn = director->drawnFrames();
    }

    startest::RecordedFrames frames;
    std::uint64_t total = 0, drawn = 0;
};

TEST(FrameSkipScript, ScenesTransitionsParticlesAndActionsShowTheSameFramesDrawnOrSkipped) {
    const ScriptRun everyFrame(true);
    const ScriptRun changedOnly(false);
    ASSERT_EQ(everyFrame.total, changedOnly.total);
    EXPECT_EQ(everyFrame.drawn, everyFrame.total);
    EXPECT_LT(changedOnly.drawn, everyFrame.drawn * 3 / 4) << "the still stretches were drawn";
    startest::expectSameFrames(everyFrame.frames, changedOnly.frames, "the script");
}

} // namespace
