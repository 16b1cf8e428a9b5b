/*
 * Routes each touch phase from the GL view to registered handlers. Targeted handlers see each
 * touch first, in priority order, and may swallow it; standard handlers then get the whole set of
 * touches nobody swallowed. While a dispatch runs (`locked_`), registration changes are queued or
 * flagged and applied when the outermost dispatch ends. The order is re-sort, add, remove, then
 * remove all. Handlers sit in arrays of reference-counted pointers, and each removal takes the
 * handler out of its array before releasing it.
 */
#include "engine/core/CCTouchDispatcher.h"

#include <algorithm>

#include "engine/core/ccEngineContext.h"

namespace {

// One bit per phase: Began 1, Moved 2, Ended 4, Cancelled 8, tested against a handler's
// `enabledSelectors` mask.
std::int32_t phaseBit(CCTouchPhase phase) noexcept {
    return std::int32_t{1} << static_cast<int>(phase);
}

void sendAllAtOnce(CCTouchAllAtOnceDelegate* delegate, CCTouchPhase phase, const CCTouchSet& touches,
                   const CCTouchEvent& event) {
    switch (phase) {
    case CCTouchPhase::Began:
        delegate->ccTouchesBegan(touches, event);
        break;
    case CCTouchPhase::Moved:
        delegate->ccTouchesMoved(touches, event);
        break;
    case CCTouchPhase::Ended:
        delegate->ccTouchesEnded(touches, event);
        break;
    case CCTouchPhase::Cancelled:
        delegate->ccTouchesCancelled(touches, event);
        break;
    }
}

void sendOneByOne(CCTouchOneByOneDelegate* delegate, CCTouchPhase phase, CCTouch* touch,
                  const CCTouchEvent& event) {
    switch (phase) {
    case CCTouchPhase::Began:
        break; // claiming is the dispatch's own step
    case CCTouchPhase::Moved:
        delegate->ccTouchMoved(touch, event);
        break;
    case CCTouchPhase::Ended:
        delegate->ccTouchEnded(touch, event);
        break;
    case CCTouchPhase::Cancelled:
        delegate->ccTouchCancelled(touch, event);
        break;
    }
}

} // namespace

bool CCTouchDispatcher::init() {
    targetedHandlers_.reserve(8);
    standardHandlers_.reserve(4);
    handlersToAdd_.reserve(8);
    handlersToRemove_.reserve(8);
    locked_ = toAdd_ = toRemove_ = toQuit_ = toRearrange_ = false;
    dispatchEvents_ = true;
    return true;
}

// Yields nullptr when the engine context provides no dispatcher.
CCTouchDispatcher* CCTouchDispatcher::sharedDispatcher() {
    const auto& dispatcher = engine::context().touchDispatcher;
    return dispatcher ? dispatcher() : nullptr;
}

// ---- registration -----------------------------------------------------------------

void CCTouchDispatcher::addStandardDelegate(CCTouchAllAtOnceDelegate* delegate, long priority) {
    if (!delegate) return;
    RefPtr<CCTouchHandler> handler = CCStandardTouchHandler::handlerWithDelegate(delegate, priority);
    // The factory returns null for a delegate that is not an engine object.
    if (!handler) throw CCException("CCTouchDispatcher", "A touch delegate must be an engine object");
    addHandler(std::move(handler));
}

void CCTouchDispatcher::addTargetedDelegate(CCTouchOneByOneDelegate* delegate, long priority,
                                            bool swallowsTouches) {
    if (!delegate) return;
    RefPtr<CCTouchHandler> handler =
        CCTargetedTouchHandler::handlerWithDelegate(delegate, priority, swallowsTouches);
    if (!handler) throw CCException("CCTouchDispatcher", "A touch delegate must be an engine object");
    addHandler(std::move(handler));
}

void CCTouchDispatcher::addHandler(RefPtr<CCTouchHandler> handler) {
    // Outside a dispatch the handler goes straight into the array matching its dynamic type.
    if (!locked_) {
        const bool targeted = dynamic_cast<CCTargetedTouchHandler*>(handler.get()) != nullptr;
        forceAddHandler(handler.get(), targeted ? targetedHandlers_ : standardHandlers_);
        return;
    }
    // A removal of the same delegate waiting from this dispatch: both cancel
    // out, and the registration it has stays.
    if (removeDelegateFromRemoveQueue(handler->delegate())) return;
    handlersToAdd_.push_back(std::move(handler));
    toAdd_ = true;
}

void CCTouchDispatcher::forceAddHandler(CCTouchHandler* handler, HandlerArray& array) {
    // Before every handler of equal or higher priority: the newest is served
    // first among equals.
    const auto lower = std::count_if(array.begin(), array.end(), [handler](const RefPtr<CCTouchHandler>& h) {
        return h->priority() < handler->priority();
    });
    // Priorities [-1, 0, 0, 5] with a new 0: one is lower, so it goes in at index 1, ahead of both
    // existing 0s.
    array.insert(array.begin() + lower, retainRef(handler));
}

