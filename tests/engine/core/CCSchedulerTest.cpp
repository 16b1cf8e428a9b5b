/*
 * Exercises the scheduler through Probe targets, each of which appends "name.method" to a log
 * shared by the test and keeps the delta it was given. A test then compares the log with the
 * expected call order and args with the expected times. The fixture holds one reference to every
 * probe it makes. TearDown unschedules everything, drops those references and checks through
 * Probe::live that no target stayed alive. The first update after a timer is scheduled only starts
 * its clock, so most tests run one extra frame before counting.
 */
#include "engine/core/CCScheduler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/ccEngineContext.h"

namespace {

using Log = std::vector<std::string>;

// A scheduler target that writes every call into a shared log.
class Probe : public CCObject {
public:
    // Counts Probes constructed minus Probes destroyed; SetUp zeroes it and TearDown expects zero
    // again, which is how a reference left behind by the scheduler shows up.
    static inline int live = 0;
    Probe(Log* log, std::string name) : log_(log), name_(std::move(name)) { ++live; }

    void update(double dt) {
        record("update", dt);
        if (onUpdate) onUpdate();
    }
    void tick(double dt) {
        record("tick", dt);
        if (onTick) onTick();
    }
    void tock(double dt) { record("tock", dt); }

    std::function<void()> onUpdate, onTick;
    std::vector<double> args;

protected:
    // Protected, so code outside the class cannot delete a Probe or keep one on the stack; a Probe
    // goes away through its reference count.
    ~Probe() override { --live; }

private:
    // Log and args grow together, but the log is shared by all probes while args belong to this
    // probe, so args[i] is the delta of this probe's i-th call.
    void record(const char* what, double dt) {
        log_->push_back(name_ + "." + what);
        args.push_back(dt);
    }
    Log* log_;
    std::string name_;
};

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override { Probe::live = 0; }
    void TearDown() override {
        scheduler->unscheduleAll();
        for (auto& p : probes)
            p->onTick = p->onUpdate = nullptr; // the callbacks capture probes
        probes.clear();
        EXPECT_EQ(Probe::live, 0) << "a target leaked";
    }

    Probe* probe(const std::string& name) {
        // The fixture keeps one reference to each probe, so a probe that no scheduler holds has
        // retainCount 1; the retain checks below compare against that baseline.
        probes.push_back(makeRef<Probe>(&log, name));
        return probes.back().get();
    }
    // Runs `n` frames of `dt` seconds.
    void frames(int n, double dt = 1.0 / 30) {
        for (int i = 0; i < n; ++i)
            scheduler->update(dt);
    }

    Log log;
    std::vector<RefPtr<Probe>> probes;
    RefPtr<CCScheduler> scheduler = makeInit<CCScheduler>(&CCScheduler::init);
};

TEST_F(SchedulerTest, OrderWithinAFrame) {
    Probe* timersFirst = probe("T1");
    Probe* timersSecond = probe("T2");
    scheduler->scheduleSelector(&Probe::tick, timersFirst, 0, false);
    scheduler->scheduleSelector(&Probe::tick, timersSecond, 0, false);
    scheduler->scheduleSelector(&Probe::tock, timersFirst, 0, false);

    scheduler->scheduleUpdateForTarget(probe("P0a"), 0, false);
    scheduler->scheduleUpdateForTarget(probe("P5a"), 5, false);
    scheduler->scheduleUpdateForTarget(probe("Pneg1"), -1, false);
    scheduler->scheduleUpdateForTarget(probe("P0b"), 0, false);
    scheduler->scheduleUpdateForTarget(probe("P5b"), 5, false);
    scheduler->scheduleUpdateForTarget(probe("P3"), 3, false);
    scheduler->scheduleUpdateForTarget(probe("System"), CCSchedulerSystemPriority, false);

    frames(1); // timers only start their clocks
    // Updates run in ascending priority, with the system priority ahead of -1, and equal
    // priorities run in registration order (P0a before P0b, P5a before P5b).
    EXPECT_EQ(log, (Log{"System.update", "Pneg1.update", "P0a.update", "P0b.update", "P3.update",
                        "P5a.update", "P5b.update"}));
    log.clear();
    frames(1);
    // Timers come after all updates, grouped by target in the order targets were first scheduled:
    // T1's tock, registered after T2's tick, still runs before it.
    EXPECT_EQ(log, (Log{"System.update", "Pneg1.update", "P0a.update", "P0b.update", "P3.update",
                        "P5a.update", "P5b.update", "T1.tick", "T1.tock", "T2.tick"}));
}

