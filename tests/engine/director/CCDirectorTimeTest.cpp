// The director's frame timing on the virtual clock: the display link's grid,
// delta times through start, pause, resume, restarts and the application's
// life-cycle events.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/director/CCDirector.h"
#include "engine/nodes/CCScene.h"
#include "platform/core/DisplayLink.h"
#include "platform/core/LifeCycle.h"
#include "platform/core/NotificationCenter.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

using platform::LifeCycleEvent;

struct Frame {
    double time;
    double dt;
    bool paused;
};

// Drawn last every frame, paused or not: it records each frame.
class FrameProbe : public CCNode {
public:
    FrameProbe(std::vector<Frame>* frames, platform::VirtualClock* clock) : frames_(frames), clock_(clock) {}
    void visit() override {
        CCDirector* director = CCDirector::sharedDirector();
        frames_->push_back({clock_->now(), director->deltaTime(), director->isPaused()});
    }

private:
    std::vector<Frame>* frames_;
    platform::VirtualClock* clock_;
};

// Counts what the scheduler hands out.
class Ticker : public CCScene {
public:
    CC_CONSTRUCTOR(Ticker, node)
    void update(double dt) override {
        ++ticks;
        total += dt;
    }
    int ticks = 0;
    double total = 0;
};

class DirectorTime : public ::testing::Test {
protected:
    DirectorTime() {
        // The probe sees the frames that are drawn: all of them here (a still
        // scene is otherwise drawn once; the timing is the same either way).
        director->setDrawsEveryFrame(true);
        director->setNotificationNode(probe.get());
        director->runWithScene(ticker.get());
        ticker->scheduleUpdate();
        director->startAnimation();
    }

    // The frames from `from` on (an index into frames).
    std::vector<double> dts(std::size_t from) const {
        std::vector<double> out;
        for (std::size_t i = from; i < frames.size(); ++i)
            out.push_back(frames[i].dt);
        return out;
    }

    startest::HeadlessDirector engine;
    CCDirectorDisplayLink* director = engine.director;
    std::vector<Frame> frames;
    RefPtr<FrameProbe> probe = makeRef<FrameProbe>(&frames, &engine.backend->virtualClock());
    RefPtr<Ticker> ticker = Ticker::node();
};

constexpr double kFrame = 2.0 / 60;

void expectDts(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-12) << "frame " << i;
}

TEST_F(DirectorTime, ThirtyFramesASecondOnTheRefreshGridWithNoTimeForTheFirst) {
    ASSERT_TRUE(engine.loop.runUntil(0.2));
    // runWithScene's frame at 0, then refreshes 1, 3, 5... of the 60 Hz grid.
    ASSERT_EQ(frames.size(), 7u);
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_NEAR(frames[i].time, (2.0 * static_cast<double>(i) - 1) / 60, 1e-12);
    expectDts(dts(0), {0, 0, kFrame, kFrame, kFrame, kFrame, kFrame});
    EXPECT_EQ(ticker->ticks, 6) << "the scene's update was scheduled after its first frame";
    EXPECT_NEAR(ticker->total, 5 * kFrame, 1e-12);
}

TEST_F(DirectorTime, PauseDrawsEveryFifteenthRefreshAndResumeStartsAgainFromZero) {
    ASSERT_TRUE(engine.loop.runUntil(0.5));
    const int ticks = ticker->ticks;
    const std::size_t beforePause = frames.size();
    director->pause();
    EXPECT_EQ(director->frameInterval(), 15);
    EXPECT_EQ(director->animationInterval(), 0.25);
    ASSERT_TRUE(engine.loop.runUntil(1.5));
    const std::size_t beforeResume = frames.size();

    ASSERT_EQ(beforeResume - beforePause, 4u);
    for (std::size_t i = beforePause; i < beforeResume; ++i) {
        EXPECT_TRUE(frames[i].paused);
        if (i > beforePause) {
            EXPECT_NEAR(frames[i].time - frames[i - 1].time, 0.25, 1e-12);
        }
    }
    expectDts(dts(beforePause), {0, 0.25, 0.25, 0.25});
    EXPECT_EQ(ticker->ticks, ticks) << "the scheduler stands still while paused";

    director->resume();
    EXPECT_EQ(director->animationInterval(), 1.0 / 30);
    EXPECT_EQ(director->frameInterval(), 2);
    ASSERT_TRUE(engine.loop.runUntil(1.6));
    expectDts(dts(beforeResume), {0, kFrame, kFrame});
    EXPECT_EQ(ticker->ticks, ticks + 3);
    director->resume(); // a second resume does nothing
    director->pause();
    director->pause();
    director->resume();
    EXPECT_EQ(director->animationInterval(), 1.0 / 30);
}

