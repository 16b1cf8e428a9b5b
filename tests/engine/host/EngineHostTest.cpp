// The engine host: backends chosen by name, start-up as the game starts,
// and a teardown that leaves nothing behind, so hosts follow one another in
// one process.

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/CCFileUtils.h"
#include "engine/core/ScreenInfo.h"
#include "engine/core/ccEngineContext.h"
#include "engine/host/EngineHost.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/core/DisplayLink.h"
#include "platform/core/Resources.h"
#include "platform/core/ccLog.h"
#include "platform/headless/HeadlessBackend.h"
#include "tests/support/ScopedEnv.h"

using host::EngineHost;
using platform::LifeCycleEvent;

namespace {

const platform::DeviceProfile* device(const char* name) {
    return platform::findDeviceProfile(name);
}

TEST(BackendDrivers, AreChosenByNameAndAWindowNeedsADisplay) {
    EXPECT_EQ(host::backendDriverNames(), "sdl, headless");
    std::string error;
    EXPECT_STREQ(host::chooseBackendDriver("headless", &error)->name, "headless");
    EXPECT_STREQ(host::chooseBackendDriver("sdl", &error)->name, "sdl");

    EXPECT_EQ(host::chooseBackendDriver("x11", &error), nullptr);
    EXPECT_EQ(error, "unknown backend \"x11\"; known backends: sdl, headless");

    ScopedEnv display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr),
        video("SDL_VIDEODRIVER", nullptr);
    EXPECT_FALSE(host::hasDisplay());
    error.clear();
    EXPECT_EQ(host::chooseBackendDriver("", &error), nullptr) << "no window nobody can see";
    EXPECT_NE(error.find("no display: run with --backend=headless"), std::string::npos) << error;
    {
        ScopedEnv set("DISPLAY", ":99");
        EXPECT_STREQ(host::chooseBackendDriver("", &error)->name, "sdl");
    }
    // The same through the host: nothing is left half started.
    EXPECT_EQ(EngineHost::start({}, &error), nullptr);
    EXPECT_NE(error.find("no display"), std::string::npos) << error;
    EXPECT_EQ(EngineHost::current(), nullptr);
    EXPECT_EQ(platform::Backend::current(), nullptr);
    EXPECT_EQ(CCDirector::currentDirector(), nullptr);
}

TEST(EngineHost, StartsTheEngineAsTheGameStartsIt) {
    std::string error;
    auto host = EngineHost::start({.backend = "headless", .device = device("phone")}, &error);
    ASSERT_TRUE(host) << error;
    EXPECT_STREQ(host->backendName(), "headless");
    ASSERT_NE(host->headless(), nullptr);
    EXPECT_EQ(EngineHost::current(), host.get());
    EXPECT_EQ(platform::Backend::current(), &host->backend());
    EXPECT_EQ(platform::RunLoop::mainRunLoop(), &host->loop());
    EXPECT_EQ(CCDirector::currentDirector(), host->director());
    EXPECT_EQ(host->director()->view(), host->view());
    EXPECT_EQ(host->director()->animationInterval(), 1.0 / 30);
    EXPECT_EQ(host->director()->projection(), CCProjection2D);
    EXPECT_EQ(host->director()->contentScaleFactor(), 2) << "retina on a phone";
    EXPECT_EQ(host->view()->pixelFormat(), kEAGLColorFormatRGB565);
    EXPECT_EQ(host->headless()->drawableSize(), (platform::PixelSize{640, 1136}));
    EXPECT_TRUE(CGSizeEqualToSize(host->director()->winSize(), CGSizeMake(320, 568)));

    // A second host while one runs is refused, and the first is untouched.
    EXPECT_EQ(EngineHost::start({.backend = "headless"}, &error), nullptr);
    EXPECT_EQ(error, "an engine host is running already");
    EXPECT_EQ(EngineHost::current(), host.get());

    // Headless runs end by themselves: at the frames asked for, or the default.
    host->director()->runWithScene(CCScene::node().get());
    host->director()->viewWillAppear(false);
    EXPECT_EQ(host->run({.frames = 10}), 10u);
    EXPECT_EQ(host->run(), host::kHeadlessDefaultFrames);
}

