// The game ended (its window closed or lost) at many moments of the
// computer's move: from the event pump, as the window's loss ends it, and
// from inside the engine's own callbacks. Each end leaves no scene running
// and, in the sanitizer build, touches nothing freed.
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/core/CCScheduler.h"
#include "engine/director/CCDirector.h"
#include "engine/nodes/CCScene.h"
#include "game/screens/CaptureScene.h"
#include "platform/core/RunLoop.h"
#include "tests/app/AppFixture.h"
#include "tests/app/GLAfterLoss.h"

namespace startest {
namespace {

CaptureScene* captureOf(AppController& app) {
    CCScene* scene = app.director()->runningScene();
    return scene && scene->children() && scene->children()->count()
               ? dynamic_cast<CaptureScene*>(scene->children()->objectAtIndex(0))
               : nullptr;
}

// From the start to the computer's turn of a one-player Capture Mode game,
// after the person's first move (a capture, ended with the next-player
// button); answers the scene.
CaptureScene* toTheComputersTurn(AppRun& run) {
    if (!run.waitForState("menu:")) return nullptr;
    if (run.state() == "menu:language") run.tapCentre(100); // English
    if (!run.waitForState("menu:main")) return nullptr;
    run.tapCentre(100); // Start
    if (!run.waitForState("menu:play")) return nullptr;
    run.tapCentre(100); // Capture Mode
    if (!run.waitForState("menu:capture-count")) return nullptr;
    run.tapCentre(-20 + 2 * 90); // 1: against the computer
    if (!run.waitForState("capture:turn")) return nullptr;
    CaptureScene* scene = captureOf(run.app);
    if (!scene || !run.playNamedMove() || !run.waitForState("capture:next")) return nullptr;
    std::istringstream in(run.state().substr(13));
    double x = 0, y = 0;
    char comma = 0;
    in >> x >> comma >> y;
    run.tapView(x, y);
    // The turn changes half a second after the button.
    for (int frame = 0; frame < 60 && scene->currentPlayer() != 1; ++frame)
        run.runFor(1.0 / 30);
    EXPECT_EQ(scene->currentPlayer(), 1) << run.state();
    return scene->currentPlayer() == 1 ? scene : nullptr;
}

} // namespace

TEST(AppEnd, TheWindowLostAtAnyMomentOfTheComputersMoveEndsTheGame) {
    // The window's loss reaches the application from the backend's event
    // pump: the resign and the terminate event, one after the other.
    std::mt19937 random(48);
    AppSettings settings;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(testing::Message() << "run " << i);
        std::optional<AppRun> run(std::in_place, settings,
                                  AppRunOptions{.seed = static_cast<unsigned>(i + 1)});
        ASSERT_TRUE(run->started);
        ASSERT_NE(toTheComputersTurn(*run), nullptr);
        // The computer lands a second after its turn begins and every second
        // after; a captured ball leaves a quarter of a second after its capture.
        const double at = run->now() + std::uniform_real_distribution<double>(0, 4)(random);
        run->backend->scriptLifeCycle(at, platform::LifeCycleEvent::WillResignActive);
        run->backend->scriptLifeCycle(at, platform::LifeCycleEvent::WillTerminate);
        run->app.run();
        EXPECT_TRUE(run->app.isTerminated());
        EXPECT_EQ(run->app.director()->runningScene(), nullptr);
        run.reset();
    }
}

TEST(AppEnd, NoGLCallReachesTheLostWindowsContext) {
    // The window lost at a moment of the computer's move: from the backend's
    // first look at the loss on, no GL call of anyone's (the engine's nodes,
    // caches, textures and programs as the game ends and is torn down, the
    // backend's own) finds the context that drew on it current.
    std::mt19937 random(57);
    AppSettings settings;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "run " << i);
        std::optional<AppRun> run(std::in_place, settings,
                                  AppRunOptions{.seed = static_cast<unsigned>(i + 1)});
        ASSERT_TRUE(run->started);
        ASSERT_NE(toTheComputersTurn(*run), nullptr);
        platform::HeadlessBackend* const backend = run->backend;
        backend->scriptWindowLoss(run->now() + std::uniform_real_distribution<double>(0, 3)(random));
        gl_after_loss::reset();
        gl_after_loss::armWhen([backend] { return backend->windowLost(); });
        run->app.run();
        EXPECT_TRUE(backend->windowLost());
        EXPECT_TRUE(run->app.isTerminated());
        EXPECT_FALSE(backend->makeCurrent());
        run.reset();
        std::string names;
        for (const std::string& name : gl_after_loss::calls())
            names += name + " ";
        EXPECT_EQ(gl_after_loss::count(), 0u) << "after the loss: " << names;
        gl_after_loss::reset();
    }
}

TEST(AppEnd, TheEndFromInsideTheEnginesCallbacksDuringTheComputersMove) {
    std::mt19937 random(4848);
    AppSettings settings;
    enum class From { Timer, Action, Step, Landing };
    const char* const names[] = {"a scheduled timer", "an action's completion", "a step of the run loop",
                                 "a frame after the computer's landing"};
    for (int i = 0; i < 8; ++i) {
        const auto from = static_cast<From>(i % 4);
        SCOPED_TRACE(testing::Message() << "run " << i << ", from " << names[i % 4]);
        std::optional<AppRun> run(std::in_place, settings,
                                  AppRunOptions{.seed = static_cast<unsigned>(i + 1)});
        ASSERT_TRUE(run->started);
        CaptureScene* scene = toTheComputersTurn(*run);
        ASSERT_NE(scene, nullptr);
        AppController& app = run->app;
        // What the window's loss calls, from wherever the engine is.
        bool ended = false;
        auto end = [&app, &ended] {
            if (ended) return;
            ended = true;
            app.applicationWillResignActive();
            app.applicationWillTerminate();
        };
        const double delay = std::uniform_real_distribution<double>(0, 3)(random);
        switch (from) {
        case From::Timer:
            app.director()->scheduler()->scheduleBlockForKey("end", scene, delay, 0, 0, false,
                                                             [end](double) { end(); });
            break;
        case From::Action: {
            auto wait = CCDelayTime::actionWithDuration(delay);
            auto call = CCCallBlock::actionWithBlock(end);
            scene->runAction(CCSequence::actionOne(wait.get(), call.get()).get());
            break;
        }
        case From::Step:
            platform::RunLoop::mainRunLoop()->performAfterDelay(scene, delay, end);
            break;
        case From::Landing: {
            // Some frames after the computer's first landing (its ball
            // changes hole): while the balls glide, a captured one waits
            // for its removal, the effects fly.
            auto holes = [scene] {
                std::string text;
                for (const auto& [key, ball] : scene->balls())
                    text += key + ",";
                return text;
            };
            auto before = std::make_shared<const std::string>(holes());
            auto framesLeft = std::make_shared<int>(static_cast<int>(random() % 40));
            auto landed = std::make_shared<bool>(false);
            app.director()->scheduler()->scheduleBlockForKey("end", scene, 0, CCTimerRepeatForever, 0, false,
                                                             [=](double) {
                                                                 if (!*landed) *landed = holes() != *before;
                                                                 if (*landed && (*framesLeft)-- == 0) end();
                                                             });
            break;
        }
        }
        app.run();
        EXPECT_TRUE(ended);
        EXPECT_TRUE(app.isTerminated());
        EXPECT_EQ(app.director()->runningScene(), nullptr);
        run.reset();
    }
}

} // namespace startest
