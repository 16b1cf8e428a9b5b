// The director's scene stack and frame sequence, run headless: enter and exit
// order, the switch at the start of the next frame, and the faults of the
// stack's corner cases.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/core/CCScheduler.h"
#include "engine/core/CCTouchDispatcher.h"
#include "engine/core/ccEngineContext.h"
#include "engine/director/CCDirector.h"
#include "engine/labels/CCLabelBMFont.h"
#include "engine/nodes/CCScene.h"
#include "platform/core/ccLog.h"
#include "tests/engine/director/HeadlessDirector.h"
#include "tests/engine/director/LoggingScene.h"

namespace {

using Log = startest::SceneLog;
using startest::LoggingScene;

// Each test gets its own headless director. Scenes made by scene() write their enter, exit,
// cleanup and draw events into log, and frame() and take() empty it, so each check sees only what
// happened since the last one.
class DirectorSceneStack : public ::testing::Test {
protected:
    RefPtr<LoggingScene> scene(const std::string& name) {
        return LoggingScene::scene(&log, name, {.logDraws = true});
    }
    // One frame, and what it logged.
    Log frame() {
        // Clearing first drops anything logged between frames, so frame() reports only what the
        // one drawScene() did; tests that need the calls made between frames read them with take()
        // beforehand.
        log.clear();
        engine.director->drawScene();
        return take();
    }
    // std::exchange hands back the gathered events and leaves log empty for the next step.
    Log take() { return std::exchange(log, {}); }

