/*
 * Checks the node life cycle: the order of enter and exit calls through a tree, how adding to or
 * removing from a running parent drives them, and that actions and timers stay paused until their
 * node runs. It also covers how cleanup stops a whole subtree and which references keep a node
 * alive. LifeProbe logs each life-cycle call after the base has run, so every node logs after its
 * children; it also counts its timer ticks and updates. Progress keeps the last progress its
 * action was given. The fixture counts live probes and, on teardown, drops root, clears the shared
 * action manager and scheduler, and only then expects every probe to be freed.
 */
#include "engine/nodes/CCNode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions/CCActionInterval.h"
#include "tests/engine/core/EngineFixture.h"

namespace {

using Log = std::vector<std::string>;

// Logs its life-cycle calls (after the base has run) and its timer firings.
class LifeProbe : public CCNode {
public:
    // Raised in the constructor and lowered in the destructor. The fixture resets it, so the count
    // covers only the current test.
    static inline int live = 0;
    static RefPtr<LifeProbe> make(Log* log, std::string name) {
        auto node = makeInit<LifeProbe>(&LifeProbe::init);
        node->log_ = log;
        node->name_ = std::move(name);
        return node;
    }
    LifeProbe() { ++live; }

    void onEnter() override {
        // Read before the base call, so it reflects the parent's state when the node was asked to
        // enter.
        const bool parentRunning = parent() && parent()->isRunning();
        CCNode::onEnter();
        say("enter", parentRunning);
    }
    void onEnterTransitionDidFinish() override {
        CCNode::onEnterTransitionDidFinish();
        say("entered");
    }
    void onExitTransitionDidStart() override {
        CCNode::onExitTransitionDidStart();
        say("exiting");
    }
    void onExit() override {
        CCNode::onExit();
        // Read after the base call. A parent that is removing a running child is itself still
        // running here.
        say("exit", parent() && parent()->isRunning());
    }
    void cleanup() override {
        CCNode::cleanup();
        say("cleanup");
    }
    void tick(double dt) {
        ticks.push_back(dt);
        // Removes itself from inside its own timer, which the outlive test depends on.
        if (leaveOnTick) removeFromParent();
    }
    void update(double) override { ++updates; }

    std::vector<double> ticks;
    int updates = 0;
    bool leaveOnTick = false;

protected:
    // Protected, so a probe is destroyed only by releasing its last reference.
    ~LifeProbe() override { --live; }

private:
    void say(const char* what, bool parentRunning = false) {
        log_->push_back(name_ + "." + what + (parentRunning ? " (parent running)" : ""));
    }
    Log* log_ = nullptr;
    std::string name_;
};

// Records the progress it was last updated with.
class Progress : public CCActionInterval {
public:
    static RefPtr<Progress> make(double duration) {
        return makeInit<Progress>(&Progress::initWithDuration, duration);
    }
    void update(double t) override { last = t; }
    double last = -1;
};

class LifeCycleTest : public EngineFixture {
protected:
    LifeCycleTest() {
        LifeProbe::live = 0;
        root = probe("root");
    }
    ~LifeCycleTest() override {
        root = nullptr;
        // Removing all actions and timers first releases the nodes these managers still hold, so
        // the live count can reach 0.
        actionManager->removeAllActions();
        scheduler->unscheduleAll();
        EXPECT_EQ(LifeProbe::live, 0) << "a node leaked";
    }
    RefPtr<LifeProbe> probe(const std::string& name) { return LifeProbe::make(&log, name); }

