#include "engine/actions/CCActionManager.h"

#include <uthash.h>

#include "engine/actions/CCAction.h"
#include "engine/core/ccEngineContext.h"
#include "engine/core/ccFormat.h"

// One per target with actions, in creation order (the order of the pass).
struct CCActionManager::_hashElement {
    ccArray* actions = nullptr;
    std::uint64_t actionIndex = 0;
    // The action being stepped was removed during its own step.
    bool currentActionSalvaged = false;
    bool paused = false;
    UT_hash_handle hh;
    CCObject* target = nullptr; // retained; the table's key
    CCAction* currentAction = nullptr;
};

bool CCActionManager::init() {
    return true;
}

CCActionManager* CCActionManager::sharedManager() {
    return engine::context().actionManager;
}

CCActionManager::~CCActionManager() {
    removeAllActions();
}

CCActionManager::_hashElement* CCActionManager::find(const CCObject* target) const {
    _hashElement* element = nullptr;
    HASH_FIND_PTR(targets_, &target, element);
    return element;
}

void CCActionManager::deleteHashElement(_hashElement* element) {
    HASH_DEL(targets_, element);
    objArrayDestroy(element->actions);
    CCObject* target = element->target;
    delete element;
    target->release();
}

void CCActionManager::addAction(CCAction* action, CCObject* target, bool paused) {
    if (!action || !target) return;
    _hashElement* element = find(target);
    if (!element) {
        element = new _hashElement;
        element->paused = paused;
        element->target = target;
        target->retain();
        element->actions = objArrayCreate(4);
        HASH_ADD_PTR(targets_, target, element);
    }
    objArrayAppend(element->actions, action); // doubles a full array
    action->startWithTarget(target);
}

void CCActionManager::removeAllActions() {
    _hashElement *element, *next;
    HASH_ITER(hh, targets_, element, next) {
        removeAllActionsFromTarget(element->target);
    }
}

void CCActionManager::removeAllActionsFromTarget(CCObject* target) {
    if (!target) return;
    _hashElement* element = find(target);
    if (!element) return;
    if (element->currentAction && objArrayContains(element->actions, element->currentAction))
        element->currentActionSalvaged = true; // the pass holds it until its step returns
    objArrayRemoveAllObjects(element->actions);
    if (currentTarget_ == element)
        currentTargetSalvaged_ = true;
    else
        deleteHashElement(element);
}

void CCActionManager::removeActionAtIndex(std::uint64_t index, _hashElement* element) {
    if (element->actions->items[index].object == element->currentAction)
        element->currentActionSalvaged = true;
    objArrayRemoveAt(element->actions, index);
    // Unsigned on purpose: from 0 it wraps, and the pass's next increment brings it back to 0.
    if (element->actionIndex >= index) --element->actionIndex;
    if (element->actions->count == 0) {
        if (currentTarget_ == element)
            currentTargetSalvaged_ = true;
        else
            deleteHashElement(element);
    }
}

void CCActionManager::removeAction(CCAction* action) {
    if (!action) return;
    _hashElement* element = find(action->originalTarget());
    if (!element) return;
    const std::uint64_t i = objArrayIndexOf(element->actions, action);
    if (i != CCNotFound) removeActionAtIndex(i, element);
}

void CCActionManager::removeActionByTag(long tag, CCObject* target) {
    _hashElement* element = find(target);
    if (!element) return;
    for (std::uint64_t i = 0; i < element->actions->count; ++i) {
        auto* action = static_cast<CCAction*>(element->actions->items[i].object);
        if (action->tag() == tag && action->originalTarget() == target) {
            removeActionAtIndex(i, element);
            return;
        }
    }
}

CCAction* CCActionManager::getActionByTag(long tag, const CCObject* target) const {
    _hashElement* element = find(target);
    if (!element) return nullptr;
    for (std::uint64_t i = 0; i < element->actions->count; ++i) {
        auto* action = static_cast<CCAction*>(element->actions->items[i].object);
        if (action->tag() == tag) return action;
    }
    return nullptr;
}

std::uint64_t CCActionManager::numberOfRunningActionsInTarget(const CCObject* target) const {
    const _hashElement* element = find(target);
    return element ? element->actions->count : 0;
}

void CCActionManager::pauseTarget(const CCObject* target) {
    if (_hashElement* element = find(target)) element->paused = true;
}

void CCActionManager::resumeTarget(const CCObject* target) {
    if (_hashElement* element = find(target)) element->paused = false;
}

CCActionManager::TargetSet CCActionManager::pauseAllRunningActions() {
    TargetSet paused;
    paused.reserve(50);
    for (_hashElement* element = targets_; element; element = static_cast<_hashElement*>(element->hh.next)) {
        if (element->paused) continue;
        element->paused = true;
        paused.push_back(retainRef(element->target));
    }
    return paused;
}

void CCActionManager::resumeTargets(const TargetSet& targets) {
    for (const auto& target : targets)
        resumeTarget(target.get());
}

void CCActionManager::update(double dt) {
    for (_hashElement* element = targets_; element;) {
        currentTarget_ = element;
        currentTargetSalvaged_ = false;
        if (!element->paused) {
            for (element->actionIndex = 0; element->actionIndex < element->actions->count;
                 ++element->actionIndex) {
                // Held for the step and the stop: either may remove the action.
                RefPtr<CCAction> action =
                    retainRef(static_cast<CCAction*>(element->actions->items[element->actionIndex].object));
                element->currentAction = action.get();
                element->currentActionSalvaged = false;
                action->step(dt);
                if (!element->currentActionSalvaged && action->isDone()) {
                    action->stop();
                    element->currentAction = nullptr;
                    removeAction(action.get());
                }
                element->currentAction = nullptr;
            }
        }
        // The successor is read after the actions ran: records they deleted are skipped.
        auto* next = static_cast<_hashElement*>(element->hh.next);
        if (currentTargetSalvaged_ && element->actions->count == 0) deleteHashElement(element);
        element = next;
    }
    currentTarget_ = nullptr;
}

std::string CCActionManager::description() const {
    return ccFormat("<%s = %p>", className().c_str(), static_cast<const void*>(this));
}
