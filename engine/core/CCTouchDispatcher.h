#pragma once
// The touch dispatcher hands the GL view's touches to the engine's handlers.
//
// - Targeted (one-by-one) handlers see touches one at a time, in ascending
//   priority. A handler claims a touch by answering true when it begins, then
//   receives its moves and its end or cancellation; a swallowing handler
//   takes the touches it takes part in from every handler after it.
// - Standard (all-at-once) handlers then receive, for each phase, the set of
//   touches no swallowing targeted handler took, in ascending priority; all of
//   them get the same set.
// - A newly added handler goes before the older ones of the same priority.
// - Changes made while a dispatch runs (additions, removals, remove-all,
//   priority changes) wait until it ends and are then applied in that order.
//   A removal followed by an addition of the same delegate inside one
//   dispatch cancel each other, and so do an addition and a removal: the old
//   registration stays as it was.
//
// Main thread only. Handlers keep their delegates alive (CCTouchHandler).

#include <array>
#include <vector>

#include "engine/core/CCObject.h"
#include "engine/core/CCTouch.h"
#include "engine/core/CCTouchHandler.h"

class CCTouchDispatcher : public CCObject, public CCTouchDelegate {
public:
    using HandlerArray = std::vector<RefPtr<CCTouchHandler>>;

    CC_CONSTRUCTOR(CCTouchDispatcher, dispatcher)
    virtual bool init();

    // The running director's dispatcher; nullptr while no director runs.
    static CCTouchDispatcher* sharedDispatcher();

    // The delegate must be an engine object (a layer, a menu): the handler
    // keeps it alive. Adding a delegate twice gives two handlers.
    void addStandardDelegate(CCTouchAllAtOnceDelegate* delegate, long priority);
    void addTargetedDelegate(CCTouchOneByOneDelegate* delegate, long priority, bool swallowsTouches);
    // Removes one targeted and one standard handler of the delegate (nothing
    // for nullptr).
    void removeDelegate(const CCObject* delegate);
    void removeAllDelegates();
    // The first handler of the delegate: targeted, then standard, then (during
    // a dispatch) one waiting to be added; nullptr when none.
    CCTouchHandler* findHandler(const CCObject* delegate) const;
    // Changes the priority of the delegate's handler and re-sorts the handlers
    // (at once, or when the dispatch under way ends).
    void setPriority(long priority, const CCObject* delegate);

    // Touches that arrive while dispatching is off are dropped (scene
    // transitions switch it off).
    bool isDispatchEvents() const noexcept { return dispatchEvents_; }
    void setDispatchEvents(bool dispatch) noexcept { dispatchEvents_ = dispatch; }

    // CCTouchDelegate: the GL view's touches.
    void touchesBegan(const CCTouchSet& touches, const CCTouchEvent& event) override;
    void touchesMoved(const CCTouchSet& touches, const CCTouchEvent& event) override;
    void touchesEnded(const CCTouchSet& touches, const CCTouchEvent& event) override;
    void touchesCancelled(const CCTouchSet& touches, const CCTouchEvent& event) override;
    // One phase to every handler.
    void touches(const CCTouchSet& touches, const CCTouchEvent& event, CCTouchPhase phase);

    // The live registrations, in the order they are served.
    const HandlerArray& targetedHandlers() const noexcept { return targetedHandlers_; }
    const HandlerArray& standardHandlers() const noexcept { return standardHandlers_; }
    bool isLocked() const noexcept { return locked_; }

private:
    void addHandler(RefPtr<CCTouchHandler> handler);
    static void forceAddHandler(CCTouchHandler* handler, HandlerArray& array);
    void forceRemoveDelegate(const CCObject* delegate);
    void forceRemoveAllDelegates();
    static void rearrangeHandlers(HandlerArray& array);
    bool removeDelegateFromAddQueue(const CCObject* delegate);
    bool removeDelegateFromRemoveQueue(const CCObject* delegate);

    HandlerArray targetedHandlers_;
    HandlerArray standardHandlers_;
    bool locked_ = false;
    bool toAdd_ = false;
    bool toRemove_ = false;
    bool toQuit_ = false;
    bool toRearrange_ = false;
    HandlerArray handlersToAdd_;
    std::vector<const CCObject*> handlersToRemove_; // compared by identity only
    bool dispatchEvents_ = true;
};