TEST(EngineHost, TabletsKeepTheirScaleAndSettingsAreTaken) {
    std::string error;
    auto host = EngineHost::start({.backend = "headless",
                                   .device = device("tablet"),
                                   .animationInterval = 1.0 / 60,
                                   .projection = CCProjection3D,
                                   .pixelFormat = kEAGLColorFormatRGBA8,
                                   .startTime = 5},
                                  &error);
    ASSERT_TRUE(host) << error;
    EXPECT_EQ(host->director()->contentScaleFactor(), 1) << "the game enables retina on phones only";
    EXPECT_EQ(host->director()->animationInterval(), 1.0 / 60);
    EXPECT_EQ(host->director()->projection(), CCProjection3D);
    EXPECT_EQ(host->headless()->colorFormat(), platform::ColorFormat::RGBA8);
    EXPECT_EQ(host->headless()->drawableSize(), (platform::PixelSize{768, 1024}));
    EXPECT_EQ(host->loop().clock().now(), 5);
}

// Kept frames and multisampling are the host's settings: a program need not
// make a view of its own for them.
TEST(EngineHost, TheViewKeepsItsFramesAndMultisamplesAsTheSettingsSay) {
    struct Case {
        bool preserveBackbuffer;
        unsigned samples;
    };
    for (const Case c : {Case{false, 0}, Case{true, 0}, Case{false, 4}, Case{true, 4}, Case{false, 1}}) {
        SCOPED_TRACE(testing::Message() << c.preserveBackbuffer << " " << c.samples);
        std::string error;
        auto host = EngineHost::start({.backend = "headless",
                                       .device = device("phone"),
                                       .preserveBackbuffer = c.preserveBackbuffer,
                                       .samples = c.samples},
                                      &error);
        ASSERT_TRUE(host) << error;
        EXPECT_EQ(host->view()->preserveBackbuffer(), c.preserveBackbuffer);
        EXPECT_EQ(host->view()->renderer()->preserveBackbuffer(), c.preserveBackbuffer);
        EXPECT_EQ(host->view()->multiSampling(), c.samples > 1);
        EXPECT_EQ(host->view()->renderer()->multiSampling(), c.samples > 1);
        EXPECT_EQ(host->view()->renderer()->samplesToUse(), c.samples > 1 ? c.samples : 0);
    }
}

// Red all over, drawn by the director.
void runRedScene(EngineHost& host) {
    const RefPtr<CCScene> scene = CCScene::node();
    scene->addChild(CCLayerColor::layerWithColor(ccc4(255, 0, 0, 255)).get());
    host.director()->runWithScene(scene.get());
    host.director()->viewWillAppear(false);
}

// Blue over whatever the drawable holds: a frame that draws nothing shows.
void paintDrawableBlue(platform::Backend& backend) {
    ASSERT_TRUE(backend.makeCurrent());
    glBindFramebuffer(GL_FRAMEBUFFER, backend.framebuffer());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
}

bool drawableIsRed(platform::HeadlessBackend& backend) {
    const std::vector<std::uint8_t> pixels = backend.readPixels();
    return !pixels.empty() && pixels[0] == 255 && pixels[1] == 0 && pixels[2] == 0 &&
           pixels[pixels.size() / 2] == 255;
}

