// The application draws only frames in which something shown changed: the
// menus, their panels, Capture Mode against the computer, Free Mode and the
// pause panels show the same picture at every frame as when every frame is
// drawn; and a headless run drawing every frame keeps its memory flat.
#include <sstream>

#include "game/screens/FreeScene.h"
#include "tests/app/AppFixture.h"
#include "tests/engine/director/FrameRecorder.h"
#include "tests/support/ResidentMemory.h"

namespace startest {
namespace {

// Tablet menu offsets from the centre.
constexpr double kFirst = 100, kSecond = 0;
constexpr double kCountOne = -20 + 2 * 90; // "1" (Capture) and "2" (Free)

struct RunFrames {
    RecordedFrames frames;
    std::uint64_t total = 0, drawn = 0;
    std::string state;
};

// The first start through the menus, a few moves of each seat against the
// computer, the pause panel, back to the menu, the options and a theme, Free
// Mode with moves and its panel.
RunFrames playScript(bool everyFrame) {
    RunFrames out;
    AppSettings settings;
    AppRun run(settings, {.drawEveryFrame = everyFrame});
    EXPECT_TRUE(run.started);
    if (!run.started) return out;
    FrameRecorder recorder(run.app.host()->loop(), *run.backend, *run.app.director());
    const auto step = [&](auto&& action) {
        action();
        run.runFor(0.4);
    };

    EXPECT_TRUE(run.waitForState("menu:language"));
    run.runFor(1.0);
    step([&] { run.tapCentre(kFirst); }); // "English"
    EXPECT_TRUE(run.waitForState("menu:main"));
    run.runFor(1.0);
    step([&] { run.tapCentre(kSecond); }); // "Option"
    step([&] { run.tapCentre(100); });     // "Theme Setting"
    EXPECT_EQ(run.state(), "menu:theme");
    step([&] { run.tapGL(CGPointMake(384 + 250, 512 + 30)); }); // the night sky
    EXPECT_EQ(run.state(), "menu:main");

    step([&] { run.tapCentre(kFirst); }); // "Start"
    step([&] { run.tapCentre(kFirst); }); // "Capture Mode"
    step([&] { run.tapCentre(kCountOne); });
    EXPECT_TRUE(run.waitForState("capture:turn"));
    for (int turn = 0; turn < 2 && !::testing::Test::HasFailure(); ++turn) {
        EXPECT_TRUE(run.playNamedMove()) << run.state();
        run.runFor(0.8);
        if (run.state().rfind("capture:next", 0) == 0) {
            std::istringstream in(run.state().substr(13));
            double x = 0, y = 0;
            char comma = 0;
            in >> x >> comma >> y;
            run.tapView(x, y);
        }
        EXPECT_TRUE(run.waitForState("capture:turn", 30));
    }
    step([&] { run.key(platform::Key::Back); }); // the pause panel
    EXPECT_TRUE(run.waitForState("capture:pause"));
    step([&] { run.tapCentre(150); }); // "Main Menu"
    EXPECT_TRUE(run.waitForState("menu:main"));

    step([&] { run.tapCentre(kFirst); });  // "Start"
    step([&] { run.tapCentre(kSecond); }); // "Free Mode"
    step([&] { run.tapCentre(kCountOne); });
    EXPECT_TRUE(run.waitForState("free:ready"));
    run.runFor(0.5);
    step([&] { run.tapView(384, 900); }); // nothing there
    for (const auto& move : {std::pair{"1-5-13", "9-9-9"}, std::pair{"2-6-13", "9-8-8"}}) {
        const char* from = move.first;
        const char* to = move.second;
        const auto* scene =
            dynamic_cast<FreeScene*>(run.app.director()->runningScene()->children()->objectAtIndex(0));
        if (!scene) break;
        step([&] { run.tapGL(scene->holeForKey(from)->position()); });
        step([&] { run.tapGL(scene->holeForKey(to)->position()); });
    }
    step([&] { run.key(platform::Key::Back); });
    step([&] { run.key(platform::Key::Back); });
    run.runFor(1.0);

    recorder.finish();
    out.frames = recorder.frames;
    out.total = run.app.director()->totalFrames();
    out.drawn = run.app.director()->drawnFrames();
    out.state = run.state();
    return out;
}

} // namespace

TEST(SkippedFrames, AreTheFramesDrawnEveryTimeThroughTheMenusBothModesAndThePanels) {
    const RunFrames everyFrame = playScript(true);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const RunFrames changedOnly = playScript(false);
    ASSERT_FALSE(::testing::Test::HasFailure());
    EXPECT_EQ(everyFrame.total, changedOnly.total);
    EXPECT_EQ(everyFrame.state, changedOnly.state);
    EXPECT_EQ(everyFrame.drawn, everyFrame.total);
    // The menus stand still between taps; the board's balls turn for ever.
    EXPECT_LT(changedOnly.drawn, everyFrame.drawn) << "the still menus were drawn";
    expectSameFrames(everyFrame.frames, changedOnly.frames, "the menus and both modes");
}

// A headless run that draws every frame leaves nothing behind in the driver:
// its memory after 3,000 frames is that after 300 but for the software
// driver's one-time growth of a few megabytes, and it no longer moves after
// 1,500 (it grew by about 0.45 MB a frame while nothing carried the queued
// commands out).
TEST(HeadlessMemory, StaysFlatOverThousandsOfDrawnFrames) {
    if (!startest::kResidentMemoryIsMeaningful) GTEST_SKIP() << "resident memory under a sanitizer";
    AppSettings settings;
    AppRun run(settings, {.device = "phone", .drawEveryFrame = true});
    ASSERT_TRUE(run.started);
    ASSERT_TRUE(run.waitForState("menu:language"));
    const auto residentAfter = [&](std::uint64_t n) {
        while (run.app.director()->totalFrames() < n)
            run.runFor(1.0);
        return static_cast<double>(residentBytes()) / (1024 * 1024);
    };
    const double after300 = residentAfter(300), after1500 = residentAfter(1500),
                 after3000 = residentAfter(3000);
    ASSERT_GT(after300, 0);
    EXPECT_EQ(run.app.director()->drawnFrames(), run.app.director()->totalFrames());
    EXPECT_LT(after3000 - after300, 16)
        << "MiB after 300, 1500, 3000 frames: " << after300 << ", " << after1500 << ", " << after3000;
    EXPECT_LT(after3000 - after1500, 2)
        << "MiB after 300, 1500, 3000 frames: " << after300 << ", " << after1500 << ", " << after3000;
}

} // namespace startest