void CCTouchDispatcher::removeDelegate(const CCObject* delegate) {
    if (!delegate) return;
    if (!locked_) {
        forceRemoveDelegate(delegate);
        return;
    }
    // An add still waiting from this dispatch is dropped instead, and both requests cancel out.
    if (removeDelegateFromAddQueue(delegate)) return;
    handlersToRemove_.push_back(delegate);
    toRemove_ = true;
}

bool CCTouchDispatcher::removeDelegateFromAddQueue(const CCObject* delegate) {
    const auto it =
        std::find_if(handlersToAdd_.begin(), handlersToAdd_.end(),
                     [delegate](const RefPtr<CCTouchHandler>& h) { return h->delegate() == delegate; });
    if (it == handlersToAdd_.end()) return false;
    // Moved into a local so the handler is released only after the erase is done.
    const RefPtr<CCTouchHandler> dropped = std::move(*it);
    handlersToAdd_.erase(it);
    return true;
}

bool CCTouchDispatcher::removeDelegateFromRemoveQueue(const CCObject* delegate) {
    const auto it = std::find(handlersToRemove_.begin(), handlersToRemove_.end(), delegate);
    if (it == handlersToRemove_.end()) return false;
    // Removes only the first matching pending removal.
    handlersToRemove_.erase(it);
    return true;
}

void CCTouchDispatcher::forceRemoveDelegate(const CCObject* delegate) {
    // The handler (and with it the delegate) goes only once the array is
    // consistent again: a delegate's destructor may come back here.
    const auto removeFirst = [delegate](HandlerArray& array) {
        const auto it = std::find_if(array.begin(), array.end(), [delegate](const RefPtr<CCTouchHandler>& h) {
            return h->delegate() == delegate;
        });
        RefPtr<CCTouchHandler> removed;
        if (it != array.end()) {
            removed = std::move(*it);
            array.erase(it);
        }
        return removed;
    };
    // Each array loses at most one handler for the delegate; the locals release them when the
    // function returns.
    const RefPtr<CCTouchHandler> targeted = removeFirst(targetedHandlers_);
    const RefPtr<CCTouchHandler> standard = removeFirst(standardHandlers_);
}

void CCTouchDispatcher::removeAllDelegates() {
    if (locked_) {
        // The flag is applied after queued adds, so a delegate added during the same dispatch is
        // removed as well.
        toQuit_ = true;
        return;
    }
    forceRemoveAllDelegates();
}

void CCTouchDispatcher::forceRemoveAllDelegates() {
    // The arrays are emptied first, and the handlers they held are released at the end of the
    // function.
    const HandlerArray standard = std::exchange(standardHandlers_, {});
    const HandlerArray targeted = std::exchange(targetedHandlers_, {});
}

CCTouchHandler* CCTouchDispatcher::findHandler(const CCObject* delegate) const {
    const auto find = [delegate](const HandlerArray& array) -> CCTouchHandler* {
        for (const RefPtr<CCTouchHandler>& h : array)
            if (h->delegate() == delegate) return h.get();
        return nullptr;
    };
    if (CCTouchHandler* h = find(targetedHandlers_)) return h;
    if (CCTouchHandler* h = find(standardHandlers_)) return h;
    // Searching the add queue lets a priority change reach a handler registered during the current
    // dispatch; `forceAddHandler` later places it by the new priority.
    return toAdd_ ? find(handlersToAdd_) : nullptr;
}

void CCTouchDispatcher::setPriority(long priority, const CCObject* delegate) {
    CCTouchHandler* handler = findHandler(delegate);
    if (!handler) return;
    handler->setPriority(priority);
    // Re-sorting the arrays a dispatch is walking would skip or repeat
    // handlers: that waits for the dispatch to end.
    if (locked_) {
        toRearrange_ = true;
        return;
    }
    rearrangeHandlers(targetedHandlers_);
    rearrangeHandlers(standardHandlers_);
}

void CCTouchDispatcher::rearrangeHandlers(HandlerArray& array) {
    // A stable sort keeps equal priorities in their existing order, so newest-first among equals
    // survives.
    std::stable_sort(array.begin(), array.end(),
                     [](const RefPtr<CCTouchHandler>& a, const RefPtr<CCTouchHandler>& b) {
                         return a->priority() < b->priority();
                     });
}

// ---- dispatch -------------------------------------------------------------------------

void CCTouchDispatcher::touchesBegan(const CCTouchSet& touches, const CCTouchEvent& event) {
    // With `dispatchEvents_` false, every phase is dropped.
    if (dispatchEvents_) this->touches(touches, event, CCTouchPhase::Began);
}

