#pragma once
// The engine as the director sets it up: a scheduler and an action manager,
// installed as the shared ones (new nodes take them), the action manager
// updated first in every frame. Tearing down does what the director's end
// does: every action and timer goes, which lets go of every node they held.

#include <gtest/gtest.h>

#include "engine/actions/CCActionManager.h"
#include "engine/core/CCScheduler.h"
#include "engine/core/ccEngineContext.h"

class EngineFixture : public ::testing::Test {
protected:
    EngineFixture() {
        scheduler->scheduleUpdateForTarget(actionManager.get(), CCSchedulerSystemPriority, false);
        engine::Context& shared = engine::context();
        shared.scheduler = scheduler.get();
        shared.actionManager = actionManager.get();
        shared.winSize = {480, 320};
    }
    ~EngineFixture() override {
        actionManager->removeAllActions();
        scheduler->unscheduleAll();
        engine::context() = {};
    }

    // `n` frames of `dt` seconds.
    void frames(int n, double dt = 1.0 / 30) {
        for (int i = 0; i < n; ++i)
            scheduler->update(dt);
    }

    RefPtr<CCScheduler> scheduler = makeInit<CCScheduler>(&CCScheduler::init);
    RefPtr<CCActionManager> actionManager = makeInit<CCActionManager>(&CCActionManager::init);
};
