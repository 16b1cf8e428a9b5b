// Interval composition: sequences, spawns, repeats, reverse time and targeted
// actions, stepped directly and on a fixed frame time through the action manager.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/core/CCArray.h"
#include "engine/nodes/CCNode.h"
#include "tests/engine/actions/ActionTestSupport.h"
#include "tests/engine/core/EngineFixture.h"

using actiontest::InstantProbe;
using actiontest::IntervalProbe;
using actiontest::Log;

namespace {

// Each test gets a fresh node, passed through actiontest::entered, and one Log. Every probe made
// with &log appends its "name start", "name <progress>" and "name stop" entries to that Log in the
// order they happen.
class Composition : public EngineFixture {
protected:
    RefPtr<CCNode> node = actiontest::entered(CCNode::node());
    Log log;
};

// A zero duration is raised to FLT_EPSILON, so dividing elapsed time by the duration stays
// defined. The first step after start is expected to report progress 0 whatever its dt. The second
// step, even one of only FLT_EPSILON, brings the elapsed time to at least one duration, so the
// probe reaches 1 and is done.
TEST_F(Composition, ZeroDurationStillDividesAndFinishesOnTheSecondStep) {
    auto delay = CCDelayTime::actionWithDuration(0);
    EXPECT_EQ(delay->duration(), static_cast<double>(FLT_EPSILON));
    auto probe = IntervalProbe::make("p", 0, &log);
    probe->startWithTarget(node.get());
    probe->step(0.5);
    EXPECT_EQ(probe->last, 0);
    probe->step(FLT_EPSILON);
    EXPECT_EQ(probe->last, 1);
    EXPECT_TRUE(probe->isDone());
}

TEST_F(Composition, SequenceHandsOverBetweenItsParts) {
    struct Case {
        std::vector<double> updates;
        Log expected;
    };
    const Case cases[] = {
        {{0.25}, {"a start", "a 0.5"}},
        {{0.75}, {"a start", "a 1", "a stop", "b start", "b 0.5"}},
        {{1}, {"a start", "a 1", "a stop", "b start", "b 1"}},
        {{0.25, 0.75}, {"a start", "a 0.5", "a 1", "a stop", "b start", "b 0.5"}},
        {{0.8, 0.3}, {"a start", "a 1", "a stop", "b start", "b 0.6", "b 0", "b stop", "a start", "a 0.6"}},
    };
    for (const Case& c : cases) {
        log.clear();
        // The probes are temporaries destroyed at the end of this statement, so the sequence has
        // to hold its own references to them for the updates below.
        auto seq = CCSequence::actionOne(IntervalProbe::make("a", 0.5, &log).get(),
                                         IntervalProbe::make("b", 0.5, &log).get());
        ASSERT_EQ(seq->duration(), 1.0);
        seq->startWithTarget(node.get());
        for (double t : c.updates)
            seq->update(t);
        // updates.back() is valid because every case lists at least one update.
        EXPECT_EQ(log, c.expected) << "after " << c.updates.back();
    }
}

// A stop before any update logs nothing because no part has started yet. After 0.6, a has already
// run to its end and been stopped, so stopping the sequence reaches only the running part b.
TEST_F(Composition, SequenceStopsOnlyThePartThatRan) {
    auto seq = CCSequence::actionOne(IntervalProbe::make("a", 1, &log).get(),
                                     IntervalProbe::make("b", 1, &log).get());
    seq->startWithTarget(node.get());
    seq->stop();
    EXPECT_TRUE(log.empty());
    seq->startWithTarget(node.get());
    seq->update(0.6);
    log.clear();
    seq->stop();
    EXPECT_EQ(log, (Log{"b stop"}));
}

// Each block captures the fixture and the literal's pointer, so every firing appends its own name.
TEST_F(Composition, CallbacksInsideASequenceFireOnceAndInOrder) {
    auto call = [this](const char* name) {
        return CCCallBlock::actionWithBlock([this, name] { log.push_back(name); });
    };
    auto a = call("a"), b = call("b"), c = call("c");
    // The calls take no time, so the sequence lasts only the 0.3 of its delay. The first frame
    // fires a, b and c fire once the delay has passed, and the finished sequence then leaves the
    // manager.
    auto seq = CCSequence::actions({a.get(), CCDelayTime::actionWithDuration(0.3).get(), b.get(), c.get()});
    node->runAction(seq.get());
    frames(1, 0.1);
    EXPECT_EQ(log, (Log{"a"}));
    frames(10, 0.1);
    EXPECT_EQ(log, (Log{"a", "b", "c"}));
    EXPECT_EQ(actionManager->numberOfRunningActionsInTarget(node.get()), 0u);

    // Only instants: each runs in the first step and never again.
    log.clear();
    // The same three call objects run again inside a new sequence of zero total duration, and five
    // frames still give one firing each.
    node->runAction(CCSequence::actions({a.get(), b.get(), c.get()}).get());
    frames(5, 0.1);
    EXPECT_EQ(log, (Log{"a", "b", "c"}));
}

// A one-element list returns that very action, and a list starting with null gives null. A null
// later in the list ends it, so {a, b, null, c} lasts 1 + 2 = 3. Three or more actions fold from
// the left into nested pairs ((a, b), c), lasting 1 + 2 + 3 = 6.
TEST_F(Composition, ListConstructors) {
    auto a = IntervalProbe::make("a", 1, &log), b = IntervalProbe::make("b", 2, &log),
         c = IntervalProbe::make("c", 3, &log);
    EXPECT_EQ(CCSequence::actions({a.get()}), a) << "one action is returned as it is";
    EXPECT_EQ(CCSpawn::actions({a.get()}), a);
    EXPECT_EQ(CCSequence::actions({nullptr, a.get()}), nullptr);
    EXPECT_EQ(CCSequence::actions({a.get(), b.get(), nullptr, c.get()})->duration(), 3.0)
        << "the list ends at null";

    auto folded = dynamic_pointer_cast<CCSequence>(CCSequence::actions({a.get(), b.get(), c.get()}));
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->duration(), 6.0);
    EXPECT_EQ(folded->actionAt(1), c.get());
    auto inner = dynamic_cast<CCSequence*>(folded->actionAt(0));
    ASSERT_NE(inner, nullptr) << "folded from the left";
    EXPECT_EQ(inner->actionAt(0), a.get());
    EXPECT_EQ(inner->actionAt(1), b.get());