// The isPaused notices: a will-change notice while the old value still
// reads, a did-change notice with the new one, both from the director, and
// nothing for a call that changes nothing.
TEST_F(DirectorTime, PauseAndResumeFrameEachRealChangeWithNotices) {
    struct Heard {
        std::string name;
        bool isPaused;
        bool operator==(const Heard&) const = default;
    };
    std::vector<Heard> heard;
    const int observer = 0;
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    for (const char* name :
         {kCCDirectorWillChangeIsPausedNotification, kCCDirectorDidChangeIsPausedNotification})
        center.addObserver(&observer, name, static_cast<CCDirector*>(director),
                           [&](const platform::Notification& n) {
                               const auto* sender = static_cast<const CCDirector*>(n.object);
                               heard.push_back({n.name, sender->isPaused()});
                           });
    const std::vector<Heard> pausing{{kCCDirectorWillChangeIsPausedNotification, false},
                                     {kCCDirectorDidChangeIsPausedNotification, true}};
    const std::vector<Heard> resuming{{kCCDirectorWillChangeIsPausedNotification, true},
                                      {kCCDirectorDidChangeIsPausedNotification, false}};
    struct Step {
        const char* what;
        void (CCDirector::*call)();
        std::vector<Heard> expected;
    };
    const Step steps[] = {
        {"resume while running", &CCDirector::resume, {}},       {"pause", &CCDirector::pause, pausing},
        {"pause while paused", &CCDirector::pause, {}},          {"resume", &CCDirector::resume, resuming},
        {"resume while running again", &CCDirector::resume, {}}, {"pause again", &CCDirector::pause, pausing},
    };
    for (const Step& step : steps) {
        heard.clear();
        (director->*step.call)();
        EXPECT_EQ(heard, step.expected) << step.what;
    }
    center.removeObserver(&observer);
}

// An observer of either notice may pause or resume the director itself:
// the change under way completes first with its own pair of notices, then
// the state last asked for follows with a pair of its own (none when it is
// the state reached). Nothing is stopped twice, and the interval of a later
// resume is the director's own, not the paused one.
TEST_F(DirectorTime, AnObserverThatPausesOrResumesIsHeardAfterTheChangeUnderWay) {
    using Call = void (CCDirector::*)();
    const Call pause = &CCDirector::pause;
    const Call resume = &CCDirector::resume;
    struct Case {
        const char* what;
        bool startPaused;          // the change heard of is a resume
        const char* notice;        // the observer acts on its first notice of this name
        std::vector<Call> calls;   // what it calls then
        std::vector<bool> changes; // isPaused after each change, in order
        bool everyTime = false;    // it acts on every notice of that name, not the first only
    };
    const char* const will = kCCDirectorWillChangeIsPausedNotification;
    const char* const did = kCCDirectorDidChangeIsPausedNotification;
    const Case cases[] = {
        {"pausing, will: pause", false, will, {pause}, {true}},
        {"pausing, will: resume", false, will, {resume}, {true, false}},
        {"pausing, will: pause, resume", false, will, {pause, resume}, {true, false}},
        {"pausing, will: resume, pause", false, will, {resume, pause}, {true}},
        {"pausing, did: pause", false, did, {pause}, {true}},
        {"pausing, did: resume", false, did, {resume}, {true, false}},
        {"pausing, did: resume, pause", false, did, {resume, pause}, {true}},
        {"resuming, will: resume", true, will, {resume}, {false}},
        {"resuming, will: pause", true, will, {pause}, {false, true}},
        {"resuming, will: resume, pause", true, will, {resume, pause}, {false, true}},
        {"resuming, did: pause", true, did, {pause}, {false, true}},
        {"resuming, did: pause, resume", true, did, {pause, resume}, {false}},
        {"pausing, every will: pause", false, will, {pause}, {true}, true},
        {"pausing, every did: resume", false, did, {resume}, {true, false}, true},
        {"resuming, every will: pause", true, will, {pause}, {false, true}, true},
    };
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.startPaused) director->pause();
        ASSERT_EQ(director->isPaused(), c.startPaused);
        std::vector<std::pair<std::string, bool>> heard;
        bool acted = false;
        const int observer = 0;
        for (const char* name : {will, did})
            center.addObserver(&observer, name, static_cast<CCDirector*>(director),
                               [&](const platform::Notification& n) {
                                   heard.emplace_back(n.name, director->isPaused());
                                   if ((acted && !c.everyTime) || n.name != c.notice) return;
                                   acted = true;
                                   for (Call call : c.calls)
                                       (director->*call)();
                               });
        if (c.startPaused)
            director->resume();
        else
            director->pause();
        center.removeObserver(&observer);

        std::vector<std::pair<std::string, bool>> expected;
        bool paused = c.startPaused;
        for (bool next : c.changes) {
            expected.emplace_back(will, paused);
            expected.emplace_back(did, next);
            paused = next;
        }
        EXPECT_EQ(heard, expected);
        EXPECT_EQ(director->isPaused(), c.changes.back());
        EXPECT_EQ(director->animationInterval(), director->isPaused() ? 0.25 : 1.0 / 30);
        EXPECT_EQ(director->frameInterval(), director->isPaused() ? 15 : 2);
        ASSERT_TRUE(engine.loop.runFor(0.5));

        // A later pause and resume come back to the director's own rate.
        director->pause();
        director->resume();
        EXPECT_EQ(director->animationInterval(), 1.0 / 30);
        EXPECT_EQ(director->frameInterval(), 2);
        const std::size_t before = frames.size();
        ASSERT_TRUE(engine.loop.runFor(0.5));
        EXPECT_EQ(frames.size() - before, 15u);
    }
}