    Log log;
    RefPtr<LifeProbe> root;
};

TEST_F(LifeCycleTest, EnterAndExitOrder) {
    auto a = probe("A"), a1 = probe("A1"), b = probe("B");
    a->addChild(a1.get());
    root->addChild(a.get());
    root->addChild(b.get());
    EXPECT_TRUE(log.empty()) << "nothing enters a parent that is not running";

    root->onEnter();
    root->onEnterTransitionDidFinish();
    // Each base onEnter enters the children before the log line, so a subtree logs bottom-up: A1
    // before A before root.
    EXPECT_EQ(log, (Log{"A1.enter", "A.enter", "B.enter", "root.enter", "A1.entered", "A.entered",
                        "B.entered", "root.entered"}))
        << "children enter before their parent is marked running";
    EXPECT_TRUE(a1->isRunning());

    log.clear();
    root->onExitTransitionDidStart();
    root->onExit();
    EXPECT_EQ(log, (Log{"A1.exiting", "A.exiting", "B.exiting", "root.exiting", "A1.exit", "A.exit", "B.exit",
                        "root.exit"}))
        << "the parent is marked not running before its children exit";
    EXPECT_FALSE(a1->isRunning());
}

TEST_F(LifeCycleTest, AddingToARunningParentEntersAndRemovingExits) {
    root->onEnter();
    log.clear();
    auto child = probe("C");
    root->addChild(child.get());
    // Adding to a running parent runs both onEnter and onEnterTransitionDidFinish on the child.
    EXPECT_EQ(log, (Log{"C.enter (parent running)", "C.entered"}));

    log.clear();
    root->removeChild(child.get(), false);
    EXPECT_EQ(log, (Log{"C.exiting", "C.exit (parent running)"}));
    log.clear();
    root->addChild(child.get());
    root->removeChild(child.get(), true);
    // With cleanup, the child is cleaned up after it has exited.
    EXPECT_EQ(log, (Log{"C.enter (parent running)", "C.entered", "C.exiting", "C.exit (parent running)",
                        "C.cleanup"}));
}

TEST_F(LifeCycleTest, ActionsAndTimersWaitForOnEnterAndPauseOnExit) {
    auto node = probe("N");
    auto progress = Progress::make(1.0);
    node->runAction(progress.get());
    node->schedule(&LifeProbe::tick);
    node->scheduleUpdate();
    // The action is registered right away even though the node is not running; it is only paused.
    EXPECT_EQ(node->numberOfRunningActions(), 1u);
    frames(3, 0.25);
    EXPECT_EQ(progress->last, -1) << "registered paused: the node is not running";
    EXPECT_TRUE(node->ticks.empty());
    EXPECT_EQ(node->updates, 0);

    root->onEnter();
    root->addChild(node.get());
    frames(3, 0.25); // the first tick of each only starts its clock
    // Three frames of 0.25 s: the first only starts the action's and the timer's clocks. Progress
    // reaches 0.5 and tick fires twice, while update runs on all three frames.
    EXPECT_EQ(progress->last, 0.5);
    EXPECT_EQ(node->ticks, (std::vector<double>{0.25, 0.25}));
    EXPECT_EQ(node->updates, 3);

    root->removeChild(node.get(), false); // paused, kept
    frames(2, 0.25);
    // Removal without cleanup pauses the action and the timer; neither advances over two frames.
    EXPECT_EQ(progress->last, 0.5);
    EXPECT_EQ(node->ticks.size(), 2u);
    root->addChild(node.get());
    frames(1, 0.25);
    // Re-adding resumes from 0.5 without restarting the clock, so one more frame gives 0.75.
    EXPECT_EQ(progress->last, 0.75) << "resumed where it was";
    EXPECT_EQ(node->ticks.size(), 3u);
}

TEST_F(LifeCycleTest, ScheduleOnceAndEveryFrameOnARunningNode) {
    root->onEnter();
    auto node = probe("N");
    root->addChild(node.get());
    // Fires once, at the first frame whose accumulated time reaches 1.5 s. The loop caps the wait
    // at 100 frames of 1/30 s.
    node->scheduleOnce(&LifeProbe::tick, 1.5);
    const double dt = 1.0 / 30;
    int frame = 0;
    while (node->ticks.empty() && frame < 100) {
        frames(1, dt);
        ++frame;
    }
    ASSERT_EQ(node->ticks.size(), 1u);
    EXPECT_GE(node->ticks[0], 1.5);
    EXPECT_LT(node->ticks[0] - dt, 1.5) << "in the first frame that reaches 1.5 s";
    frames(60, dt);
    EXPECT_EQ(node->ticks.size(), 1u);

    node->ticks.clear();
    node->schedule(&LifeProbe::tick, 0);
    frames(4, dt);
    // An interval of 0 fires every frame except the first, which only starts the clock: four
    // frames give three ticks.
    EXPECT_EQ(node->ticks.size(), 3u);
    node->unschedule(&LifeProbe::tick);
    // A null selector is accepted without error. The earlier unschedule already stopped the ticks.
    node->unschedule(nullptr);
    frames(2, dt);
    EXPECT_EQ(node->ticks.size(), 3u);
}

TEST_F(LifeCycleTest, CleanupStopsEveryDescendant) {
    root->onEnter();
    auto parent = probe("P"), child = probe("C"), grandchild = probe("G");
    child->addChild(grandchild.get());
    parent->addChild(child.get());
    root->addChild(parent.get());
    for (LifeProbe* n : {parent.get(), child.get(), grandchild.get()}) {
        n->runAction(Progress::make(5).get());
        n->schedule(&LifeProbe::tick);
    }
    frames(2);
    // In two frames the first only starts the clock, so each node has ticked exactly once.
    EXPECT_EQ(grandchild->ticks.size(), 1u);
    parent->cleanup();
    frames(2);
    for (LifeProbe* n : {parent.get(), child.get(), grandchild.get()}) {
        EXPECT_EQ(n->numberOfRunningActions(), 0u);
        EXPECT_EQ(n->ticks.size(), 1u);
        // Cleanup has released every action and timer reference, leaving the test's reference and
        // the parent's.
        EXPECT_EQ(n->retainCount(), 2) << "held by the test and its parent only";
    }
}

TEST_F(LifeCycleTest, ManagersKeepANodeAliveWhileItHasActionsOrTimers) {
    root->onEnter();
    {
        auto node = probe("N");
        root->addChild(node.get());
        node->runAction(Progress::make(0.5).get());
        node->scheduleOnce(&LifeProbe::tick, 1.0);
        root->removeChild(node.get(), false);
    }
    // Two live probes: root and N. M, in the next block, is cleaned up on removal and freed when
    // its block ends, so the count stays 2.
    EXPECT_EQ(LifeProbe::live, 2) << "removed without cleanup: its timer and action keep it";
    {
        auto node = probe("M");
        root->addChild(node.get());
        node->runAction(Progress::make(0.5).get());
        node->schedule(&LifeProbe::tick);
        node->scheduleUpdate();
        root->removeChild(node.get(), true);
    }
    EXPECT_EQ(LifeProbe::live, 2) << "cleaned up: freed at once";
}

TEST_F(LifeCycleTest, NodeLeavingDuringItsOwnTimerOutlivesTheCall) {
    root->onEnter();
    {
        auto node = probe("N");
        root->addChild(node.get());
        node->schedule(&LifeProbe::tick);
        node->leaveOnTick = true; // removeFromParent with cleanup: the parent held the last reference
    }
    frames(2);
    // The first frame starts the clock; the second ticks, and the node removes itself. Only root
    // remains alive, and the node lived until its own call returned.
    EXPECT_EQ(LifeProbe::live, 1);
    EXPECT_EQ(root->children()->count(), 0u);
}

TEST_F(LifeCycleTest, ReplacingTheManagersDropsWhatTheOldOnesHeld) {
    auto node = probe("N");
    node->runAction(Progress::make(1).get());
    node->schedule(&LifeProbe::tick);
    auto otherScheduler = makeInit<CCScheduler>(&CCScheduler::init);
    auto otherManager = makeInit<CCActionManager>(&CCActionManager::init);
    node->setScheduler(otherScheduler.get());
    node->setActionManager(otherManager.get());
    EXPECT_EQ(actionManager->numberOfRunningActionsInTarget(node.get()), 0u);
    // A count of 1 shows that neither the old nor the new managers hold the node after the switch.
    EXPECT_EQ(node->retainCount(), 1);
    node->setScheduler(nullptr);
    node->setActionManager(nullptr);
    node->scheduleUpdate(); // sending to a missing manager does nothing
    // With no action manager, runAction on null returns null.
    EXPECT_EQ(node->runAction(nullptr), nullptr);
}

} // namespace
