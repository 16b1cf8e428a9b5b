// The demo scene run headless by the director at 30 frames per second: what
// the frames show, read back from the drawable; the frame count and the time
// the scheduler hands out; touches reaching the pad and the scene by
// priority; the built-in shader programs compiled and cached.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <string>
#include <vector>

#include "engine/director/CCDirector.h"
#include "engine/gl/CCShaderCache.h"
#include "tests/engine/director/HeadlessDirector.h"
#include "tests/support/ResidentMemory.h"
#include "tools/star_demo/DemoScene.h"

using demo::DemoScene;
using platform::TouchPhase;
using startest::HeadlessDirector;

namespace {

using Rgb = std::array<int, 3>;

Rgb rgb(ccColor4B c) {
    return {c.r, c.g, c.b};
}

struct Probe {
    const char* what;
    CGPoint point; // in the window's points
    ccColor4B color;
};

// The phone's window: 320 × 568 points at scale 2.
const std::vector<Probe> kPhoneFrame = {
    {"background", {160, 540}, demo::kBlue},
    {"background", {250, 160}, demo::kBlue},
    {"red quad", {70, 498}, demo::kRed},
    {"red quad", {25, 545}, demo::kRed},
    {"hexagon", {160, 284}, demo::kGreen},
    {"hexagon", {160, 320}, demo::kGreen},
    {"checker, lower left", {40, 40}, demo::kWhite},
    {"checker, lower right", {80, 40}, demo::kBlack},
    {"checker, upper left", {40, 80}, demo::kBlack},
    {"checker, upper right", {80, 80}, demo::kWhite},
    {"pad", {250, 70}, demo::kYellow},
};

class DemoSceneTest : public ::testing::Test {
protected:
    Rgb at(CGPoint point, const std::vector<std::uint8_t>& frame) {
        const double scale = engine.director->contentScaleFactor();
        const auto p =
            engine.pixel(static_cast<int>(point.x * scale), static_cast<int>(point.y * scale), &frame);
        return {p[0], p[1], p[2]};
    }

    void start() {
        scene = DemoScene::node();
        ASSERT_NE(scene, nullptr);
        engine.director->runWithScene(scene.get());
        engine.director->startAnimation();
    }