    // The array forms agree with the list forms: a spawn lasts as long as its longest part (3), a
    // sequence lasts the sum of its parts (6), and an empty array gives null.
    auto array = CCArray::array();
    array->addObject(a.get());
    array->addObject(b.get());
    array->addObject(c.get());
    EXPECT_EQ(CCSpawn::actionWithArray(array.get())->duration(), 3.0);
    EXPECT_EQ(CCSequence::actionsWithArray(array.get())->duration(), 6.0);
    EXPECT_EQ(CCSequence::actionWithArray(CCArray::array().get()), nullptr);
}

// A spawn of durations 1 and 3 lasts 3 and pads the shorter part into a sequence with a delay of 3
// - 1 = 2 after it. At 0.5, which is 1.5 seconds, b is started before the padded side. Then a,
// which owns the first third of the padded sequence, is run to 1 and stopped, while b gets 0.5.
// Reversing reverses both parts: the padded one becomes the delay first and then a', since a
// reversed probe carries a primed name.
TEST_F(Composition, SpawnPadsTheShorterPartAndReversesBoth) {
    auto spawn =
        CCSpawn::actionOne(IntervalProbe::make("a", 1, &log).get(), IntervalProbe::make("b", 3, &log).get());
    EXPECT_EQ(spawn->duration(), 3.0);
    auto padded = dynamic_cast<CCSequence*>(spawn->one());
    ASSERT_NE(padded, nullptr);
    EXPECT_EQ(padded->actionAt(1)->duration(), 2.0);
    EXPECT_NE(dynamic_cast<CCDelayTime*>(padded->actionAt(1)), nullptr);

    spawn->startWithTarget(node.get());
    spawn->update(0.5);
    EXPECT_EQ(log, (Log{"b start", "a start", "a 1", "a stop", "b 0.5"}));
    EXPECT_EQ(static_cast<IntervalProbe*>(spawn->two())->last, 0.5) << "both parts see the same progress";

    auto reversed = dynamic_pointer_cast<CCSpawn>(spawn->reverse());
    ASSERT_TRUE(reversed);
    auto first = dynamic_cast<CCSequence*>(reversed->one());
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<CCDelayTime*>(first->actionAt(0)), nullptr) << "the delay comes first";
    EXPECT_EQ(static_cast<IntervalProbe*>(first->actionAt(1))->name, "a'");
    EXPECT_EQ(static_cast<IntervalProbe*>(reversed->two())->name, "b'");

    // Two moves of one node over the same time add up.
    node->runAction(CCSpawn::actionOne(CCMoveBy::actionWithDuration(1, ccp(100, 0)).get(),
                                       CCMoveBy::actionWithDuration(1, ccp(0, 100)).get())
                        .get());
    // Six frames of 0.25 cover 1.5 seconds, more than the spawn's one second, so both moves run to
    // their ends.
    frames(6, 0.25);
    EXPECT_NEAR(node->position().x, 100, 1e-9);
    EXPECT_NEAR(node->position().y, 100, 1e-9);
}

