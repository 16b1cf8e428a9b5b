/*
 * Keeps, per target, a record of its actions in the order they were added, and steps them in
 * update once per frame. Actions can be removed from inside an action's own step. Each record
 * therefore holds the action being stepped and the pass's index, and removal adjusts both so the
 * pass neither skips an action nor stops one already removed. A record left with no actions is
 * dropped from the table, and pausing is a flag on the record.
 */
#include "engine/actions/CCActionManager.h"

#include "engine/actions/CCAction.h"
#include "engine/core/ccEngineContext.h"
#include "engine/core/ccFormat.h"
#include "engine/core/ccRedraw.h"
#include "engine/core/ccThreadCheck.h"

CCActionManager::ActionData::ActionData() : actions(objArrayCreate(4)) {}

CCActionManager::ActionData::~ActionData() {
    objArrayDestroy(actions);
}

bool CCActionManager::init() {
    return true;
}

CCActionManager* CCActionManager::sharedManager() {
    return engine::context().actionManager;
}

CCActionManager::~CCActionManager() {
    removeAllActions();
}

void CCActionManager::addAction(CCAction* action, CCObject* target, bool paused) {
    CC_ASSERT_MAIN_THREAD();
    if (!action || !target) return;
    bool added = false;
    _hashElement* element = targets_.findOrAdd(target, &added);
    if (added) element->paused = paused;
    objArrayAppend(element->actions, action); // doubles a full array
    action->startWithTarget(target);
}

void CCActionManager::removeAllActions() {
    targets_.walk([this](_hashElement* element) { removeAllActionsFromTarget(element->target()); });
}

void CCActionManager::removeAllActionsFromTarget(CCObject* target) {
    CC_ASSERT_MAIN_THREAD();
    if (!target) return;
    _hashElement* element = targets_.find(target);
    if (!element) return;
    // Flagging the action the pass is stepping keeps update from calling stop or removeAction on
    // it once its step returns.
    if (element->currentAction && objArrayContains(element->actions, element->currentAction))
        element->currentActionSalvaged = true; // the pass holds it until its step returns
    objArrayRemoveAllObjects(element->actions);
    targets_.remove(element);
}

// Removing at or before the pass's index moves the index back one, so the pass's increment lands
// on the next unvisited action. With the pass at 2 and index 1 removed, actionIndex becomes 1, the
// increment makes it 2, and that slot now holds the action that was at 3.
void CCActionManager::removeActionAtIndex(std::uint64_t index, _hashElement* element) {
    if (element->actions->items[index].object == element->currentAction)
        element->currentActionSalvaged = true;
    objArrayRemoveAt(element->actions, index);
    // Unsigned on purpose: from 0 it wraps, and the pass's next increment brings it back to 0.
    if (element->actionIndex >= index) --element->actionIndex;
    if (element->actions->count == 0) targets_.remove(element);
}

void CCActionManager::removeAction(CCAction* action) {
    CC_ASSERT_MAIN_THREAD();
    if (!action) return;
    _hashElement* element = targets_.find(action->originalTarget());
    if (!element) return;
    const std::uint64_t i = objArrayIndexOf(element->actions, action);
    if (i != CCNotFound) removeActionAtIndex(i, element);
}

// Stops after the first match, so of several actions with this tag only the earliest added is
// removed.
void CCActionManager::removeActionByTag(long tag, CCObject* target) {
    CC_ASSERT_MAIN_THREAD();
    _hashElement* element = targets_.find(target);
    if (!element) return;
    for (std::uint64_t i = 0; i < element->actions->count; ++i) {
        auto* action = static_cast<CCAction*>(element->actions->items[i].object);
        if (action->tag() == tag && action->originalTarget() == target) {
            removeActionAtIndex(i, element);
            return;
        }
    }
}

// Unlike removeActionByTag, the action's original target isn't compared; nullptr when nothing
// matches.
CCAction* CCActionManager::getActionByTag(long tag, const CCObject* target) const {
    _hashElement* element = targets_.find(target);
    if (!element) return nullptr;
    for (std::uint64_t i = 0; i < element->actions->count; ++i) {
        auto* action = static_cast<CCAction*>(element->actions->items[i].object);
        if (action->tag() == tag) return action;
    }
    return nullptr;
}

std::uint64_t CCActionManager::numberOfRunningActionsInTarget(const CCObject* target) const {
    const _hashElement* element = targets_.find(target);
    return element ? element->actions->count : 0;
}

void CCActionManager::pauseTarget(const CCObject* target) {
    if (_hashElement* element = targets_.find(target)) element->paused = true;
}

void CCActionManager::resumeTarget(const CCObject* target) {
    if (_hashElement* element = targets_.find(target)) element->paused = false;
}

// Pauses only records that were running and returns their targets retained. Handing the set to
// resumeTargets later resumes just those and leaves targets that were already paused still paused.
CCActionManager::TargetSet CCActionManager::pauseAllRunningActions() {
    TargetSet paused;
    paused.reserve(50);
    for (_hashElement* element = targets_.first(); element; element = Table::next(element)) {
        if (element->paused) continue;
        element->paused = true;
        paused.push_back(retainRef(element->target()));
    }
    return paused;
}

void CCActionManager::resumeTargets(const TargetSet& targets) {
    for (const auto& target : targets)
        resumeTarget(target.get());
}

void CCActionManager::update(double dt) {
    CC_ASSERT_MAIN_THREAD();
    // Target by target in record order; a record emptied during its own turn
    // goes after it (the table's walk).
    targets_.walk([this, dt](_hashElement* element) {
        if (element->paused) return;
        // The index is kept in the record rather than a local, so removeActionAtIndex can shift it
        // when actions are removed mid-pass.
        for (element->actionIndex = 0; element->actionIndex < element->actions->count;
             ++element->actionIndex) {
            // Held for the step and the stop: either may remove the action.
            RefPtr<CCAction> action =
                retainRef(static_cast<CCAction*>(element->actions->items[element->actionIndex].object));
            element->currentAction = action.get();
            element->currentActionSalvaged = false;
            // Whatever an action drives (a node, a grid, a camera, a
            // property by name) may show: a running action draws every frame.
            engine::markNeedsRedraw();
            action->step(dt);
            // An action removed during its own step (salvaged) is neither stopped nor removed
            // again. One that finished gets stop, and currentAction is cleared first so the
            // removal below doesn't mark it salvaged.
            if (!element->currentActionSalvaged && action->isDone()) {
                action->stop();
                element->currentAction = nullptr;
                removeAction(action.get());
            }
            element->currentAction = nullptr;
        }
    });
}

bool CCActionManager::hasRunningActions() const {
    for (const _hashElement* element = targets_.first(); element; element = Table::next(element))
        if (!element->paused && element->actions->count > 0) return true;
    return false;
}

std::string CCActionManager::description() const {
    return ccFormat("<%s = %p>", className().c_str(), static_cast<const void*>(this));
}
