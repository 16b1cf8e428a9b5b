// The engine host on the window backend: run() ends as it does headless,
// at once when no frames can come and at its budget once they do, though
// the window's clock is the machine's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/host/EngineHost.h"
#include "engine/nodes/CCScene.h"
#include "platform/core/ccLog.h"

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

} // namespace