// Three runs of a one-second probe last 3 seconds, so repeat progress t is t * 3 runs. 0.1 gives
// 0.3 into the first run, and 0.4 gives 1.2, so the second run has started and is 0.2 in. At 2/3
// the value is exactly 2.0, and the probe is left at 1 of the second run rather than 0 of the
// third.
TEST_F(Composition, RepeatProgressAtARunBoundaryIsThatOfTheRun) {
    auto probe = IntervalProbe::make("p", 1, nullptr);
    auto repeat = CCRepeat::actionWithAction(probe.get(), 3);
    EXPECT_EQ(repeat->duration(), 3.0);
    repeat->startWithTarget(node.get());
    repeat->update(0.1);
    EXPECT_NEAR(probe->last, 0.3, 1e-6);
    repeat->update(0.4);
    EXPECT_NEAR(probe->last, 0.2, 1e-9) << "a fifth into the second run";
    EXPECT_EQ(probe->starts, 2);
    repeat->update(2.0 / 3);
    EXPECT_NEAR(probe->last, 1, 1e-9) << "exactly at a boundary the run is at its end";
    repeat->update(1);
    EXPECT_EQ(probe->last, 1);
    EXPECT_TRUE(repeat->isDone());
    EXPECT_EQ(probe->stops, probe->starts) << "every run is stopped";
}

// This repeats a 10-point, one-second move three times, stepped by 0.4. The first frame shows 0
// and each further 0.4 adds 4. The ninth frame passes 3 seconds and lands exactly on 30, after
// which the repeat leaves the manager.
TEST_F(Composition, RepeatOfAMoveThroughTheManager) {
    node->runAction(CCRepeat::actionWithAction(CCMoveBy::actionWithDuration(1, ccp(10, 0)).get(), 3).get());
    const double expected[] = {0, 4, 8, 12, 16, 20, 24, 28, 30};
    for (double x : expected) {
        frames(1, 0.4);
        EXPECT_NEAR(node->position().x, x, 1e-4);
    }
    EXPECT_EQ(actionManager->numberOfRunningActionsInTarget(node.get()), 0u);
}

// Counts 0, 1 and 3 each get a fresh probe. Count 0 performs nothing yet still finishes, and no
// count leaves an action running on the node.
TEST_F(Composition, RepeatOfAnInstantRunsItEveryTime) {
    for (std::uint64_t n : {0u, 1u, 3u}) {
        auto probe = InstantProbe::make("i", nullptr);
        auto repeat = CCRepeat::actionWithAction(probe.get(), n);
        node->runAction(repeat.get());
        frames(3, 0.1);
        EXPECT_EQ(probe->performed, static_cast<int>(n)) << n << " times";
        EXPECT_TRUE(repeat->isDone()) << "count " << n << " ends";
        EXPECT_EQ(actionManager->numberOfRunningActionsInTarget(node.get()), 0u);
    }
}

// Like a zero delay, a repeat of count 0 is given duration FLT_EPSILON, and its single step ends
// it without moving the inner probe past 0.
TEST_F(Composition, RepeatOfCountZeroAroundAnIntervalEndsAtOnce) {
    auto probe = IntervalProbe::make("p", 1, nullptr);
    auto repeat = CCRepeat::actionWithAction(probe.get(), 0);
    EXPECT_EQ(repeat->duration(), static_cast<double>(FLT_EPSILON));
    repeat->startWithTarget(node.get());
    repeat->step(0.1);
    EXPECT_EQ(probe->last, 0);
    EXPECT_TRUE(repeat->isDone());
}