TEST_F(DirectorTime, ARestartedDisplayLinkGivesNoTimeForTheGapItWasStopped) {
    ASSERT_TRUE(engine.loop.runUntil(0.5));
    director->stopAnimation();
    EXPECT_FALSE(director->isAnimating());
    const std::size_t stopped = frames.size();
    engine.backend->virtualClock().advanceBy(10);
    ASSERT_TRUE(engine.loop.runFor(1));
    EXPECT_EQ(frames.size(), stopped) << "no frames while stopped";

    director->startAnimation();
    ASSERT_TRUE(engine.loop.runFor(0.1));
    expectDts(dts(stopped), {0, kFrame, kFrame});
}

TEST_F(DirectorTime, ANewIntervalRestartsTheLinkAndTheNextFrameHasNoTime) {
    ASSERT_TRUE(engine.loop.runUntil(0.5));
    const std::size_t before = frames.size();
    director->setAnimationInterval(1.0 / 60);
    EXPECT_EQ(director->frameInterval(), 1);
    ASSERT_TRUE(engine.loop.runFor(0.05));
    expectDts(dts(before), {0, 1.0 / 60, 1.0 / 60});

    // An interval shorter than a refresh still draws once per refresh.
    const std::size_t shorter = frames.size();
    director->setAnimationInterval(0.001);
    EXPECT_EQ(director->frameInterval(), 1);
    ASSERT_TRUE(engine.loop.runFor(0.05));
    EXPECT_EQ(frames.size() - shorter, 3u);
}

TEST_F(DirectorTime, NextDeltaTimeZeroAndTheLongestFrameHaveNoLimit) {
    ASSERT_TRUE(engine.loop.runUntil(0.2));
    director->setNextDeltaTimeZero(true);
    const std::size_t zeroed = frames.size();
    ASSERT_TRUE(engine.loop.runFor(0.05));
    expectDts(dts(zeroed), {0, kFrame});

    // A frame that takes 1.5 s: the link fires at the latest refresh that
    // passed and the next delta time is the whole gap.
    const std::size_t slow = frames.size();
    engine.loop.performAfterDelay(this, 0, [&] { engine.backend->virtualClock().advanceBy(1.5); });
    engine.loop.runFor(0.01);
    ASSERT_TRUE(engine.loop.runFor(0.05));
    ASSERT_GE(frames.size(), slow + 2);
    EXPECT_NEAR(frames[slow].dt, 1.5, 1e-9);
    EXPECT_NEAR(frames[slow + 1].dt, kFrame, 1e-12);
}