TEST_F(SchedulerTest, TargetsAreRetainedUntilUnregistered) {
    Probe* p = probe("P");
    scheduler->scheduleSelector(&Probe::tick, p, 1, false);
    scheduler->scheduleUpdateForTarget(p, 0, false);
    // Three references: the fixture's, one for the timer and one for the update entry; each
    // unschedule below gives one back.
    EXPECT_EQ(p->retainCount(), 3);
    scheduler->unscheduleSelector(&Probe::tick, p);
    EXPECT_EQ(p->retainCount(), 2);
    scheduler->unscheduleUpdateForTarget(p);
    EXPECT_EQ(p->retainCount(), 1);
    // Unscheduling what is not scheduled does nothing.
    scheduler->unscheduleSelector(&Probe::tock, p);
    scheduler->unscheduleSelector(nullptr, nullptr);
    scheduler->unscheduleUpdateForTarget(p);
    scheduler->unscheduleAllForTarget(nullptr);
}

TEST_F(SchedulerTest, ScheduleOnceFiresAfterItsDelayWithTheAccumulatedTime) {
    Probe* p = probe("P");
    // Interval 0, repeat 0, delay 0.25: the timer waits out the delay, fires once and is removed.
    scheduler->scheduleSelector(&Probe::tick, p, 0, 0, 0.25, false);
    frames(1); // starts the clock
    frames(7);
    EXPECT_TRUE(log.empty());
    frames(1); // 8/30 s = 0.2667 ≥ 0.25
    ASSERT_EQ(log, Log{"P.tick"});
    // The argument is the time accumulated since the clock started, 8/30 s, not the last frame's
    // 1/30 s.
    EXPECT_NEAR(p->args[0], 8.0 / 30, 1e-12);
    EXPECT_EQ(p->retainCount(), 1) << "the timer and its record are gone";
    frames(30);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(SchedulerTest, RepeatAndDelayCounts) {
    struct Case {
        double interval;
        std::uint32_t repeat;
        double delay;
        std::vector<int> firingTicks; // frames after the clock-starting one, within 12
    };
    // dt = 0.1 s exactly representable as a sum? No: compare with ≥, so use 0.125.
    const double dt = 0.125;
    // Each tick adds exactly 0.125 s. For interval 0.25 with repeat 2, elapsed reaches 0.25 at
    // tick 2, is reset, and reaches it again at ticks 4 and 6, three firings in all. For interval
    // 0.5 forever with delay 0.25, the delay is met at tick 2, then every 4 ticks at 6 and 10.
    for (const Case& c : {
             Case{0, 0, 0, {1}},                                // fires on the second tick, then cancelled
             Case{0, 3, 0, {1, 2, 3, 4}},                       // repeat r fires r + 1 times
             Case{0.25, 2, 0, {2, 4, 6}},                       // the overshoot is dropped after each firing
             Case{0, 0, 0.5, {4}},                              // a delay with repeat 0 fires once
             Case{0.25, 1, 0.5, {4, 6}},                        // first after the delay, then every interval
             Case{0.5, CCTimerRepeatForever, 0.25, {2, 6, 10}}, // forever with a delay
             Case{0.375, CCTimerRepeatForever, 0, {3, 6, 9, 12}},
         }) {
        Probe* p = probe("P");
        scheduler->scheduleSelector(&Probe::tick, p, c.interval, c.repeat, c.delay, false);
        frames(1, dt);
        std::vector<int> fired;
        for (int tick = 1; tick <= 12; ++tick) {
            const std::size_t before = log.size();
            frames(1, dt);
            if (log.size() > before) fired.push_back(tick);
        }
        EXPECT_EQ(fired, c.firingTicks)
            << "interval " << c.interval << " repeat " << c.repeat << " delay " << c.delay;
        // Removes this case's timer so it cannot fire while the next case is measured.
        scheduler->unscheduleAllForTarget(p);
        log.clear();
    }
}

TEST_F(SchedulerTest, EveryFrameTimerGetsTheScaledDeltaAndUpdatesToo) {
    Probe* p = probe("P");
    scheduler->setTimeScale(2.0);
    scheduler->scheduleSelector(&Probe::tick, p, 0, false);
    scheduler->scheduleUpdateForTarget(p, 0, false);
    frames(1, 0.25);
    frames(3, 0.125);
    EXPECT_EQ(log, (Log{"P.update", "P.update", "P.tick", "P.update", "P.tick", "P.update", "P.tick"}));
    // With time scale 2, the 0.25 s frame arrives as 0.5 and each 0.125 s frame as 0.25; the
    // every-frame tick gets the same scaled delta as update, and it misses the first frame, which
    // starts its clock.
    EXPECT_EQ(p->args, (std::vector<double>{0.5, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25}));
}

TEST_F(SchedulerTest, TimeScaleMakesTimersFireSooner) {
    Probe* p = probe("P");
    scheduler->setTimeScale(2.0);
    scheduler->scheduleSelector(&Probe::tick, p, 1.0, false);
    std::vector<int> fired;
    for (int tick = 0; tick <= 12; ++tick) {
        const std::size_t before = log.size();
        frames(1, 0.125);
        if (log.size() > before) fired.push_back(tick);
    }
    // Every 4 frames of 0.125 s: every 0.5 s of real time.
    EXPECT_EQ(fired, (std::vector<int>{4, 8, 12}));
    // Scaled frames add 0.25 each, so after frame 0 starts the clock, the 1.0 interval is reached
    // at frame 4; the argument is the accumulated 1.0, not the frame's 0.25.
    EXPECT_EQ(p->args, (std::vector<double>{1.0, 1.0, 1.0}));
}

TEST_F(SchedulerTest, RescheduleChangesOnlyTheInterval) {
    Probe* p = probe("P");
    scheduler->scheduleSelector(&Probe::tick, p, 1.0, false);
    frames(1, 0.25);
    frames(2, 0.25);                                                  // elapsed 0.5
    // Same selector and target: only the interval changes to 0.75, and the 0.5 already elapsed is
    // kept, so the next 0.25 frame reaches 0.75 and fires without any 5 s delay.
    scheduler->scheduleSelector(&Probe::tick, p, 0.75, 0, 5.0, true); // repeat, delay, paused ignored
    EXPECT_FALSE(scheduler->isTargetPaused(p));
    frames(1, 0.25);
    ASSERT_EQ(log, Log{"P.tick"});
    EXPECT_EQ(p->args[0], 0.75);
}

TEST_F(SchedulerTest, TimerRemovedDuringItsOwnFiringOutlivesTheCallAndTheNextStillFires) {
    Probe* p = probe("P");
    scheduler->scheduleSelector(&Probe::tick, p, 0, false);
    scheduler->scheduleSelector(&Probe::tock, p, 0, false);
    p->onTick = [&] { scheduler->unscheduleSelector(&Probe::tick, p); };
    frames(3);
    // Frame 1 starts both clocks; frame 2 runs tick, which removes itself, and then tock in the
    // same pass; frame 3 runs only tock.
    EXPECT_EQ(log, (Log{"P.tick", "P.tock", "P.tock"}));
}

TEST_F(SchedulerTest, RemovingAnEarlierTimerKeepsThePassOnTheNextOne) {
    Probe* p = probe("P");
    Probe* q = probe("Q");
    scheduler->scheduleSelector(&Probe::tock, q, 0, false);
    scheduler->scheduleSelector(&Probe::tick, q, 0, false);
    scheduler->scheduleBlockForKey("after", q, 0, CCTimerRepeatForever, 0, false,
                                   [&](double) { log.push_back("Q.after"); });
    q->onTick = [&] { scheduler->unscheduleSelector(&Probe::tock, q); };
    scheduler->scheduleSelector(&Probe::tick, p, 0, false);
    frames(2);
    // Q's tick removes Q's tock, which already ran in this pass; the pass still goes on to Q's
    // block and then to P, skipping nothing and repeating nothing.
    EXPECT_EQ(log, (Log{"Q.tock", "Q.tick", "Q.after", "P.tick"}));
}

TEST_F(SchedulerTest, TargetUnscheduledDuringItsOwnTimerStaysAliveUntilThePassEnds) {
    int fired = 0;
    {
        // The only outside reference to this probe is dropped at the end of the block, so from
        // then on only the scheduler's retains keep it; it is not in probes, so TearDown never
        // touches its callback.
        auto owned = makeRef<Probe>(&log, "P");
        Probe* p = owned.get();
        scheduler->scheduleSelector(&Probe::tick, p, 0, false);
        scheduler->scheduleSelector(&Probe::tock, p, 0, false);
        // p is captured by value because the local variable is out of scope by the time the timer
        // fires.
        p->onTick = [&, p] {
            scheduler->unscheduleAllForTarget(p);
            ++fired;
            p->args.clear(); // the target is still alive here
        };
    }
    EXPECT_EQ(Probe::live, 1) << "the scheduler keeps its target";
    frames(2);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(log, Log{"P.tick"}) << "the second timer went with the first";
    EXPECT_EQ(Probe::live, 0) << "released once the pass was done with it";
    frames(1);
}

TEST_F(SchedulerTest, TimerRemovingALaterTargetsTimers) {
    Probe* p = probe("P");
    Probe* q = probe("Q");
    scheduler->scheduleSelector(&Probe::tick, p, 0, false);
    scheduler->scheduleSelector(&Probe::tick, q, 0, false);
    // Q's timers are removed in the same pass before Q's turn comes, so Q never fires, neither in
    // frame 2 nor after.
    p->onTick = [&] { scheduler->unscheduleAllForTarget(q); };
    frames(3);
    EXPECT_EQ(log, (Log{"P.tick", "P.tick"}));
}

TEST_F(SchedulerTest, UpdateRemovedDuringThePass) {
    Probe* a = probe("A");
    Probe* b = probe("B");
    scheduler->scheduleUpdateForTarget(a, 0, false);
    scheduler->scheduleUpdateForTarget(b, 0, false);
    a->onUpdate = [&] { scheduler->unscheduleUpdateForTarget(b); };
    frames(1);
    EXPECT_EQ(log, Log{"A.update"}) << "B's turn had not come: skipped";
    EXPECT_EQ(b->retainCount(), 1) << "and removed at the end of the pass";

    // Unscheduled and registered again within one pass: the old entry survives.
    log.clear();
    a->onUpdate = nullptr;
    scheduler->scheduleUpdateForTarget(b, -5, true); // paused
    // B unschedules itself and registers again at 7, paused, inside its own update; the expected
    // log shows the old entry kept, so B stays at -5, ahead of A, and keeps running.
    b->onUpdate = [&] {
        scheduler->unscheduleUpdateForTarget(b);
        scheduler->scheduleUpdateForTarget(b, 7, true);
    };
    scheduler->resumeTarget(b);
    frames(2);
    EXPECT_EQ(log, (Log{"B.update", "A.update", "B.update", "A.update"}))
        << "still at priority -5, not paused";
}

TEST_F(SchedulerTest, PauseAndResume) {
    Probe* p = probe("P");
    Probe* q = probe("Q");
    scheduler->scheduleSelector(&Probe::tick, p, 0, false);
    scheduler->scheduleUpdateForTarget(p, 0, false);
    scheduler->scheduleUpdateForTarget(q, -1, true); // registered paused
    EXPECT_TRUE(scheduler->isTargetPaused(q));
    frames(2);
    EXPECT_EQ(log, (Log{"P.update", "P.update", "P.tick"}));

    log.clear();
    scheduler->pauseTarget(p);
    EXPECT_TRUE(scheduler->isTargetPaused(p));
    frames(2);
    EXPECT_TRUE(log.empty());
    scheduler->resumeTarget(p);
    scheduler->resumeTarget(q);
    // Q at priority -1 runs before P at 0; P's tick gets 0.5 because the two paused frames added
    // nothing to its delta.
    frames(1, 0.5);
    EXPECT_EQ(log, (Log{"Q.update", "P.update", "P.tick"}));
    EXPECT_EQ(p->args.back(), 0.5) << "paused frames do not count";

    log.clear();
    CCScheduler::TargetSet paused = scheduler->pauseAllTargets();
    EXPECT_EQ(paused.size(), 2u) << "each target once";
    frames(1);
    EXPECT_TRUE(log.empty());
    scheduler->resumeTargets(paused);
    frames(1);
    EXPECT_EQ(log, (Log{"Q.update", "P.update", "P.tick"}));

    log.clear();
    paused = scheduler->pauseAllTargetsWithMinPriority(0);
    frames(1);
    EXPECT_EQ(log, Log{"Q.update"}) << "timers are always paused, negative updates stay";
    scheduler->resumeTargets(paused);
}

TEST_F(SchedulerTest, UnscheduleAllWithMinPriority) {
    Probe* withTimer = probe("T");
    Probe* negative = probe("N");
    Probe* zero = probe("Z");
    Probe* positive = probe("P");
    scheduler->scheduleSelector(&Probe::tick, withTimer, 0, false);
    scheduler->scheduleUpdateForTarget(withTimer, -3, false);
    scheduler->scheduleUpdateForTarget(negative, -3, false);
    scheduler->scheduleUpdateForTarget(zero, 0, false);
    scheduler->scheduleUpdateForTarget(positive, 2, false);
    // Removes the updates at 0 and 2 and T's timer; T's update at -3 goes too while N's stays, as
    // the log and T's retainCount of 1 show.
    scheduler->unscheduleAllWithMinPriority(0);
    frames(2);
    EXPECT_EQ(log, (Log{"N.update", "N.update"}));
    EXPECT_EQ(withTimer->retainCount(), 1);
}

TEST_F(SchedulerTest, BlockTimersAreFoundByKey) {
    Probe* p = probe("P");
    std::vector<double> a, b;
    scheduler->scheduleBlockForKey("a", p, 0, CCTimerRepeatForever, 0, false,
                                   [&](double dt) { a.push_back(dt); });
    scheduler->scheduleBlockForKey("b", p, 0.5, CCTimerRepeatForever, 0, false,
                                   [&](double dt) { b.push_back(dt); });
    // Same key "b" again: the expected values show the interval becoming 0.25 while the first
    // block is kept, since the FAIL block never runs.
    scheduler->scheduleBlockForKey("b", p, 0.25, CCTimerRepeatForever, 0, false, [&](double) { FAIL(); });
    frames(3, 0.125);
    scheduler->unscheduleBlockForKey(std::string("a"), p);
    frames(2, 0.125);
    // a fires on frames 2 and 3 with 0.125 each and is gone before the last two frames; b, at
    // 0.25, fires on frames 3 and 5.
    EXPECT_EQ(a, (std::vector<double>{0.125, 0.125}));
    EXPECT_EQ(b, (std::vector<double>{0.25, 0.25}));
}

TEST_F(SchedulerTest, TimerCancelsThroughItsOwnScheduler) {
    // The shared scheduler holds the same selector for the same target; the
    // finished timer of the other scheduler must not remove that one.
    auto shared = makeInit<CCScheduler>(&CCScheduler::init);
    engine::context().scheduler = shared.get();
    Probe* p = probe("P");
    shared->scheduleSelector(&Probe::tick, p, 0, false);
    // Interval 0, repeat 0, delay 0: fires once on the second frame and then cancels itself.
    scheduler->scheduleSelector(&Probe::tick, p, 0, 0, 0, false); // fires once, then cancels
    frames(3);
    EXPECT_EQ(log, Log{"P.tick"});
    EXPECT_EQ(p->retainCount(), 2) << "only the shared scheduler holds it now";
    shared->update(0);
    shared->update(0);
    EXPECT_EQ(log, (Log{"P.tick", "P.tick"}));
    engine::context().scheduler = nullptr;
    shared->unscheduleAll();
}

TEST_F(SchedulerTest, StandaloneTimers) {
    Probe* p = probe("P");
    auto timer = CCTimerTargetSelector::timerWithTarget(p, ccNamed(&Probe::tick, "tick:"), 0.5);
    EXPECT_EQ(timer->interval(), 0.5);
    EXPECT_TRUE(timer->selector() == SEL_SCHEDULE(&Probe::tick));
    EXPECT_FALSE(timer->selector() == SEL_SCHEDULE(&Probe::tock));
    // Not scheduled anywhere: the first update starts the clock, and the second reaches the 0.5
    // interval and fires.
    timer->update(1);
    timer->update(0.5);
    EXPECT_EQ(log, Log{"P.tick"});
    EXPECT_NE(timer->description().find("target:(anonymous namespace)::Probe selector:(tick:)>"),
              std::string::npos)
        << timer->description();
    EXPECT_EQ(p->retainCount(), 1) << "timers never retain their target";

    auto block = CCTimerBlock::timerWithTarget(p, 0, "k", [&](double) { log.push_back("block"); });
    EXPECT_EQ(block->key(), "k");
    EXPECT_EQ(block->target(), p);
    // Interval 0: the first update starts the clock, and the second runs the block.
    block->update(0);
    block->update(0);
    EXPECT_EQ(log.back(), "block");
    EXPECT_NE(block->description().find("| block>"), std::string::npos);
    block->cancel(); // no scheduler holds it and there is no shared one: nothing
}

TEST_F(SchedulerTest, Description) {
    scheduler->setTimeScale(1.5);
    // The expected text holds the scheduler's address as %p prints it and the time scale with two
    // decimals.
    char expected[96];
    std::snprintf(expected, sizeof expected, "<CCScheduler = %p | timeScale = 1.50 >",
                  static_cast<void*>(scheduler.get()));
    EXPECT_EQ(scheduler->description(), expected);
}

} // namespace