// A view made after a frame has been shown would take the context the
// engine's programs, textures and buffers live in, and every frame after
// would be black: it is refused, said in the log, and the frames go on
// as before. Before the first frame a view of the program's own may take
// the host's place and draws as the host's would.
TEST(EngineHost, AViewMadeAfterTheFirstFrameIsRefusedAndTheFramesGoOn) {
    for (const bool afterAFrame : {true, false}) {
        SCOPED_TRACE(afterAFrame ? "after a frame" : "before the first");
        std::string error;
        auto host = EngineHost::start({.backend = "headless", .device = device("phone")}, &error);
        ASSERT_TRUE(host) << error;
        if (afterAFrame) {
            runRedScene(*host);
            ASSERT_EQ(host->run({.frames = 2}), 2u);
            ASSERT_TRUE(drawableIsRed(*host->headless()));
        }
        CCLogCapture log;
        const platform::Size screen = host->backend().viewBounds();
        const RefPtr<CCGLView> view = CCGLView::viewWithFrame(
            CGRectMake(0, 0, screen.width, screen.height), kEAGLColorFormatRGBA8, 0, true, nullptr, true, 4);
        if (afterAFrame) {
            EXPECT_EQ(view, nullptr);
            EXPECT_EQ(log.count(CCLogItem::GL_CONTEXT_IN_USE), 1u);
            EXPECT_TRUE(host->view()->renderer()->hasContext()) << "the context in place stays";
            EXPECT_FALSE(host->view()->setupSurfaceWithSharegroup(nullptr)) << "the host's own view too";
            EXPECT_EQ(log.count(CCLogItem::GL_CONTEXT_IN_USE), 2u);
            EXPECT_TRUE(host->view()->renderer()->hasContext());
        } else {
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(log.count(CCLogItem::GL_CONTEXT_IN_USE), 0u);
            host->director()->setView(view.get());
            ASSERT_TRUE(view->layoutSubviews());
            runRedScene(*host);
        }
        paintDrawableBlue(host->backend());
        ASSERT_FALSE(drawableIsRed(*host->headless()));
        const unsigned long drawn = host->director()->totalFrames();
        EXPECT_EQ(host->run({.frames = drawn + 2}), drawn + 2);
        EXPECT_TRUE(drawableIsRed(*host->headless())) << "the frames after are drawn as before";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST(EngineHost, StartAndStopTwiceLeaveNoGlobalsBehind) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "engine-host-test-root";
    std::filesystem::create_directories(root);
    const std::string rootBefore = platform::ResourceBundle::mainBundle().resourcePath();
    const auto orderBefore = CCFileUtils::sharedFileUtils()->searchResolutionsOrder();

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::string error;
        auto host = EngineHost::start(
            {.backend = "headless", .device = device("tall-phone"), .resourceRoot = root}, &error);
        ASSERT_TRUE(host) << error;
        EXPECT_EQ(platform::ResourceBundle::mainBundle().resourcePath(),
                  std::filesystem::canonical(root).string());
        EXPECT_TRUE(ScreenInfo::isPhoneX()) << "a fresh host detects the tall screen again";
        EXPECT_EQ(platform::currentDevice().name, "tall-phone");
        // What the game's start-up changes for its run.
        CCTexture2D::setDefaultAlphaPixelFormat(CCPixelFormatRGBA4444);
        CCTexture2D::PVRImagesHavePremultipliedAlpha(true);
        CCFileUtils::sharedFileUtils()->setiPhoneRetinaDisplaySuffix("-retina");
        CCTextureCache::sharedTextureCache();
        host->director()->runWithScene(CCScene::node().get());
        host->director()->viewWillAppear(false);
        host->run({.frames = 5});
        host.reset();

        EXPECT_EQ(EngineHost::current(), nullptr);
        EXPECT_EQ(CCDirector::currentDirector(), nullptr);
        EXPECT_EQ(platform::Backend::current(), nullptr);
        EXPECT_EQ(platform::RunLoop::mainRunLoop(), nullptr);
        EXPECT_EQ(engine::context().scheduler, nullptr);
        EXPECT_EQ(engine::context().actionManager, nullptr);
        EXPECT_EQ(engine::context().contentScaleFactor, 1);
        EXPECT_FALSE(ScreenInfo::isPhoneX());
        EXPECT_EQ(platform::currentDevice().name, platform::defaultDeviceProfile().name);
        EXPECT_EQ(CCTexture2D::defaultAlphaPixelFormat(), CCPixelFormatRGBA8888);
        EXPECT_FALSE(CCTexture2D::PVRImagesHavePremultipliedAlpha());
        EXPECT_EQ(CCFileUtils::sharedFileUtils()->suffixesDict().at(kCCFileUtilsiPhoneHD), "-hd");
        EXPECT_EQ(CCFileUtils::sharedFileUtils()->searchResolutionsOrder(), orderBefore);
        EXPECT_EQ(platform::ResourceBundle::mainBundle().resourcePath(), rootBefore);
    }
    std::filesystem::remove_all(root);
}

