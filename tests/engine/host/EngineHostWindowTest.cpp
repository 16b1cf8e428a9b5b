// The engine host on the window backend: run() ends as it does headless,
// at once when no frames can come and at its budget once they do, though
// the window's clock is the machine's.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/host/EngineHost.h"
#include "engine/nodes/CCScene.h"
#include "platform/core/DisplayLink.h"
#include "platform/core/ccLog.h"
#include "tests/support/GLPixels.h"

namespace {

using host::EngineHost;

TEST(EngineHostWindow, RunEndsAtOnceWithoutFramesAndAtItsBudgetWithThem) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display; run through run-under-xvfb.sh";
    std::string error;
    auto host = EngineHost::start({.backend = "sdl", .device = platform::findDeviceProfile("phone")}, &error);
    ASSERT_TRUE(host) << error;
    {
        CCLogCapture log;
        EXPECT_EQ(host->run({.frames = 5}), 0u) << "no scene, nothing waiting";
        EXPECT_EQ(log.count(CCLogItem::HOST_RUN_NO_FRAMES), 1u);
    }
    {
        // A scene started by a delayed call, as a program's first scene may be.
        CCLogCapture log;
        const RefPtr<CCScene> scene = CCScene::node();
        host->loop().performAfterDelay(&log, 0.05, [&] {
            host->director()->runWithScene(scene.get());
            host->director()->viewWillAppear(false);
        });
        EXPECT_EQ(host->run({.frames = 5}), 5u);
        EXPECT_EQ(log.count(CCLogItem::HOST_RUN_NO_FRAMES), 0u);
        // Stopped for good: the next run says so and ends.
        host->director()->stopAnimation();
        EXPECT_EQ(host->run({.frames = 50}), 5u);
        EXPECT_EQ(log.count(CCLogItem::HOST_RUN_NO_FRAMES), 1u);
    }
}

// A view that keeps its frames finds the last frame under the next one on
// the window too: drawn on the window where its display keeps the back
// buffer (EGL), off screen where it cannot (GLX), single- or multisampled.
TEST(EngineHostWindow, AKeptViewFindsTheLastFrameUnderTheNext) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display; run through run-under-xvfb.sh";
    using Rgba = std::array<std::uint8_t, 4>;
    for (const unsigned samples : {0u, 4u}) {
        SCOPED_TRACE(samples);
        std::string error;
        // One drawable pixel per window pixel: the window can be the drawable.
        auto host = EngineHost::start({.backend = "sdl",
                                       .device = platform::findDeviceProfile("phone"),
                                       .retina = host::Retina::Off,
                                       .pixelFormat = kEAGLColorFormatRGBA8,
                                       .preserveBackbuffer = true,
                                       .samples = samples,
                                       .windowHeight = 568},
                                      &error);
        ASSERT_TRUE(host) << error;
        CCGLView* view = host->view();
        ASSERT_TRUE(view->makeContextCurrent());
        EXPECT_TRUE(view->renderer()->preservesBackbuffer());
        glViewport(0, 0, 320, 568);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glFillPixel(10, 20, 1, 0); // frame 1: one red pixel
        view->swapBuffers();
        glFillPixel(30, 40, 0, 1); // frame 2: one green pixel, nothing cleared
        view->swapBuffers();
        EXPECT_EQ(glPixelAt(10, 20), (Rgba{255, 0, 0, 255})) << "frame 1's pixel survives two swaps";
        EXPECT_EQ(glPixelAt(30, 40), (Rgba{0, 255, 0, 255}));
        EXPECT_EQ(glPixelAt(50, 60), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// eachRefresh on the window, whose clock is the machine's: each call comes
// on a refresh of the display link's grid, never ahead of it (the i-th call
// no earlier than the i-th refresh after the start), and run() ends on the
// first call that sees its budget drawn, 90 frames at 30 a second taking
// their 179 refreshes at least. That much holds however the process is
// scheduled. How many refreshes a late wake makes up is the host's rule,
// checked exactly on the virtual clock (EngineHost's
// EachRefreshMakesUpForAStallUpToASecond): here the process may be stopped
// between the host's reading of the clock and the test's, so a count
// against the test's readings could fail while the host is right.
TEST(EngineHostWindow, EachRefreshIsCalledOnTheGridUntilTheBudget) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display; run through run-under-xvfb.sh";
    std::string error;
    auto host = EngineHost::start({.backend = "sdl", .device = platform::findDeviceProfile("phone")}, &error);
    ASSERT_TRUE(host) << error;
    const platform::Clock& clock = host->loop().clock();
    using platform::DisplayLink;
    // Read before the display link starts: its first frame comes after this.
    const long long start = DisplayLink::refreshIndex(clock.now());
    const RefPtr<CCScene> scene = CCScene::node();
    host->director()->runWithScene(scene.get());
    host->director()->viewWillAppear(false);
    struct Call {
        long long passed; // refreshes since the start
        unsigned long frames;
    };
    std::vector<Call> calls;
    const unsigned long frames = host->director()->totalFrames() + 90;
    ASSERT_EQ(host->run({.frames = frames,
                         .eachRefresh =
                             [&](unsigned long drawn) {
                                 calls.push_back({DisplayLink::refreshIndex(clock.now()) - start, drawn});
                             }}),
              frames);
    const long long end = DisplayLink::refreshIndex(clock.now()) - start;
    ASSERT_FALSE(calls.empty());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        ASSERT_LE(static_cast<long long>(i) + 1, calls[i].passed) << "call " << i << " ahead of the grid";
        if (i + 1 < calls.size()) {
            ASSERT_LT(calls[i].frames, frames) << "call " << i << " saw the budget drawn";
        }
    }
    EXPECT_EQ(calls.back().frames, frames) << "the run ends on the call that sees its budget drawn";
    EXPECT_GE(end, 179) << "90 frames at 30 a second, the first at a refresh after the start";
}

} // namespace
