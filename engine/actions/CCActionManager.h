#pragma once
// Owns every running action of every target. Once per frame (registered with
// the scheduler before everything else) it steps the actions target by target
// in the order the targets got their record; a target stays retained while it
// has any action. Actions removed early (stopAction, stopAllActions, cleanup)
// never receive `stop`; only finished ones do.

#include <cstdint>
#include <string>

#include "engine/core/CCArray.h"
#include "engine/core/CCObject.h"
#include "engine/core/CCScheduler.h"
#include "engine/core/TargetTable.h"

class CCAction;

class CCActionManager : public CCObject {
public:
    using TargetSet = CCScheduler::TargetSet;

    virtual bool init();
    // The shared director's action manager.
    static CCActionManager* sharedManager();

    // Starts the action on the target. A new target record takes `paused`;
    // an existing one keeps its own state.
    void addAction(CCAction* action, CCObject* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(CCObject* target);
    void removeAction(CCAction* action);
    void removeActionByTag(long tag, CCObject* target);
    CCAction* getActionByTag(long tag, const CCObject* target) const;
    // Paused actions included.
    std::uint64_t numberOfRunningActionsInTarget(const CCObject* target) const;

    // Without a record nothing happens: the state is not kept for later adds.
    void pauseTarget(const CCObject* target);
    void resumeTarget(const CCObject* target);
    TargetSet pauseAllRunningActions();
    void resumeTargets(const TargetSet& targets);

    // The frame's pass.
    void update(double dt);
    // Whether an action of a target that is not paused is running.
    bool hasRunningActions() const;

    std::string description() const override;

protected:
    ~CCActionManager() override;

private:
    // A target's actions in the order they were added, and where the pass is in them.
    struct ActionData {
        ActionData();
        ~ActionData();
        ActionData(const ActionData&) = delete;
        ActionData& operator=(const ActionData&) = delete;
        ccArray* actions = nullptr;
        std::uint64_t actionIndex = 0;
        // The action being stepped was removed during its own step.
        bool currentActionSalvaged = false;
        bool paused = false;
        CCAction* currentAction = nullptr;
    };
    using Table = engine::TargetTable<ActionData>;
    using _hashElement = Table::Record;

    void removeActionAtIndex(std::uint64_t index, _hashElement* element);

    Table targets_;
};