// A program's shared objects join the engine's in the host's table: the host
// makes those up to the director as it starts (the program makes its own once
// it has configured the engine), the director's end and a memory warning
// purge them, and the host's stop tears them down after the director has
// ended its scenes: those above the director while it is still there, with
// its view, those below after it has gone.
TEST(EngineHost, WalksTheTableOfSharedObjectsWithTheProgramsEntries) {
    std::vector<std::string> log;
    EngineHost* running = nullptr;
    const auto probe = [&](const char* name, int rank) {
        const auto step = [&log, &running, name](const char* what) {
            return [&log, &running, name, what] {
                const CCDirector* director = CCDirector::currentDirector();
                std::string line = std::string(what) + " " + name;
                if (director) line += director->runningScene() ? " (scene)" : " (director)";
                if (running && running->view()) line += " (view)";
                log.push_back(line);
            };
        };
        EngineHost::sharedObjects().add({.name = name,
                                         .rank = rank,
                                         .make = step("make"),
                                         .purgeOnMemoryWarning = step("memory"),
                                         .purgeOnEnd = step("end"),
                                         .tearDown = step("down")});
    };
    struct Unregister {
        ~Unregister() {
            EngineHost::sharedObjects().remove("test settings");
            EngineHost::sharedObjects().remove("test sound");
        }
    } unregister;
    probe("test settings", engine::kRankGameSettings);
    probe("test sound", engine::kRankSoundEngine);

    std::string error;
    auto host = EngineHost::start({.backend = "headless"}, &error);
    ASSERT_TRUE(host) << error;
    running = host.get();
    EXPECT_EQ(log, (std::vector<std::string>{"make test sound"}));
    host->sharedObjects().make({.low = engine::kRankDirector + 1});
    host->wireLifeCycle();
    host->director()->runWithScene(CCScene::node().get());
    host->director()->viewWillAppear(false);
    host->headless()->scriptLifeCycle(0.5, LifeCycleEvent::DidReceiveMemoryWarning);
    ASSERT_TRUE(host->loop().runUntil(0.6));
    log.erase(log.begin());
    EXPECT_EQ(log, (std::vector<std::string>{"make test settings (director) (view)",
                                             "memory test settings (scene) (view)",
                                             "memory test sound (scene) (view)"}));
    log.clear();

    host.reset();
    running = nullptr;
    EXPECT_EQ(log, (std::vector<std::string>{
                       "end test settings (director) (view)", "end test sound (director) (view)",
                       "down test settings (director) (view)", "down test sound (view)"}));
}

TEST(EngineHost, LifeCycleEventsDriveTheDirectorAsTheShellDoes) {
    std::string error;
    auto host = EngineHost::start({.backend = "headless"}, &error);
    ASSERT_TRUE(host) << error;
    host->wireLifeCycle();
    CCDirectorDisplayLink* director = host->director();
    director->runWithScene(CCScene::node().get());
    director->viewWillAppear(false);
    platform::HeadlessBackend& backend = *host->headless();
    backend.setIdleTimerDisabled(true);

    backend.scriptLifeCycle(0.5, LifeCycleEvent::WillResignActive);
    ASSERT_TRUE(host->loop().runUntil(0.6));
    EXPECT_TRUE(director->isPaused());
    backend.scriptLifeCycle(1.0, LifeCycleEvent::DidBecomeActive);
    ASSERT_TRUE(host->loop().runUntil(1.1));
    EXPECT_FALSE(director->isPaused());
    backend.scriptLifeCycle(1.5, LifeCycleEvent::DidEnterBackground);
    ASSERT_TRUE(host->loop().runUntil(1.6));
    EXPECT_FALSE(director->isAnimating());
    EXPECT_FALSE(backend.isIdleTimerDisabled());
    backend.scriptLifeCycle(2.0, LifeCycleEvent::WillEnterForeground);
    ASSERT_TRUE(host->loop().runUntil(2.1));
    EXPECT_TRUE(director->isAnimating());
    EXPECT_TRUE(backend.isIdleTimerDisabled());

    // Termination ends the run long before its frames are drawn.
    backend.scriptLifeCycle(3.0, LifeCycleEvent::WillTerminate);
    const unsigned long frames = host->run({.frames = 100000});
    EXPECT_LT(frames, 100u);
    EXPECT_NEAR(host->loop().clock().now(), 3.0, 0.05);
}