    // As the demo runs: only changed frames drawn.
    HeadlessDirector engine{{.drawOnlyChangedFrames = true}};
    RefPtr<DemoScene> scene;
};

TEST_F(DemoSceneTest, DrawsEveryNodeWithTheBuiltInProgramsAtThirtyFramesPerSecond) {
    start();
    ASSERT_TRUE(engine.loop.runUntil(1.0));

    // The frame drawn at once by runWithScene, then one every second refresh.
    EXPECT_EQ(engine.director->totalFrames(), 31u);
    EXPECT_EQ(engine.backend->presentCount(), 31);
    EXPECT_EQ(engine.director->frameInterval(), 2);
    // The first display-link frame has no time; each later one 2/60 s.
    EXPECT_NEAR(scene->hexagon()->elapsed(), 29 * 2.0 / 60, 1e-9);
    EXPECT_NEAR(scene->hexagon()->rotation(), 90 * 29 * 2.0 / 60, 1e-3);

    const auto frame = engine.backend->readPixels();
    ASSERT_EQ(engine.backend->drawableSize(), (platform::PixelSize{640, 1136}));
    for (const Probe& probe : kPhoneFrame)
        EXPECT_EQ(at(probe.point, frame), rgb(probe.color)) << probe.what;

    // Five nodes, five draw calls a frame (the statistics are off, so no one
    // sets the count back).
    const std::uint64_t before = CCDrawCallCount;
    engine.director->drawScene();
    EXPECT_EQ(CCDrawCallCount - before, 5u);
}

TEST_F(DemoSceneTest, TheBuiltInProgramsAreCompiledLinkedAndCachedByKey) {
    start();
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    for (const char* key :
         {kCCShader_PositionTextureColor, kCCShader_PositionTextureColorAlphaTest, kCCShader_PositionColor,
          kCCShader_PositionTexture, kCCShader_PositionTexture_uColor, kCCShader_PositionTextureA8Color,
          kCCShader_Position_uColor, kCCShader_PositionLengthTexureColor}) {
        CCGLProgram* program = cache->programForKey(key);
        ASSERT_NE(program, nullptr) << key;
        EXPECT_EQ(cache->programForKey(key), program) << key;
        GLint linked = 0;
        glGetProgramiv(program->program(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE) << key;
    }
    EXPECT_EQ(scene->redQuad()->shaderProgram(), cache->programForKey(kCCShader_PositionColor));
    EXPECT_EQ(scene->hexagon()->shaderProgram(), cache->programForKey(kCCShader_Position_uColor));
    EXPECT_EQ(scene->checker()->shaderProgram(), cache->programForKey(kCCShader_PositionTextureColor));
}

// Two runs of the same script give the same frames bit for bit; frames of one
// run differ where the hexagon has turned.
TEST(DemoSceneFrames, AreTheSameOnEveryRunAndFollowTheHexagon) {
    const auto run = [](double until) {
        HeadlessDirector engine;
        const auto scene = DemoScene::node();
        engine.director->runWithScene(scene.get());
        engine.director->startAnimation();
        engine.loop.runUntil(until);
        return engine.backend->readPixels();
    };
    const auto first = run(0.5);
    const auto again = run(0.5);
    const auto later = run(0.75);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == again);
    ASSERT_EQ(first.size(), later.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < first.size(); i += 4)
        differing += first[i] != later[i] || first[i + 1] != later[i + 1] || first[i + 2] != later[i + 2];
    EXPECT_GT(differing, 100u);
    EXPECT_LT(differing, 640u * 1136u / 10);
}

TEST_F(DemoSceneTest, TouchesReachThePadFirstAndTheSceneOnlyWhenThePadRefusesThem) {
    start();
    // View points from the top left: the pad's centre is GL (250, 70).
    engine.backend->scriptTouch(0.20, TouchPhase::Began, 1, {250, 498});
    engine.backend->scriptTouch(0.25, TouchPhase::Ended, 1, {250, 498});
    // A touch that begins elsewhere: the pad refuses it, the scene gets it.
    engine.backend->scriptTouch(0.30, TouchPhase::Began, 2, {160, 100});
    engine.backend->scriptTouch(0.35, TouchPhase::Moved, 2, {165, 105});
    engine.backend->scriptTouch(0.40, TouchPhase::Ended, 2, {165, 105});
    // One that begins on the pad and ends away from it: claimed and
    // swallowed all the way, but no tap.
    engine.backend->scriptTouch(0.45, TouchPhase::Began, 3, {260, 490});
    engine.backend->scriptTouch(0.50, TouchPhase::Moved, 3, {100, 300});
    engine.backend->scriptTouch(0.55, TouchPhase::Ended, 3, {100, 300});
    ASSERT_TRUE(engine.loop.runUntil(1.0));

    EXPECT_EQ(scene->pad()->taps(), 1);
    EXPECT_EQ(scene->touchesSeen(), (std::array<int, 4>{1, 1, 1, 0}));
    const auto frame = engine.backend->readPixels();
    EXPECT_EQ(at({250, 70}, frame), rgb(demo::kMagenta));
    EXPECT_EQ(at({160, 284}, frame), rgb(demo::kGreen));
}

TEST_F(DemoSceneTest, APausedDirectorTicksFourTimesASecondAndMovesNothing) {
    start();
    ASSERT_TRUE(engine.loop.runUntil(0.5));
    const float rotation = scene->hexagon()->rotation();
    const long presented = engine.backend->presentCount();
    const std::uint64_t frames = engine.director->totalFrames();
    engine.director->pause();
    ASSERT_TRUE(engine.loop.runUntil(1.5));
    EXPECT_EQ(engine.director->totalFrames() - frames, 4u);
    // Nothing moves: only the restart of the display link draws the window.
    EXPECT_EQ(engine.backend->presentCount() - presented, 1);
    EXPECT_EQ(scene->hexagon()->rotation(), rotation);
    // Touches still arrive: input does not wait for the scheduler.
    engine.backend->scriptTouch(1.6, TouchPhase::Began, 1, {250, 498});
    engine.backend->scriptTouch(1.7, TouchPhase::Ended, 1, {250, 498});
    ASSERT_TRUE(engine.loop.runUntil(2.0));
    EXPECT_EQ(scene->pad()->taps(), 1);
    EXPECT_EQ(at({250, 70}, engine.backend->readPixels()), rgb(demo::kMagenta));
}

// Headless frames leave nothing behind in the driver: the memory after
// 3,000 frames is that after 300 but for the software driver's one-time
// growth of a few megabytes between them, and it no longer moves after 1,500
// (it grew by about 0.1 MB a frame while nothing carried the queued commands
// out).
TEST_F(DemoSceneTest, MemoryStaysFlatOverThousandsOfFrames) {
    if (!startest::kResidentMemoryIsMeaningful) GTEST_SKIP() << "resident memory under a sanitizer";
    start();
    const auto residentAfter = [&](std::uint64_t n) {
        while (engine.director->totalFrames() < n)
            engine.loop.runUntil(engine.now() + 1);
        return static_cast<double>(startest::residentBytes()) / (1024 * 1024);
    };
    const double after300 = residentAfter(300), after1500 = residentAfter(1500),
                 after3000 = residentAfter(3000);
    ASSERT_GT(after300, 0);
    EXPECT_EQ(engine.director->drawnFrames(), engine.director->totalFrames()) << "the hexagon turns";
    EXPECT_LT(after3000 - after300, 16)
        << "MiB after 300, 1500, 3000 frames: " << after300 << ", " << after1500 << ", " << after3000;
    EXPECT_LT(after3000 - after1500, 2)
        << "MiB after 300, 1500, 3000 frames: " << after300 << ", " << after1500 << ", " << after3000;
}

} // namespace
