/*
 * Exercises the headless backend that stands in for a device. A device profile fixes the view
 * bounds, and a GL ES 2 context renders into an offscreen framebuffer sized from those bounds
 * times the content scale. readPixels returns that framebuffer top row first. The backend is also
 * the event source of a RunLoop running on its virtual clock, so scripted touches and life-cycle
 * events arrive at their times, between DisplayLink frames. Script steps that do not fit the
 * current finger state are dropped and counted.
 */
#include <GLES2/gl2.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/DisplayLink.h"
#include "platform/core/RunLoop.h"
#include "platform/headless/HeadlessBackend.h"

using namespace platform;

namespace {

// Gives the bytes of pixel (x, y) in a tightly packed RGBA buffer read top row first. For a
// 750-wide drawable, (10, 10) starts at byte (10*750+10)*4 = 30040.
std::array<std::uint8_t, 4> pixelAt(const std::vector<std::uint8_t>& rgba, PixelSize size, int x, int y) {
    const size_t i = (size_t(y) * size_t(size.width) + size_t(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

TEST(HeadlessBackend, DrawableFollowsTheViewBoundsAndScaleAndReadsBackTopRowFirst) {
    auto backend = HeadlessBackend::create({.device = findDeviceProfile("tall-phone")});
    EXPECT_EQ(currentDevice().name, "tall-phone");
    EXPECT_EQ(backend->viewBounds(), (Size{375, 812}));
    ASSERT_TRUE(backend->createContext({})) << backend->error();
    EXPECT_TRUE(backend->isCurrent());
    EXPECT_EQ(backend->drawableSize(), (PixelSize{375, 812}));
    // Without a requested format, the context here comes up as RGB565.
    EXPECT_EQ(backend->colorFormat(), ColorFormat::RGB565);

    backend->setContentScale(2);
    // resizeDrawable rebuilds storage for the new scale: 375x812 points at scale 2 give 750x1624
    // pixels, and the backend's framebuffer stays bound afterwards.
    ASSERT_TRUE(backend->resizeDrawable());
    const PixelSize size = backend->drawableSize();
    EXPECT_EQ(size, (PixelSize{750, 1624}));
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), backend->framebuffer());

    // Red at the top (GL's high rows), blue below.
    glViewport(0, 0, size.width, size.height);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // The scissor covers GL rows 812 to 1623, the upper half of the image, since GL counts rows
    // from the bottom.
    glScissor(0, size.height / 2, size.width, size.height / 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_TRUE(backend->present());
    const auto pixels = backend->readPixels();
    ASSERT_EQ(pixels.size(), size_t(size.width) * size_t(size.height) * 4);
    // The read-back is top row first, so row 10 lies in the red half. Row 1600, which is GL row
    // 1624 - 1 - 1600 = 23, lies in the blue half.
    EXPECT_EQ(pixelAt(pixels, size, 10, 10), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(pixels, size, 700, 1600), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(backend->presentCount(), 1);

    // Creating a context again replaces the current one and keeps the drawable at the scale
    // already set.
    ASSERT_TRUE(backend->createContext({.colorFormat = ColorFormat::RGBA8}));
    EXPECT_EQ(backend->colorFormat(), ColorFormat::RGBA8);
    EXPECT_EQ(backend->drawableSize(), (PixelSize{750, 1624})) << "the scale stays with the view";
    // Once the context is destroyed, every call that needs it returns false or an empty result.
    backend->destroyContext();
    EXPECT_FALSE(backend->hasContext());
    EXPECT_FALSE(backend->makeCurrent());
    EXPECT_TRUE(backend->readPixels().empty());
    EXPECT_FALSE(backend->present());
}

// A small frame loop as the engine will run it: a display link at 30 frames
// per second drawing a colour per frame, stopped in the background, with
// scripted touches and life-cycle events arriving in between.
TEST(HeadlessBackend, WholeFrameLoopRunsOnTheVirtualClockWithScriptedInput) {
    // startTime 100 puts the virtual clock at 100 s, so the refresh numbers checked below are
    // close to 6000 sixtieths of a second.
    auto backend = HeadlessBackend::create({.device = findDeviceProfile("small-phone"), .startTime = 100});
    ASSERT_TRUE(backend->createContext({.colorFormat = ColorFormat::RGBA8})) << backend->error();
    RunLoop loop(backend->clock());
    loop.setEventSource(backend.get());

    std::vector<double> frames;
    std::vector<std::string> log;
    std::shared_ptr<DisplayLink> link;
    const auto frame = [&](DisplayLink& l) {
        frames.push_back(l.timestamp());
        ASSERT_TRUE(backend->makeCurrent());
        // Odd frame counts clear to red and even ones to green, so the last frame drawn decides
        // the colour that reads back.
        const float shade = float(frames.size() % 2);
        glClearColor(shade, 1 - shade, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        backend->present();
    };
    const auto startLink = [&] {
        link = DisplayLink::create(frame);
        // An interval of 2 draws on every other refresh, which is why only odd refresh numbers
        // appear below.
        link->setFrameInterval(2);
        link->addToRunLoop(loop);
    };
    backend->setLifeCycleHandler([&](LifeCycleEvent e) {
        log.push_back(lifeCycleEventName(e));
        // The link is invalidated on entering the background and a fresh one is created on return,
        // so no frames are drawn between 100.2 s and 101.0 s.
        if (e == LifeCycleEvent::DidEnterBackground) link->invalidate();
        if (e == LifeCycleEvent::WillEnterForeground) startLink();
    });
    backend->setTouchHandler([&](TouchPhase phase, std::span<const Touch> touches) {
        for (const Touch& t : touches) {
            EXPECT_EQ(t.phase, phase);
            log.push_back("touch " + std::to_string(t.id) + " " + std::to_string(int(phase)) + " at " +
                          std::to_string(int(t.location.x)) + "," + std::to_string(int(t.location.y)) +
                          " from " + std::to_string(int(t.previousLocation.x)) + " after " +
                          std::to_string(frames.size()) + " frames");
        }
    });

    // Times are in seconds on the backend's clock. 100.05 s falls at refresh 6003, yet the log
    // expects only the frame at 6001 before this touch.
    backend->scriptTouch(100.05, TouchPhase::Began, 1, {10, 20});
    backend->scriptTouch(100.08, TouchPhase::Moved, 1, {15, 25});
    backend->scriptTouch(100.10, TouchPhase::Ended, 1, {16, 26});
    backend->scriptLifeCycle(100.2, LifeCycleEvent::WillResignActive);
    backend->scriptLifeCycle(100.2, LifeCycleEvent::DidEnterBackground);
    backend->scriptLifeCycle(101.0, LifeCycleEvent::WillEnterForeground);
    backend->scriptLifeCycle(101.0, LifeCycleEvent::DidBecomeActive);
    backend->scriptTouch(101.01, TouchPhase::Began, 1, {1, 2}); // a new press of the same finger

    startLink();
    loop.runUntil(101.1);
    link->invalidate();

    // A Began touch reports its own location as the previous one. Moved and Ended report the last
    // delivered position. The second press, though scripted as finger 1, arrives with id 2.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "touch 1 0 at 10,20 from 10 after 1 frames",
                       "touch 1 1 at 15,25 from 10 after 2 frames",
                       "touch 1 2 at 16,26 from 15 after 3 frames",
                       "WillResignActive",
                       "DidEnterBackground",
                       "WillEnterForeground",
                       "DidBecomeActive",
                       "touch 2 0 at 1,2 from 1 after 6 frames",
                   }));
    // Refreshes 6001, 6003, ... up to the background at 100.2 s (refresh
    // 6012), none while in the background, then from refresh 6061 again.
    std::vector<long long> refreshes;
    // Multiplying a timestamp by 60 gives its refresh number; the first frame after startLink is
    // at 100 s + 1/60, which is refresh 6001.
    for (double t : frames)
        refreshes.push_back(std::llround(t * 60));
    // 101.1 s is refresh 6066, so the second link draws refreshes 6061, 6063 and 6065. That makes
    // nine frames in all, each presented once.
    EXPECT_EQ(refreshes, (std::vector<long long>{6001, 6003, 6005, 6007, 6009, 6011, 6061, 6063, 6065}));
    EXPECT_EQ(backend->presentCount(), 9);
    EXPECT_EQ(backend->clock().now(), 101.1);
    EXPECT_EQ(backend->pendingScriptEvents(), 0u);

    // The last frame (the ninth: shade 1) is what reads back.
    const auto pixels = backend->readPixels();
    // The ninth frame has frames.size() % 2 = 1, so its shade is 1 and its clear colour is (1, 0,
    // 0, 1).
    EXPECT_EQ(pixelAt(pixels, backend->drawableSize(), 5, 5), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST(HeadlessBackend, ScriptedStepsKeepOrderGroupFingersAndDropWhatDoesNotFit) {
    auto backend = HeadlessBackend::create();
    std::vector<std::string> log;
    backend->setTouchHandler([&](TouchPhase phase, std::span<const Touch> touches) {
        std::string line = "phase " + std::to_string(int(phase)) + ":";
        for (const Touch& t : touches)
            line += " " + std::to_string(t.id) + "@" + std::to_string(int(t.location.x));
        log.push_back(line);
    });
    backend->setLifeCycleHandler([&](LifeCycleEvent e) { log.push_back(lifeCycleEventName(e)); });

    // Both fingers go down in one step and reach the handler as a single call carrying both
    // touches.
    backend->scriptTouches(2, TouchPhase::Began, {{1, {10, 0}}, {2, {20, 0}}});
    backend->scriptTouch(1, TouchPhase::Moved, 3, {5, 0});                      // finger 3 is not down
    backend->scriptTouch(2, TouchPhase::Began, 1, {11, 0});                     // finger 1 is already down
    // Only the first entry for finger 2 is kept; the duplicate in the same step counts as one
    // rejected step.
    backend->scriptTouches(3, TouchPhase::Moved, {{2, {21, 0}}, {2, {22, 0}}}); // listed twice
    backend->scriptLifeCycle(3, LifeCycleEvent::DidReceiveMemoryWarning);
    // The log shows this cancel at 10, finger 1's last delivered location, not at the scripted 99.
    // Phase 3 is the cancel.
    backend->scriptTouch(4, TouchPhase::Cancelled, 1, {99, 0});
    backend->scriptTouch(4, TouchPhase::Ended, 2, {23, 0});
    backend->scriptTouch(4, TouchPhase::Ended, 2, {23, 0}); // already up

    RunLoop loop(backend->clock());
    loop.setEventSource(backend.get());
    loop.runUntil(3.5);
    // At 3.5 s the three steps set for time 4 are still counted as pending, including finger 2's
    // second Ended.
    EXPECT_EQ(backend->pendingScriptEvents(), 3u);
    loop.run(); // nothing but the script left: runs it out and returns
    EXPECT_EQ(log, (std::vector<std::string>{"phase 0: 1@10 2@20", "phase 1: 2@21", "DidReceiveMemoryWarning",
                                             "phase 3: 1@10", "phase 2: 2@23"}));
    // Four steps are rejected: finger 3 moving while not down, finger 1 beginning again, finger 2
    // listed twice in one step, and finger 2 ending a second time.
    EXPECT_EQ(backend->rejectedScriptSteps(), 4u);
    // run() returns once the script is used up, which leaves the clock at the last step's time, 4
    // s.
    EXPECT_EQ(backend->clock().now(), 4);
}

} // namespace