// SIGINT, SIGTERM and SIGHUP end a run, and whatever handled them before
// handles them again after it; one the program was started with ignored
// (nohup, a background job) stays ignored and never ends it.
TEST(EngineHost, StopSignalsEndARunUnlessTheyWereIgnoredAtStart) {
    struct Case {
        const char* what;
        int signal;
        bool ignored; // SIG_IGN before the run, else a handler of the test's
    };
    const Case cases[] = {
        {"SIGINT handled", SIGINT, false},   {"SIGINT ignored", SIGINT, true},
        {"SIGTERM handled", SIGTERM, false}, {"SIGTERM ignored", SIGTERM, true},
        {"SIGHUP handled", SIGHUP, false},   {"SIGHUP ignored", SIGHUP, true},
    };
    static std::atomic<int> caughtByTest{0};
    const auto testHandler = [](int) { ++caughtByTest; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct sigaction before {
        }, previous{};
        before.sa_handler = c.ignored ? SIG_IGN : +testHandler;
        sigemptyset(&before.sa_mask);
        ASSERT_EQ(sigaction(c.signal, &before, &previous), 0);
        caughtByTest = 0;
        std::string error;
        auto host = EngineHost::start({.backend = "headless"}, &error);
        ASSERT_TRUE(host) << error;
        host->director()->runWithScene(CCScene::node().get());
        host->director()->viewWillAppear(false);
        int refreshes = 0;
        host->run({.frames = 1000, .eachRefresh = [&](unsigned long) {
                       if (++refreshes == 1) ::raise(c.signal);
                       if (refreshes == 3) host->stop(); // the signal did not end it
                   }});
        EXPECT_EQ(refreshes, c.ignored ? 3 : 1);
        struct sigaction after {};
        ASSERT_EQ(sigaction(c.signal, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before.sa_handler) << "the handler before the run is not back";
        EXPECT_EQ(caughtByTest.load(), 0) << "the run let the signal through to the handler before it";
        host.reset();
        sigaction(c.signal, &previous, nullptr);
    }
}

// A run whose process stalls (stopped, swapped out, starved on a loaded
// machine) calls eachRefresh for every refresh the stall hid, up to a
// second's worth between two checks: the refreshes beyond that are the only
// ones without a call. A stall of s refreshes right after a check leaves
// s + 1 refreshes to the next one. On the virtual clock, exactly.
TEST(EngineHost, EachRefreshMakesUpForAStallUpToASecond) {
    struct Case {
        const char* what;
        long long stall; // refreshes the clock jumps inside the tenth call
        long long lost;  // refreshes with no call
    };
    const Case cases[] = {
        {"no stall", 0, 0},
        {"half a second", 30, 0},
        {"a second between the checks", 59, 0},
        {"a refresh over", 60, 1},
        {"two and a half seconds", 150, 91},
    };
    using platform::DisplayLink;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto host = EngineHost::start({.backend = "headless"}, &error);
        ASSERT_TRUE(host) << error;
        const RefPtr<CCScene> scene = CCScene::node();
        host->director()->runWithScene(scene.get());
        host->director()->viewWillAppear(false);
        const platform::Clock& clock = host->loop().clock();
        const long long start = DisplayLink::refreshIndex(clock.now());
        long long calls = 0;
        const unsigned long frames = host->director()->totalFrames() + 60;
        ASSERT_EQ(host->run({.frames = frames,
                             .eachRefresh =
                                 [&](unsigned long) {
                                     if (++calls == 10)
                                         host->headless()->virtualClock().advanceBy(
                                             DisplayLink::refreshTime(c.stall));
                                 }}),
                  frames);
        const long long passed = DisplayLink::refreshIndex(clock.now()) - start;
        EXPECT_EQ(calls, passed - c.lost) << passed << " refreshes passed";
    }
}

// run() with a frame budget ends whether frames come or not: at once when
// the display link is stopped and nothing can start it, at the budget once
// something does, and the virtual clock never walks past what happens. (A
// run that spun would never finish: the test finishing at all is part of
// it.)
TEST(EngineHost, RunEndsAtOnceWhenNothingCanEverStartFrames) {
    struct Case {
        const char* what;
        // Sets the scene up before run(); the host's scene is made by then.
        std::function<void(EngineHost&, CCScene* scene)> before;
        std::function<void(EngineHost&, CCScene* scene, unsigned long frames)> eachRefresh;
        unsigned long drawn; // frames run() draws, asked for 5
        bool saysWhy;        // HOST_RUN_NO_FRAMES logged, once
        double endsBefore;   // the virtual clock's reading at the end is below this
    };
    const auto startScene = [](EngineHost& host, CCScene* scene) {
        host.director()->runWithScene(scene);
        host.director()->viewWillAppear(false);
    };
    const Case cases[] = {
        {"no scene, nothing waiting", {}, {}, 0, true, 1e-9},
        {"a scene drawn once, no display link",
         [](EngineHost& host, CCScene* scene) { host.director()->runWithScene(scene); },
         {},
         0,
         true,
         1e-9},
        {"a delayed call starts the scene",
         [&](EngineHost& host, CCScene* scene) {
             host.loop().performAfterDelay(&host, 2.0,
                                           [&host, scene, &startScene] { startScene(host, scene); });
         },
         {},
         5,
         false,
         2.5},
        {"a scripted return from the background starts the display link",
         [](EngineHost& host, CCScene* scene) {
             host.wireLifeCycle();
             host.director()->runWithScene(scene);
             host.headless()->scriptLifeCycle(3.0, LifeCycleEvent::WillEnterForeground);
         },
         {},
         5,
         false,
         3.5},
        {"the caller's callback starts it",
         {},
         [&](EngineHost& host, CCScene* scene, unsigned long) {
             if (!host.director()->isAnimating()) startScene(host, scene);
         },
         5,
         false,
         0.5},
        {"the scene runs", startScene, {}, 5, false, 0.5},
        {"the display link stops for good half way",
         [&](EngineHost& host, CCScene* scene) {
             startScene(host, scene);
             host.loop().performAfterDelay(&host, 2.0 / 30 + 0.001,
                                           [&host] { host.director()->stopAnimation(); });
         },
         {},
         2,
         true,
         0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto host = EngineHost::start({.backend = "headless"}, &error);
        ASSERT_TRUE(host) << error;
        const RefPtr<CCScene> scene = CCScene::node();
        if (c.before) c.before(*host, scene.get());
        const unsigned long before = host->director()->totalFrames();
        CCLogCapture capture;
        host::RunSettings run{.frames = before + 5};
        if (c.eachRefresh)
            run.eachRefresh = [&](unsigned long frames) { c.eachRefresh(*host, scene.get(), frames); };
        EXPECT_EQ(host->run(run) - before, c.drawn);
        EXPECT_EQ(capture.count(CCLogItem::HOST_RUN_NO_FRAMES), c.saysWhy ? 1u : 0u);
        EXPECT_LT(host->loop().clock().now(), c.endsBefore);
        host->loop().cancelPreviousPerformRequests(host.get());
    }
}

} // namespace