// The copy drops the tag and copies the inner action instead of sharing it. The copy and the
// reverse each perform the instant twice, which makes four entries in all.
TEST_F(Composition, RepeatCopyAndReverseRunAsOften) {
    auto repeat = CCRepeat::actionWithAction(InstantProbe::make("i", &log).get(), 2);
    repeat->setTag(7);
    auto copy = static_pointer_cast<CCRepeat>(repeat->copy());
    EXPECT_EQ(copy->tag(), -1);
    EXPECT_NE(copy->innerAction(), repeat->innerAction());
    auto reversed = static_pointer_cast<CCRepeat>(repeat->reverse());
    node->runAction(copy.get());
    node->runAction(reversed.get());
    frames(3);
    EXPECT_EQ(log, (Log{"i", "i", "i", "i"}));
}

// Reverse time feeds the inner move 1 - t. At 0 the node sits at the move's end, 100; at 0.25 the
// move is at 0.75, giving 75; at 1 the node is back at 0. Reversing it again gives the plain move
// of the same duration.
TEST_F(Composition, ReverseTimePlaysBackwards) {
    auto move = CCMoveBy::actionWithDuration(1, ccp(100, 0));
    auto back = CCReverseTime::actionWithAction(move.get());
    EXPECT_EQ(back->duration(), 1.0);
    back->startWithTarget(node.get());
    back->update(0);
    EXPECT_EQ(node->position().x, 100);
    back->update(0.25);
    EXPECT_EQ(node->position().x, 75);
    back->update(1);
    EXPECT_EQ(node->position().x, 0);
    EXPECT_EQ(back->reverse()->duration(), 1.0);
    EXPECT_NE(dynamic_pointer_cast<CCMoveBy>(back->reverse()), nullptr);
}

// held is read after targeted exists, so the one extra reference comes from the copy. Run on node,
// the action moves only the forced target other: six frames of 0.25 finish its 10-point move while
// node stays at 0.
TEST_F(Composition, TargetedActionMovesItsOwnTarget) {
    auto other = CCNode::node();
    auto targeted =
        CCTargetedAction::actionWithTarget(other.get(), CCMoveBy::actionWithDuration(1, ccp(10, 0)).get());
    const auto held = other->retainCount();
    auto copy = static_pointer_cast<CCTargetedAction>(targeted->copy());
    EXPECT_EQ(copy->forcedTarget(), other.get());
    EXPECT_EQ(other->retainCount(), held + 1) << "the forced target is retained";
    node->runAction(targeted.get());
    frames(6, 0.25);
    EXPECT_NEAR(other->position().x, 10, 1e-9);
    EXPECT_EQ(node->position().x, 0);
}

// The sequence is tagged and started, then stopped halfway through b. A copy of it has no tag and
// no target, owns copies of its parts, and replays the same log from a fresh start. The reverse
// swaps the parts and reverses each one, while a sequence holding a bare CCActionInterval has no
// reverse and gives null.
TEST_F(Composition, CopiesAreUnstartedAndRunAlike) {
    auto seq = CCSequence::actionOne(IntervalProbe::make("a", 0.5, &log).get(),
                                     IntervalProbe::make("b", 0.5, &log).get());
    seq->setTag(4);
    seq->startWithTarget(node.get());
    seq->update(0.75);
    const Log first = log;
    auto copy = static_pointer_cast<CCSequence>(seq->copy());
    EXPECT_EQ(copy->tag(), -1);
    EXPECT_EQ(copy->target(), nullptr);
    EXPECT_NE(copy->actionAt(0), seq->actionAt(0)) << "deep copy";
    log.clear();
    copy->startWithTarget(node.get());
    copy->update(0.75);
    EXPECT_EQ(log, first);

    auto reversed = static_pointer_cast<CCSequence>(seq->reverse());
    EXPECT_EQ(static_cast<IntervalProbe*>(reversed->actionAt(0))->name, "b'");
    EXPECT_EQ(static_cast<IntervalProbe*>(reversed->actionAt(1))->name, "a'");
    EXPECT_EQ(CCSequence::actionOne(seq.get(), CCActionInterval::actionWithDuration(1).get())->reverse(),
              nullptr)
        << "a part without a reverse";
}

} // namespace
