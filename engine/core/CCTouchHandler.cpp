/*
 * Builds the dispatcher's handler records and keeps a targeted handler's claimed touches. Each
 * factory hands the protocol overload of initWithDelegate to makeInit. That init resolves the
 * protocol pointer to its engine object, retains it through the base init, and enables all four
 * phases. A targeted handler also holds each claimed touch once, retained, until unclaim drops it.
 */
#include "engine/core/CCTouchHandler.h"

#include <algorithm>

#include "engine/core/ccFormat.h"

std::string CCTouch::description() const {
    // The id is widened to unsigned long long so that it always matches %llu.
    return ccFormat("<%s = %p | id = %llu, location = (%g, %g)>", className().c_str(),
                    static_cast<const void*>(this), static_cast<unsigned long long>(id_), location_.x,
                    location_.y);
}

bool CCTouchHandler::initWithDelegate(CCObject* delegate, long priority) {
    // A null pointer fails init, and so does a protocol pointer whose dynamic_cast to CCObject is
    // null, so no handler exists without a retained delegate.
    if (!delegate) return false;
    delegate_ = retainRef(delegate);
    priority_ = priority;
    // Starts with no phases; each subclass enables all of them after this succeeds.
    enabledSelectors_ = 0;
    return true;
}

std::string CCTouchHandler::description() const {
    return ccFormat("<%s = %p | delegate = %p, priority = %ld>", className().c_str(),
                    static_cast<const void*>(this), static_cast<const void*>(delegate_.get()), priority_);
}

RefPtr<CCStandardTouchHandler> CCStandardTouchHandler::handlerWithDelegate(CCTouchAllAtOnceDelegate* delegate,
                                                                           long priority) {
    return makeInit<CCStandardTouchHandler>(
        static_cast<bool (CCStandardTouchHandler::*)(CCTouchAllAtOnceDelegate*, long)>(
            &CCStandardTouchHandler::initWithDelegate),
        delegate, priority);
}

bool CCStandardTouchHandler::initWithDelegate(CCTouchAllAtOnceDelegate* delegate, long priority) {
    // The engine object behind the protocol is what the handler keeps alive.
    if (!CCTouchHandler::initWithDelegate(dynamic_cast<CCObject*>(delegate), priority)) return false;
    // This is the same object as the retained delegate, seen through the protocol base; dispatch
    // calls go through it, and the retain keeps it valid.
    standard_ = delegate;
    setEnabledSelectors(kCCTouchSelectorAllBits);
    return true;
}

RefPtr<CCTargetedTouchHandler> CCTargetedTouchHandler::handlerWithDelegate(CCTouchOneByOneDelegate* delegate,
                                                                           long priority,
                                                                           bool swallowsTouches) {
    return makeInit<CCTargetedTouchHandler>(
        static_cast<bool (CCTargetedTouchHandler::*)(CCTouchOneByOneDelegate*, long, bool)>(
            &CCTargetedTouchHandler::initWithDelegate),
        delegate, priority, swallowsTouches);
}

bool CCTargetedTouchHandler::initWithDelegate(CCTouchOneByOneDelegate* delegate, long priority,
                                              bool swallowsTouches) {
    if (!CCTouchHandler::initWithDelegate(dynamic_cast<CCObject*>(delegate), priority)) return false;
    targeted_ = delegate;
    claimedTouches_.reserve(2);
    swallowsTouches_ = swallowsTouches;
    setEnabledSelectors(kCCTouchSelectorAllBits);
    return true;
}

bool CCTargetedTouchHandler::hasClaimed(const CCTouch* touch) const noexcept {
    // Compares pointers, so only that very CCTouch object counts; the cost is linear in the number
    // of claimed touches.
    return std::any_of(claimedTouches_.begin(), claimedTouches_.end(),
                       [touch](const RefPtr<CCTouch>& t) { return t.get() == touch; });
}

void CCTargetedTouchHandler::claim(CCTouch* touch) {
    // Claiming a held touch again does nothing, so each touch is listed and retained once.
    if (!hasClaimed(touch)) claimedTouches_.push_back(retainRef(touch));
}

void CCTargetedTouchHandler::unclaim(const CCTouch* touch) {
    // Drops the touch and its retain; a touch that was never claimed leaves the list unchanged.
    std::erase_if(claimedTouches_, [touch](const RefPtr<CCTouch>& t) { return t.get() == touch; });
}
