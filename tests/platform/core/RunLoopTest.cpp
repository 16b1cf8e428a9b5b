#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"

using platform::MonotonicClock;
using platform::ObserverOrder;
using platform::RunLoop;
using platform::TimerId;
using platform::VirtualClock;

namespace {

struct RunLoopTest : ::testing::Test {
    VirtualClock clock;
    RunLoop loop{clock};
    std::vector<std::string> log;

    auto note(std::string what) {
        return [this, what] { log.push_back(what); };
    }
};

int ownerA, ownerB; // owner tokens

TEST_F(RunLoopTest, CallsFireByTimeThenByOrderOfScheduling) {
    loop.performAfterDelay(&ownerA, 0.5, note("a 0.5"));
    loop.performAfterDelay(&ownerB, 0.25, note("b 0.25"));
    loop.performAfterDelay(&ownerA, 0.25, note("a 0.25"));
    loop.scheduleTimer(&ownerB, 0.25, false, note("timer 0.25"));
    loop.performAt(&ownerA, 0.0, note("a now"));
    loop.performAfterDelay(&ownerB, -3, note("b negative"));

    EXPECT_TRUE(loop.runUntil(1.0));
    EXPECT_EQ(log,
              (std::vector<std::string>{"a now", "b negative", "b 0.25", "a 0.25", "timer 0.25", "a 0.5"}));
    EXPECT_EQ(clock.now(), 1.0);
}

TEST_F(RunLoopTest, ACallScheduledWhileFiringWaitsForTheNextPass) {
    int chain = 0;
    std::function<void()> again = [&] {
        if (++chain < 3) loop.performAfterDelay(&ownerA, 0, again);
    };
    loop.performAfterDelay(&ownerA, 0, again);
    loop.runOnce();
    EXPECT_EQ(chain, 1);
    loop.runOnce();
    EXPECT_EQ(chain, 2);
    loop.runUntil(0); // runs the rest without moving the clock
    EXPECT_EQ(chain, 3);
    EXPECT_EQ(clock.now(), 0);
}

TEST_F(RunLoopTest, RepeatingTimerKeepsItsPhaseSkipsMissedFiringsAndCancelsItself) {
    std::vector<double> times;
    TimerId glow = 0;
    glow = loop.scheduleTimer(&ownerA, 0.25, true, [&] {
        times.push_back(clock.now());
        if (times.size() == 6) {
            EXPECT_TRUE(loop.cancel(glow));
        }
    });
    loop.runUntil(0.5);
    clock.advanceTo(1.6); // busy for a while: 0.75 to 1.5 are missed
    loop.runUntil(2.6);
    EXPECT_EQ(times, (std::vector<double>{0.25, 0.5, 1.6, 1.75, 2.0, 2.25}));
    EXPECT_FALSE(loop.isPending(glow));
    EXPECT_EQ(loop.nextFireTime(), platform::kNever);
}

TEST_F(RunLoopTest, CancellingByOwnerDropsOnlyThatOwnersCallsEvenWithinTheCurrentPass) {
    // A scene's step at 1.0 replaces the scene: everything the old scene had
    // pending, due in the same pass or later, must not fire.
    loop.performAfterDelay(&ownerB, 1.0, [&] {
        log.push_back("b replaces a");
        EXPECT_EQ(loop.cancelPreviousPerformRequests(&ownerA), 3u);
    });
    loop.performAfterDelay(&ownerA, 1.0, note("a same time"));
    loop.performAfterDelay(&ownerA, 2.0, note("a later"));
    loop.scheduleTimer(&ownerA, 0.4, true, note("a timer"));
    loop.performAfterDelay(&ownerB, 1.0, note("b same time"));
    loop.performAfterDelay(nullptr, 1.5, note("nobody"));

    loop.runUntil(3.0);
    EXPECT_EQ(log, (std::vector<std::string>{"a timer", "a timer", "b replaces a", "b same time", "nobody"}));
    EXPECT_EQ(loop.pendingCount(&ownerA), 0u);
    EXPECT_EQ(loop.cancelPreviousPerformRequests(nullptr), 0u);
}

TEST_F(RunLoopTest, RepeatingTimerCancelledByOwnerFromItsOwnCallbackStops) {
    int fired = 0;
    loop.scheduleTimer(&ownerA, 0.1, true, [&] {
        if (++fired == 2) loop.cancelPreviousPerformRequests(&ownerA);
    });
    loop.runUntil(1.0);
    EXPECT_EQ(fired, 2);
    EXPECT_EQ(loop.pendingCount(&ownerA), 0u);
}

TEST_F(RunLoopTest, CancelReleasesWhatTheCallHeldAndTheReleaseMayCancelMore) {
    // The call holds the only reference to its object, whose destructor
    // cancels the object's other calls: a re-entry while cancelling.
    struct Scene {
        RunLoop& loop;
        ~Scene() { loop.cancelPreviousPerformRequests(this); }
    };
    auto scene = std::make_shared<Scene>(Scene{loop});
    std::weak_ptr<Scene> alive = scene;
    Scene* token = scene.get();
    loop.performAfterDelay(token, 1, [s = scene] {});
    loop.performAfterDelay(token, 2, [s = std::move(scene)] {});
    loop.performAfterDelay(&ownerB, 3, note("other"));

    EXPECT_EQ(loop.cancelPreviousPerformRequests(token), 2u);
    EXPECT_TRUE(alive.expired());
    loop.runUntil(4);
    EXPECT_EQ(log, std::vector<std::string>{"other"});
}

TEST_F(RunLoopTest, TasksPostedFromOtherThreadsRunInOrderOnTheLoopThread) {
    constexpr int kThreads = 4, kTasks = 200;
    std::vector<std::vector<int>> seen(kThreads);
    const auto loopThread = std::this_thread::get_id();
    bool allOnLoopThread = true;
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kTasks; ++i) {
                    loop.post([&, t, i] {
                        seen[t].push_back(i);
                        allOnLoopThread = allOnLoopThread && std::this_thread::get_id() == loopThread;
                    });
                }
            });
        }
    }
    loop.runOnce();
    EXPECT_TRUE(allOnLoopThread);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), size_t(kTasks));
        for (int i = 0; i < kTasks; ++i)
            EXPECT_EQ(seen[t][i], i);
    }
}

