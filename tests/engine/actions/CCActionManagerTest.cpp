/*
 * Tests CCActionManager with StepProbe actions that write each step and stop into a shared Log.
 * The fixture adds each probe so that only the manager holds it, and frame() runs one 0.1 s
 * update. The tests check the order in which actions step, the target's retain while it has
 * actions, pausing, and actions that remove themselves, their siblings or new actions from inside
 * step or stop. StepProbe::live counts the probes that still exist, so the fixture's destructor
 * can check that every probe was freed.
 */
#include "engine/actions/CCActionManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/actions/CCAction.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/nodes/CCNode.h"
#include "tests/engine/core/EngineFixture.h"

namespace {

using Log = std::vector<std::string>;

// Logs its steps and stops; `onStep` and `onStop` run inside them. Done
// after `doneAfter` steps.
class StepProbe : public CCAction {
public:
    // Probes made minus probes destroyed, shared by every test, so the fixture resets it on
    // construction and checks it on destruction.
    static inline int live = 0;
    // The returned RefPtr is the caller's reference; once it is dropped, whoever else retained the
    // probe keeps it alive.
    static RefPtr<StepProbe> make(Log* log, std::string name, int doneAfter = 1000) {
        auto p = makeInit<StepProbe>(&StepProbe::init);
        p->log_ = log;
        p->name_ = std::move(name);
        p->doneAfter_ = doneAfter;
        return p;
    }
    StepProbe() { ++live; }
    void step(double) override {
        ++steps_;
        log_->push_back(name_ + ".step");
        // onStep may remove this very action, so the manager must keep it alive until step
        // returns.
        if (onStep) onStep();
        log_->push_back(name_ + ".stepped"); // the action is still alive here
    }
    // With doneAfter 1 the probe is done after its first step, so the manager stops and drops it
    // in that same frame.
    bool isDone() const override { return steps_ >= doneAfter_; }
    void stop() override {
        // The stop entry comes before onStop and before the base stop, so onStop still runs while
        // the target is set.
        log_->push_back(name_ + ".stop");
        if (onStop) onStop();
        CCAction::stop();
    }
    std::function<void()> onStep, onStop;

protected:
    // Protected, so probes can only be freed by dropping references, never by a direct delete.
    ~StepProbe() override { --live; }

private:
    Log* log_ = nullptr;
    std::string name_;
    int steps_ = 0;
    int doneAfter_ = 1000;
};

class ActionManagerTest : public EngineFixture {
protected:
    ActionManagerTest() { StepProbe::live = 0; }
    ~ActionManagerTest() override {
        // Actions still held at the end of a test would otherwise still count in live.
        actionManager->removeAllActions();
        EXPECT_EQ(StepProbe::live, 0) << "an action leaked";
    }
    // An action only the manager will hold.
    StepProbe* add(const std::string& name, CCObject* target, int doneAfter = 1000, bool paused = false) {
        auto p = StepProbe::make(&log, name, doneAfter);
        // The local RefPtr goes at return, so the returned pointer stays valid only while the
        // manager holds the action.
        actionManager->addAction(p.get(), target, paused);
        return p.get();
    }
    void frame() {
        // Cleared first, so each check sees only this frame's entries.
        log.clear();
        actionManager->update(0.1);
    }