void CCTouchDispatcher::touchesMoved(const CCTouchSet& touches, const CCTouchEvent& event) {
    if (dispatchEvents_) this->touches(touches, event, CCTouchPhase::Moved);
}

void CCTouchDispatcher::touchesEnded(const CCTouchSet& touches, const CCTouchEvent& event) {
    if (dispatchEvents_) this->touches(touches, event, CCTouchPhase::Ended);
}

void CCTouchDispatcher::touchesCancelled(const CCTouchSet& touches, const CCTouchEvent& event) {
    if (dispatchEvents_) this->touches(touches, event, CCTouchPhase::Cancelled);
}

void CCTouchDispatcher::touches(const CCTouchSet& touches, const CCTouchEvent& event, CCTouchPhase phase) {
    // The dispatch walks the handlers as they were when it began and keeps
    // them (and their delegates) alive; what the delegates change waits for
    // the end of the outermost dispatch.
    const RefPtr<CCTouchDispatcher> self = retainRef(this);
    // Copies retain every handler, so additions or removals during the dispatch do not change what
    // this loop walks.
    const HandlerArray targeted = targetedHandlers_;
    const HandlerArray standard = standardHandlers_;
    {
        // Restores the previous value on exit, even if a delegate throws, so a nested dispatch
        // leaves the outer one locked.
        struct Lock {
            bool& locked;
            bool was;
            ~Lock() { locked = was; }
        } lock{locked_, locked_};
        locked_ = true;

        // A private copy is needed only when both kinds exist. With no targeted handlers nothing
        // is swallowed, and with no standard handlers nobody reads the set.
        const bool copy = !targeted.empty() && !standard.empty();
        CCTouchSet remaining;
        if (copy) remaining = touches;
        const CCTouchSet& forStandard = copy ? remaining : touches;
        const std::int32_t bit = phaseBit(phase);

        for (const RefPtr<CCTouch>& touch : touches) {
            if (targeted.empty()) break;
            for (const RefPtr<CCTouchHandler>& h : targeted) {
                auto* handler = static_cast<CCTargetedTouchHandler*>(h.get());
                if (phase == CCTouchPhase::Began) {
                    // A handler that declines does not claim the touch, nor does it swallow it.
                    if (!handler->targetedDelegate()->ccTouchBegan(touch.get(), event)) continue;
                    handler->claim(touch.get());
                } else {
                    // After Began, only the handler that claimed the touch sees it. The mask gates
                    // only the call, so the touch is still unclaimed at its end.
                    if (!handler->hasClaimed(touch.get())) continue;
                    if (handler->enabledSelectors() & bit)
                        sendOneByOne(handler->targetedDelegate(), phase, touch.get(), event);
                    if (phase == CCTouchPhase::Ended || phase == CCTouchPhase::Cancelled)
                        handler->unclaim(touch.get());
                }
                // Swallowing stops lower-priority targeted handlers for this touch and takes it
                // out of the standard set. For example, with {A, B} and A swallowed, standard
                // handlers get {B}.
                if (handler->swallowsTouches()) {
                    if (copy) std::erase(remaining, touch);
                    break;
                }
            }
        }

        // If every touch was swallowed, standard handlers get no call.
        if (!forStandard.empty()) {
            for (const RefPtr<CCTouchHandler>& h : standard) {
                if (!(h->enabledSelectors() & bit)) continue;
                sendAllAtOnce(static_cast<CCStandardTouchHandler*>(h.get())->standardDelegate(), phase,
                              forStandard, event);
            }
        }
    }
    // `locked_` now holds the value from before this dispatch, so it is true only inside an outer
    // dispatch.
    if (locked_) return; // a dispatch further out applies the changes

    // Re-sorting before adding keeps the arrays ordered, which the insertion index from
    // `forceAddHandler` relies on.
    if (toRearrange_) {
        toRearrange_ = false;
        rearrangeHandlers(targetedHandlers_);
        rearrangeHandlers(standardHandlers_);
    }
    if (toAdd_) {
        toAdd_ = false;
        const HandlerArray queue = std::exchange(handlersToAdd_, {});
        for (const RefPtr<CCTouchHandler>& h : queue) {
            const bool isTargeted = dynamic_cast<CCTargetedTouchHandler*>(h.get()) != nullptr;
            forceAddHandler(h.get(), isTargeted ? targetedHandlers_ : standardHandlers_);
        }
    }
    if (toRemove_) {
        toRemove_ = false;
        // The loop walks a local copy, so a removal coming from a delegate's destructor here acts
        // directly and leaves the copy unchanged.
        const std::vector<const CCObject*> queue = std::exchange(handlersToRemove_, {});
        for (const CCObject* delegate : queue)
            forceRemoveDelegate(delegate);
    }
    if (toQuit_) {
        toQuit_ = false;
        forceRemoveAllDelegates();
    }
}