    // Members are destroyed in reverse order, so declaring log above engine is what keeps it
    // alive; declared below, the director's end() would log into a destroyed vector.
    Log log; // outlives the engine: its end() still logs
    startest::HeadlessDirector engine;
    // Initialised from engine, which works only because engine is declared, and so constructed,
    // first.
    CCDirector* director = engine.director;
};

TEST_F(DirectorSceneStack, RunWithSceneEntersAndDrawsAtOnce) {
    const auto a = scene("A");
    director->runWithScene(a.get());
    // runWithScene draws a whole frame at once, which is why totalFrames is already 1.
    EXPECT_EQ(take(), (Log{"A:enter", "A:entered", "A:draw"}));
    EXPECT_EQ(director->runningScene(), a.get());
    EXPECT_EQ(director->totalFrames(), 1u);
    EXPECT_FALSE(director->isAnimating()) << "the display link waits for the view to appear";
    // A scene is window-sized, its lower left corner at its position.
    EXPECT_TRUE(CGSizeEqualToSize(a->contentSize(), director->winSize()));
    EXPECT_TRUE(a->ignoreAnchorPointForPosition());
    // The anchor in points is half the window: 284 is half of the 568-point height that
    // convertToGL shows in a test below.
    EXPECT_TRUE(CGPointEqualToPoint(a->anchorPointInPoints(), ccp(160, 284)));
}

TEST_F(DirectorSceneStack, AReplacedSceneRunsToTheEndOfItsFrameAndLeavesAtTheNext) {
    const auto a = scene("A"), b = scene("B");
    director->runWithScene(a.get());
    take();
    director->replaceScene(b.get());
    EXPECT_EQ(take(), Log{});
    EXPECT_EQ(director->runningScene(), a.get()) << "the switch waits for the next frame";
    // The old scene has exited and been cleaned up before the new one enters, all within the frame
    // that follows the call.
    EXPECT_EQ(frame(), (Log{"A:exiting", "A:exit", "A:cleanup", "B:enter", "B:entered", "B:draw"}));
    EXPECT_EQ(director->runningScene(), b.get());
    EXPECT_EQ(director->scenesStack().size(), 1u);
}

TEST_F(DirectorSceneStack, APushedOverSceneIsKeptAndEntersAgainWhenItReturns) {
    const auto a = scene("A"), b = scene("B");
    director->runWithScene(a.get());
    director->pushScene(b.get());
    take();
    // A pushed-over scene exits but gets no cleanup, so it keeps its state for when it comes back.
    EXPECT_EQ(frame(), (Log{"A:exiting", "A:exit", "B:enter", "B:entered", "B:draw"}));
    EXPECT_EQ(director->scenesStack().size(), 2u);
    director->popScene();
    EXPECT_EQ(frame(), (Log{"B:exiting", "B:exit", "B:cleanup", "A:enter", "A:entered", "A:draw"}));
    EXPECT_EQ(director->runningScene(), a.get());
}

TEST_F(DirectorSceneStack, PopToALevelLetsEveryRemovedSceneGoOnce) {
    const auto a = scene("A"), b = scene("B"), c = scene("C");
    director->runWithScene(a.get());
    director->pushScene(b.get());
    frame();
    director->pushScene(c.get());
    frame();
    take();

    // A level equal to or above the stack's size removes nothing: 3 is the size here and 7 is
    // beyond it.
    director->popToSceneStackLevel(3); // at the stack's size: nothing
    director->popToSceneStackLevel(7);
    EXPECT_EQ(take(), Log{});
    EXPECT_EQ(director->scenesStack().size(), 3u);

    director->popToRootScene();
    // C is running, so it exits and is cleaned up at once. B already exited when C was pushed over
    // it, so it only gets its cleanup.
    EXPECT_EQ(take(), (Log{"C:exiting", "C:exit", "C:cleanup", "B:cleanup"}));
    // The running scene already left: it does not leave a second time.
    EXPECT_EQ(frame(), (Log{"A:enter", "A:entered", "A:draw"}));
    EXPECT_EQ(director->scenesStack().size(), 1u);

    // Level 0 empties the stack, and the running scene leaves at once, as when the last scene is
    // popped.
    director->popToSceneStackLevel(0);
    EXPECT_EQ(take(), (Log{"A:exiting", "A:exit", "A:cleanup"}));
    EXPECT_EQ(director->runningScene(), nullptr);
    EXPECT_TRUE(director->scenesStack().empty());
}

TEST_F(DirectorSceneStack, PoppingTheLastSceneEndsTheDirector) {
    const auto a = scene("A");
    director->runWithScene(a.get());
    director->startAnimation();
    ASSERT_TRUE(director->isAnimating());
    take();
    // Popping the only scene ends the director: animation stops and the view is let go.
    director->popScene();
    EXPECT_EQ(take(), (Log{"A:exiting", "A:exit", "A:cleanup"}));
    EXPECT_EQ(director->runningScene(), nullptr);
    EXPECT_FALSE(director->isAnimating());
    EXPECT_EQ(director->view(), nullptr);
    // A pop on an empty stack must neither throw nor change anything.
    director->popScene(); // nothing left to pop
    EXPECT_TRUE(director->scenesStack().empty());
}

TEST_F(DirectorSceneStack, EndWithoutARunningSceneStillEmptiesTheStackAndStops) {
    const auto a = scene("A");
    // pushScene with nothing running puts the scene on the stack without entering it.
    director->pushScene(a.get());
    director->startAnimation();
    director->end();
    EXPECT_TRUE(director->scenesStack().empty());
    EXPECT_FALSE(director->isAnimating());
    EXPECT_EQ(take(), Log{}) << "a scene that never ran neither leaves nor is cleaned up";
}

TEST_F(DirectorSceneStack, EndReportsAGLErrorWithItsCodeAndWhere) {
    CCLogCapture captured;
    glEnable(0x1234); // no capability: GL_INVALID_ENUM
    // end() checks for a pending GL error and logs it once. 0x0500 is GL_INVALID_ENUM, written
    // with four hex digits and followed by the method's name.
    director->end();
    const std::vector<std::string> errors = captured.messages(CCLogItem::GL_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("OpenGL error 0x0500 in -[CCDirector end] ")) << errors[0];
}

TEST_F(DirectorSceneStack, ReplacingNeedsARunningScene) {
    const auto a = scene("A");
    EXPECT_THROW(director->replaceScene(a.get()), CCException);
    EXPECT_THROW(director->pushScene(nullptr), CCException);
}

// A scene that replaces itself, or is pushed over and popped back within one
// frame, stays as it was: not cleaned up (its actions and timers go on), not
// entered a second time.
TEST_F(DirectorSceneStack, ASceneThatStaysIsNeitherCleanedUpNorEnteredAgain) {
    const auto a = scene("A"), b = scene("B");
    director->runWithScene(a.get());
    // The update count shows whether the scene's timers are still running after each step.
    a->scheduleUpdate();
    frame();
    EXPECT_EQ(a->updates, 1);

    director->replaceScene(a.get());
    EXPECT_EQ(frame(), Log{"A:draw"});
    EXPECT_EQ(a->updates, 2);

    // Both calls happen before the next frame, so they cancel out and the running scene is never
    // touched.
    director->pushScene(b.get());
    director->popScene();
    EXPECT_EQ(frame(), Log{"A:draw"});
    EXPECT_EQ(a->updates, 3);
    EXPECT_EQ(director->scenesStack().size(), 1u);
}

TEST_F(DirectorSceneStack, TheNotificationNodeIsDrawnAfterTheScene) {
    const auto a = scene("A");
    const auto note = LoggingScene::scene(&log, "note", {.logDraws = true});
    // The node is set before runWithScene so that runWithScene's own frame already draws it, after
    // the scene.
    director->setNotificationNode(note.get());
    director->runWithScene(a.get());
    EXPECT_EQ(take(), (Log{"A:enter", "A:entered", "A:draw", "note:draw"}));
}

TEST_F(DirectorSceneStack, TheDirectorPublishesItsManagersAndWindowToTheEngine) {
    const engine::Context& context = engine::context();
    EXPECT_EQ(context.scheduler, director->scheduler());
    EXPECT_EQ(context.actionManager, director->actionManager());
    EXPECT_EQ(CCScheduler::sharedScheduler(), director->scheduler());
    ASSERT_NE(director->touchDispatcher(), nullptr);
    EXPECT_EQ(CCTouchDispatcher::sharedDispatcher(), director->touchDispatcher());
    EXPECT_TRUE(CGSizeEqualToSize(context.winSize, director->winSize()));
    EXPECT_EQ(context.contentScaleFactor, 2.0f);
    EXPECT_EQ(context.animationInterval, 1.0 / 30);
    const CGPoint gl = context.convertToGL(ccp(0, 0));
    // convertToGL flips the y axis: the top edge, y 0, becomes 568, the window's height in points.
    EXPECT_NEAR(gl.y, 568, 1e-3);
    director->runWithScene(scene("A").get());
    EXPECT_EQ(context.totalFrames, 1u);
}

// A bitmap-font description, written where the file lookup finds it by its
// full path, and removed again.
class FontFile {
public:
    FontFile() {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before any test reads the file.
        std::ofstream(path_)
            << "common lineHeight=20 base=16 scaleW=32 scaleH=32 pages=1\n"
               "page id=0 file=\"font.png\"\n"
               "char id=97 x=0 y=0 width=20 height=20 xoffset=0 yoffset=0 xadvance=20 page=0\n";
    }
    ~FontFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    // The process id in the name keeps test processes running at the same time from sharing one
    // file.
    std::string path_ =
        (std::filesystem::temp_directory_path() / ("director-font-" + std::to_string(::getpid()) + ".fnt"))
            .string();
};

// The cached configuration is held by the cache alone until a memory warning
// or the end of the director lets it go; the next use reads the file again.
TEST_F(DirectorSceneStack, AMemoryWarningAndTheEndDropTheBitmapFontConfigurations) {
    const FontFile font;
    // The three ways of purging are tried in turn, each on a configuration freshly loaded into the
    // cache.
    for (const auto& purge : std::vector<std::function<void()>>{
             [&] { static_cast<CCDirectorIOS*>(director)->didReceiveMemoryWarning(); },
             [&] { director->purgeCachedData(); }, [&] { director->end(); }}) {
        // retainRef adds the test's own reference, so the count is 2: one for the cache and one
        // for the test.
        const RefPtr<CCBMFontConfiguration> cached = retainRef(FNTConfigLoadFile(font.path()));
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(FNTConfigLoadFile(font.path()), cached.get()) << "cached while nothing purges";
        EXPECT_EQ(cached->retainCount(), 2);
        purge();
        EXPECT_EQ(cached->retainCount(), 1) << "the cache let go of it";
        // Once the cache has let go, loading reads the file again and gives a new object.
        EXPECT_NE(FNTConfigLoadFile(font.path()), cached.get());
        // This empties the cache so that the next case starts with no configuration cached.
        CCLabelBMFont::purgeCachedData();
    }
}

TEST(DirectorLifetime, TheSharedDirectorIsOfTheDefaultClass) {
    // The default class is compared through typeid, both here and against the shared instance
    // below.
    EXPECT_EQ(CCDirector::defaultDirector(), typeid(CCDirectorDisplayLink));
    startest::HeadlessDirector engine;
    const CCDirector& shared = *CCDirector::sharedDirector();
    EXPECT_EQ(typeid(shared), CCDirector::defaultDirector());
}

TEST(DirectorLifetime, PurgingTheDirectorClearsTheEngineRecord) {
    {
        startest::HeadlessDirector engine;
        EXPECT_NE(engine::context().scheduler, nullptr);
        EXPECT_EQ(CCDirector::currentDirector(), engine.director);
    }
    // Destroying HeadlessDirector purges the director, and the engine's record of its director,
    // dispatcher and managers goes back to null.
    EXPECT_EQ(CCDirector::currentDirector(), nullptr);
    EXPECT_EQ(CCTouchDispatcher::sharedDispatcher(), nullptr);
    EXPECT_EQ(engine::context().scheduler, nullptr);
    EXPECT_EQ(engine::context().actionManager, nullptr);
}

} // namespace