// A headless run ends even when a repeating timer keeps its virtual clock
// moving and nothing starts frames: once its display link has stood stopped
// past what its frames would take, with no scripted event left to wait for.
// A scripted return, however far, is waited for. (A run that spun would never
// finish: the test finishing at all is part of it.)
TEST(EngineHost, AHeadlessRunEndsWhenOnlyARepeatingTimerIsLeft) {
    struct Case {
        const char* what;
        bool scene;           // a running scene, resigned and sent to the background at 0.5 s
        double returnAt;      // a scripted return to the foreground; 0: none
        unsigned long frames; // asked for; 0: the default
        bool saysWhy;         // HOST_RUN_IDLE logged, once
        double endsBefore;    // the virtual clock's reading at the end is below this
    };
    const Case cases[] = {
        {"no scene, a timer", false, 0, 100, true, host::kHeadlessIdleFloor + 0.1},
        // 284 frames left, at the paused rate: 2 × 284 × 0.25 s.
        {"a scene sent to the background for good", true, 0, 0, true, 0.5 + 142 + 0.1},
        {"a scene back from the background at 500 s", true, 500, 0, false, 510},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto host = EngineHost::start({.backend = "headless"}, &error);
        ASSERT_TRUE(host) << error;
        const RefPtr<CCScene> scene = CCScene::node();
        int ticks = 0;
        host->loop().scheduleTimer(&ticks, 0.06, true, [&ticks] { ++ticks; });
        if (c.scene) {
            host->wireLifeCycle();
            host->director()->runWithScene(scene.get());
            host->director()->viewWillAppear(false);
            host->headless()->scriptLifeCycle(0.5, LifeCycleEvent::WillResignActive);
            host->headless()->scriptLifeCycle(0.5, LifeCycleEvent::DidEnterBackground);
            if (c.returnAt > 0) {
                host->headless()->scriptLifeCycle(c.returnAt, LifeCycleEvent::WillEnterForeground);
                host->headless()->scriptLifeCycle(c.returnAt, LifeCycleEvent::DidBecomeActive);
            }
        }
        CCLogCapture capture;
        const unsigned long limit = c.frames ? c.frames : host::kHeadlessDefaultFrames;
        const unsigned long drawn = host->run({.frames = c.frames});
        if (c.saysWhy)
            EXPECT_LT(drawn, limit);
        else
            EXPECT_EQ(drawn, limit);
        EXPECT_EQ(capture.count(CCLogItem::HOST_RUN_IDLE), c.saysWhy ? 1u : 0u);
        EXPECT_EQ(capture.count(CCLogItem::HOST_RUN_NO_FRAMES), 0u);
        EXPECT_LT(host->loop().clock().now(), c.endsBefore);
        EXPECT_GT(ticks, 0);
        host->loop().cancelPreviousPerformRequests(&ticks);
    }
}
