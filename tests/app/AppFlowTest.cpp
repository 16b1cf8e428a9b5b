// The game end to end on the headless backend, as a person plays it: the
// first start's language screen, the menu into a one-player Capture Mode
// game, a few moves, the pause panel, back to the menu, Free Mode, and the
// end of the run; then a second start that remembers the choices.
#include <fstream>
#include <sstream>

#include "engine/nodes/CCScene.h"
#include "game/screens/CaptureScene.h"
#include "game/screens/FreeScene.h"
#include "game/screens/GameControl.h"
#include "game/screens/MainMenu.h"
#include "tests/app/AppFixture.h"

namespace startest {

namespace {

template <class T> T* runningLayer(AppController& app) {
    CCScene* scene = app.director()->runningScene();
    if (!scene || !scene->children() || scene->children()->count() == 0) return nullptr;
    return dynamic_cast<T*>(scene->children()->objectAtIndex(0));
}

// Tablet menu offsets from the centre (s = 2).
constexpr double kFirst = 100, kSecond = 0;
constexpr double kCountOne = -20 + 2 * 90; // "1" (Capture) and "2" (Free)

} // namespace

TEST(AppFlow, FromTheFirstStartThroughBothModesAndBack) {
    AppSettings settings;
    {
        AppRun run(settings);
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(run.waitForState("menu:language"));
        run.runFor(1.0);
        run.expectGrid("language");

        run.tapCentre(kFirst); // "English"
        ASSERT_TRUE(run.waitForState("menu:main"));
        run.runFor(1.0);
        run.expectGrid("main-menu");

        run.tapCentre(kFirst); // "Start"
        ASSERT_TRUE(run.waitForState("menu:play"));
        run.tapCentre(kFirst); // "Capture Mode"
        ASSERT_TRUE(run.waitForState("menu:capture-count"));
        run.expectGrid("capture-count");
        run.tapCentre(kCountOne); // "1": against the computer
        ASSERT_TRUE(run.waitForState("capture:turn"));
        auto* capture = runningLayer<CheckersScene>(run.app);
        ASSERT_NE(capture, nullptr);
        EXPECT_EQ(capture->totalNumberofPlayer(), 2);
        EXPECT_EQ(capture->playerType(1), 2);
        run.expectGrid("capture-start");

        // A few moves of each seat: the person's by touch, the computer's by itself.
        for (int turn = 0; turn < 3; ++turn) {
            ASSERT_TRUE(run.playNamedMove()) << run.state();
            run.runFor(0.8);
            if (run.state().rfind("capture:next", 0) == 0) {
                std::istringstream in(run.state().substr(13));
                double x, y;
                char comma;
                ASSERT_TRUE(in >> x >> comma >> y);
                run.tapView(x, y);
            }
            ASSERT_TRUE(run.waitForState("capture:turn", 30));
        }
        EXPECT_GT(capture->playerScore(0) + capture->playerScore(1), 0);

        run.key(platform::Key::Back); // Escape: the pause panel
        ASSERT_TRUE(run.waitForState("capture:pause"));
        run.runFor(0.5);
        run.expectGrid("capture-pause");
        run.tapCentre(150); // "Main Menu"
        ASSERT_TRUE(run.waitForState("menu:main"));

        run.tapCentre(kFirst); // "Start"
        ASSERT_TRUE(run.waitForState("menu:play"));
        run.tapCentre(kSecond); // "Free Mode"
        ASSERT_TRUE(run.waitForState("menu:free-count"));
        run.tapCentre(kCountOne); // "2"
        ASSERT_TRUE(run.waitForState("free:ready"));
        auto* free = runningLayer<CheckersFreeScene>(run.app);
        ASSERT_NE(free, nullptr);
        EXPECT_EQ(free->balls().size(), 20u);
        // The bottom point's tip ball to the centre.
        run.tapGL(free->holeForKey("1-5-13")->position());
        EXPECT_EQ(run.state(), "free:selected");
        run.tapGL(free->holeForKey("9-9-9")->position());
        run.runFor(1.0);
        EXPECT_EQ(free->currentState().getBoardState("9-9-9"), 1);
        EXPECT_EQ(free->currentState().getBoardState("1-5-13"), 0);
        run.expectGrid("free-moved");

        run.key(platform::Key::Back);
        EXPECT_EQ(run.state(), "free:pause");
        run.key(platform::Key::Back);
        EXPECT_EQ(run.state(), "free:ready");

        // The window closes: the run ends cleanly.
        run.lifeCycle(platform::LifeCycleEvent::WillResignActive);
        run.lifeCycle(platform::LifeCycleEvent::WillTerminate);
        EXPECT_TRUE(run.app.isTerminated());
        EXPECT_EQ(run.app.run(), run.app.director()->totalFrames());
    }
    // The next start remembers the language: no language screen.
    AppRun again(settings);
    ASSERT_TRUE(again.waitForState("menu:main"));
    EXPECT_EQ(GameControl::sharedGameControl()->language(), 0);
}

} // namespace startest