TEST(RunLoopRealClock, APostedTaskWakesAWaitingLoopAndStopsIt) {
    MonotonicClock clock;
    RunLoop loop(clock);
    bool ran = false;
    // Nothing else is scheduled, so the loop sleeps until the other thread's
    // task arrives (or, should the post not wake it, until a minute is up).
    std::jthread other([&] {
        loop.post([&] {
            ran = true;
            loop.stop();
        });
    });
    EXPECT_FALSE(loop.runFor(60)) << "the post did not wake the loop";
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, StopEndsRunUntilEarlyAndOnlyOnce) {
    loop.performAfterDelay(&ownerA, 1, [&] { loop.stop(); });
    loop.performAfterDelay(&ownerA, 1, note("same pass, after the stop"));
    EXPECT_FALSE(loop.runUntil(5));
    EXPECT_EQ(clock.now(), 1);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(loop.runUntil(5));
    EXPECT_EQ(log, std::vector<std::string>{"same pass, after the stop"});
}

TEST_F(RunLoopTest, RunOnAVirtualClockEndsWhenNothingIsLeft) {
    loop.performAfterDelay(&ownerA, 2, note("last"));
    loop.run();
    EXPECT_EQ(log, std::vector<std::string>{"last"});
    EXPECT_EQ(clock.now(), 2);
}

// Observers run at the end of every pass, after its calls, in the order
// they were added, those that asked to come after the others last; what they
// schedule is counted in the loop's wait, and an observer removed (by itself
// too) never runs again.
TEST_F(RunLoopTest, ObserversRunAfterEachPassAndTheirCallsCountInTheWait) {
    int passes = 0;
    loop.addObserver(
        &ownerA, [&] { log.push_back("after the others"); }, ObserverOrder::AfterOthers);
    loop.addObserver(&ownerA, [&] {
        log.push_back("observer A");
        // Answers the first pass with a call a second ahead.
        if (++passes == 1) loop.performAfterDelay(&ownerB, 1, note("scheduled by the observer"));
    });
    loop.addObserver(&ownerB, [&] {
        log.push_back("observer B");
        loop.removeObservers(&ownerB);
    });
    loop.performAfterDelay(&ownerA, 0, note("call"));
    loop.run();
    EXPECT_EQ(clock.now(), 1) << "the loop waited for the observer's call";
    EXPECT_EQ(log, (std::vector<std::string>{"call", "observer A", "observer B", "after the others",
                                             "scheduled by the observer", "observer A", "after the others"}));
    loop.removeObservers(&ownerA);
    log.clear();
    loop.runOnce();
    EXPECT_TRUE(log.empty());
}

// Each thread has its own current loop: the one running on it, else the one
// it was given; runs nest and give the previous one back.
TEST(RunLoopCurrent, IsTheLoopRunningOnTheThreadElseTheOneGivenToIt) {
    VirtualClock clock;
    RunLoop outer{clock}, inner{clock}, given{clock};
    std::vector<RunLoop*> seen;
    std::thread thread([&] {
        seen.push_back(RunLoop::currentRunLoop());
        RunLoop::setCurrentRunLoop(&given);
        outer.performAfterDelay(&ownerA, 0, [&] {
            seen.push_back(RunLoop::currentRunLoop());
            inner.performAfterDelay(&ownerA, 0, [&] { seen.push_back(RunLoop::currentRunLoop()); });
            inner.runUntil(clock.now());
            seen.push_back(RunLoop::currentRunLoop());
        });
        outer.run();
        seen.push_back(RunLoop::currentRunLoop());
        RunLoop::setCurrentRunLoop(nullptr);
    });
    thread.join();
    EXPECT_EQ(seen, (std::vector<RunLoop*>{nullptr, &outer, &inner, &outer, &given}));
    EXPECT_EQ(RunLoop::currentRunLoop(), nullptr) << "another thread's loops are not this one's";
}

} // namespace