    Log log;
    RefPtr<CCNode> a = CCNode::node();
    RefPtr<CCNode> b = CCNode::node();
};

TEST_F(ActionManagerTest, StepsTargetByTargetInRecordOrder) {
    // b's record is made first, so b steps before a, and b2 joins that record after b1 even though
    // a1 was added between them.
    add("b1", b.get());
    add("a1", a.get());
    add("b2", b.get());
    frame();
    EXPECT_EQ(log, (Log{"b1.step", "b1.stepped", "b2.step", "b2.stepped", "a1.step", "a1.stepped"}));
    EXPECT_EQ(actionManager->numberOfRunningActionsInTarget(b.get()), 2u);
    // One reference from the fixture's RefPtr and one from the manager.
    EXPECT_EQ(b->retainCount(), 2) << "retained while it has actions";
    actionManager->removeAllActionsFromTarget(b.get());
    EXPECT_EQ(b->retainCount(), 1);
    EXPECT_EQ(actionManager->numberOfRunningActionsInTarget(b.get()), 0u);
}

TEST_F(ActionManagerTest, FinishedActionsStopOnceAndLeave) {
    StepProbe* instant = add("i", a.get(), 1);
    EXPECT_EQ(instant->target(), a.get()) << "started when added";
    frame();
    // Step and stop in the same frame, and the probe is freed right after, as live shows.
    EXPECT_EQ(log, (Log{"i.step", "i.stepped", "i.stop"}));
    EXPECT_EQ(StepProbe::live, 0);
    EXPECT_EQ(a->retainCount(), 1);
    frame();
    // The finished action and its emptied record are gone, so nothing steps.
    EXPECT_TRUE(log.empty());
}

TEST_F(ActionManagerTest, ActionsRemovedEarlyNeverReceiveStop) {
    StepProbe* byAction = add("x", a.get());
    StepProbe* byTag = add("y", a.get());
    byTag->setTag(9);
    add("z", b.get());
    EXPECT_EQ(actionManager->getActionByTag(9, a.get()), byTag);
    EXPECT_EQ(actionManager->getActionByTag(9, b.get()), nullptr);
    // Removal by pointer, by tag and by target frees each probe without calling stop, while the
    // lookups that match nothing change nothing.
    actionManager->removeAction(byAction);
    actionManager->removeActionByTag(9, a.get());
    actionManager->removeActionByTag(9, b.get());
    actionManager->removeAllActionsFromTarget(b.get());
    actionManager->removeAction(nullptr);
    frame();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(StepProbe::live, 0);
}

TEST_F(ActionManagerTest, Pausing) {
    actionManager->pauseTarget(a.get()); // no record yet: not remembered
    add("a1", a.get());
    // b's record is made paused by this first add.
    add("b1", b.get(), 1000, true);
    frame();
    EXPECT_EQ(log, (Log{"a1.step", "a1.stepped"}));
    EXPECT_EQ(actionManager->numberOfRunningActionsInTarget(b.get()), 1u) << "paused ones count";

    // b's record already exists paused, so this false has no effect.
    add("b2", b.get(), 1000, false); // an existing record keeps its state
    frame();
    EXPECT_EQ(log, (Log{"a1.step", "a1.stepped"}));

    // b was already paused, so only a is returned, and resuming the returned set alone would leave
    // b paused.
    CCActionManager::TargetSet paused = actionManager->pauseAllRunningActions();
    EXPECT_EQ(paused.size(), 1u) << "only the records that were running";
    frame();
    EXPECT_TRUE(log.empty());
    actionManager->resumeTargets(paused);
    // Hence b is resumed explicitly.
    actionManager->resumeTarget(b.get());
    frame();
    // a before b because a's record was made first.
    EXPECT_EQ(log, (Log{"a1.step", "a1.stepped", "b1.step", "b1.stepped", "b2.step", "b2.stepped"}));
}

TEST_F(ActionManagerTest, ActionRemovingItselfDuringItsStep) {
    StepProbe* first = add("first", a.get());
    add("second", a.get());
    add("other", b.get());
    // The probe removes itself mid-step; "stepped" is still logged and the next action in the
    // record still runs.
    first->onStep = [this, first] { actionManager->removeAction(first); };
    frame();
    EXPECT_EQ(log, (Log{"first.step", "first.stepped", "second.step", "second.stepped", "other.step",
                        "other.stepped"}))
        << "kept alive through its step, and the next action still runs";
    // Only second is left for a.
    EXPECT_EQ(actionManager->numberOfRunningActionsInTarget(a.get()), 1u);
}

TEST_F(ActionManagerTest, ActionStoppingAllActionsOfItsNodeDuringItsStep) {
    StepProbe* first = add("first", a.get());
    add("second", a.get());
    add("other", b.get());
    // Both of a's actions go mid-pass: second never steps, while b's action steps as usual.
    first->onStep = [this] { a->stopAllActions(); };
    frame();
    EXPECT_EQ(log, (Log{"first.step", "first.stepped", "other.step", "other.stepped"}));
    EXPECT_EQ(a->retainCount(), 1) << "the emptied record went after its pass";
    frame();
    EXPECT_EQ(log, (Log{"other.step", "other.stepped"}));
}

TEST_F(ActionManagerTest, RemovingAnEarlierActionKeepsThePassOnTheNextOne) {
    StepProbe* first = add("first", a.get());
    StepProbe* second = add("second", a.get());
    add("third", a.get());
    // Removing an action earlier in the record must not make the pass skip third.
    second->onStep = [this, first] { actionManager->removeAction(first); };
    frame();
    EXPECT_EQ(log, (Log{"first.step", "first.stepped", "second.step", "second.stepped", "third.step",
                        "third.stepped"}));
}

TEST_F(ActionManagerTest, ActionsAndTargetsAddedDuringThePassRunInIt) {
    StepProbe* first = add("first", a.get());
    first->onStep = [this, first] {
        // Cleared first, so the additions happen only once.
        first->onStep = nullptr;
        add("late", a.get());
        add("newTarget", b.get());
    };
    frame();
    // The late action steps in a's current pass, and b's new record is reached in the same frame.
    EXPECT_EQ(log, (Log{"first.step", "first.stepped", "late.step", "late.stepped", "newTarget.step",
                        "newTarget.stepped"}));
}

TEST_F(ActionManagerTest, ActionRemovedDuringItsOwnStopIsReleased) {
    StepProbe* finishing = add("f", a.get(), 1);
    add("g", a.get());
    // f is done after one step, and its stop removes every action of a, itself and the unstepped g
    // included.
    finishing->onStop = [this] { actionManager->removeAllActionsFromTarget(a.get()); };
    frame();
    EXPECT_EQ(log, (Log{"f.step", "f.stepped", "f.stop"}));
    EXPECT_EQ(StepProbe::live, 0) << "nothing leaked, nothing freed early";
    EXPECT_EQ(a->retainCount(), 1);
}

TEST_F(ActionManagerTest, RunsFirstInTheFrameThroughTheScheduler) {
    struct Updater : CCObject {
        Log* log;
        void update(double) { log->push_back("update"); }
    };
    auto updater = makeRef<Updater>();
    updater->log = &log;
    // Even at priority -100, the updater's update comes after the action's step in a scheduler
    // frame.
    scheduler->scheduleUpdateForTarget(updater.get(), -100, false);
    add("act", a.get());
    log.clear();
    frames(1);
    EXPECT_EQ(log, (Log{"act.step", "act.stepped", "update"}));
    scheduler->unscheduleUpdateForTarget(updater.get());
}

TEST_F(ActionManagerTest, NodeRunsAndStopsThroughItsManager) {
    a->onEnter();
    auto action = StepProbe::make(&log, "n");
    action->setTag(2);
    // runAction returns the action it was given.
    EXPECT_EQ(a->runAction(action.get()), action.get());
    EXPECT_EQ(a->getActionByTag(2), action.get());
    EXPECT_EQ(a->numberOfRunningActions(), 1u);
    frame();
    EXPECT_EQ(log, (Log{"n.step", "n.stepped"}));
    a->stopActionByTag(2);
    EXPECT_EQ(a->numberOfRunningActions(), 0u);
    // An action removed by tag can run again, and stopping it by pointer leaves a with none.
    a->runAction(action.get());
    a->stopAction(action.get());
    EXPECT_EQ(a->numberOfRunningActions(), 0u);
    frame();
    EXPECT_TRUE(log.empty());
    a->onExit();
}

TEST_F(ActionManagerTest, Description) {
    char expected[64];
    // The description embeds the manager's address through %p.
    std::snprintf(expected, sizeof expected, "<CCActionManager = %p>",
                  static_cast<void*>(actionManager.get()));
    EXPECT_EQ(actionManager->description(), expected);
    // The shared manager is the fixture's one.
    EXPECT_EQ(CCActionManager::sharedManager(), actionManager.get());
}

} // namespace