// A window that lost what it showed (shown again, exposed) is drawn at the
// next refresh whatever the director's rate: paused, it ticks 4 times a
// second, and a window coming back would stay black for up to a quarter of
// a second. The ticks go on from that frame, at the director's rate; a
// director drawing only what changed draws that one frame and stands still.
TEST_F(DirectorTime, AWindowThatLostWhatItShowedIsDrawnAtTheNextRefreshWhateverTheRate) {
    struct Case {
        const char* name;
        bool paused, everyFrame, sleeps;
    };
    const Case cases[] = {
        {"paused, every frame drawn", true, true, false},
        {"paused, changed frames drawn", true, false, false},
        {"paused and asleep", true, false, true},
        {"running and asleep", false, false, true},
    };
    ticker->unscheduleUpdate();
    double start = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        director->setDrawsEveryFrame(c.everyFrame);
        director->setSleepsWhenIdle(c.sleeps);
        if (c.paused) {
            director->pause();
        } else {
            director->resume();
        }
        start += 2;
        ASSERT_TRUE(engine.loop.runUntil(start));
        // Between two refreshes, and between two paused ticks.
        const double exposed = start + 0.304;
        const double nextRefresh =
            platform::DisplayLink::refreshTime(platform::DisplayLink::refreshIndex(exposed) + 1);
        engine.backend->scriptExposure(exposed);
        ASSERT_TRUE(engine.loop.runUntil(exposed + 0.6));
        std::vector<double> drawn;
        for (const Frame& f : frames)
            if (f.time >= exposed) drawn.push_back(f.time);
        if (drawn.empty()) {
            ADD_FAILURE() << "the window is never drawn again";
            continue;
        }
        EXPECT_NEAR(drawn[0], nextRefresh, 1e-9) << "drawn " << drawn[0] - exposed << " s after";
        if (c.everyFrame) {
            EXPECT_EQ(drawn.size(), 3u) << "the paused rate goes on from there";
            for (std::size_t i = 1; i < drawn.size() && i < 3; ++i)
                EXPECT_NEAR(drawn[i] - drawn[i - 1], 0.25, 1e-9);
        } else {
            EXPECT_EQ(drawn.size(), 1u) << "a still screen is drawn once";
        }
    }
}

// The application's life cycle wired as the shell wires it: resigning pauses,
// becoming active resumes, the background stops the display link and the
// foreground starts it again.
TEST_F(DirectorTime, BecomingActiveAndReturningToTheForegroundStartWithNoTime) {
    engine.backend->setLifeCycleHandler([this](LifeCycleEvent event) {
        switch (event) {
        case LifeCycleEvent::WillResignActive:
            director->pause();
            break;
        case LifeCycleEvent::DidBecomeActive:
            director->resume();
            break;
        case LifeCycleEvent::DidEnterBackground:
            director->stopAnimation();
            break;
        case LifeCycleEvent::WillEnterForeground:
            director->startAnimation();
            break;
        case LifeCycleEvent::SignificantTimeChange:
            director->setNextDeltaTimeZero(true);
            break;
        default:
            break;
        }
    });
    engine.backend->scriptLifeCycle(0.50, LifeCycleEvent::WillResignActive);
    engine.backend->scriptLifeCycle(1.00, LifeCycleEvent::DidBecomeActive);
    engine.backend->scriptLifeCycle(2.00, LifeCycleEvent::WillResignActive);
    engine.backend->scriptLifeCycle(2.00, LifeCycleEvent::DidEnterBackground);
    engine.backend->scriptLifeCycle(9.00, LifeCycleEvent::WillEnterForeground);
    engine.backend->scriptLifeCycle(9.00, LifeCycleEvent::DidBecomeActive);
    engine.backend->scriptLifeCycle(9.50, LifeCycleEvent::SignificantTimeChange);

    const auto framesFrom = [&](double time) {
        std::size_t i = 0;
        while (i < frames.size() && frames[i].time < time)
            ++i;
        return i;
    };
    ASSERT_TRUE(engine.loop.runUntil(10));
    const std::size_t active = framesFrom(1.0);
    EXPECT_FALSE(frames[active].paused);
    EXPECT_EQ(frames[active].dt, 0);
    EXPECT_NEAR(frames[active + 1].dt, kFrame, 1e-12);

    EXPECT_EQ(framesFrom(2.0), framesFrom(9.0)) << "no frames in the background";
    const std::size_t foreground = framesFrom(9.0);
    EXPECT_FALSE(frames[foreground].paused);
    EXPECT_EQ(frames[foreground].dt, 0);
    EXPECT_NEAR(frames[foreground + 1].dt, kFrame, 1e-12);
    EXPECT_EQ(frames[framesFrom(9.5)].dt, 0);
}

} // namespace
