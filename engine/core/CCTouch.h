#pragma once
// Touches as the engine hands them to its handlers, and the protocols of the
// objects that receive them.
//
// A CCTouch is one finger on the glass (or one press of the mouse) for its
// whole life: the GL view makes it when the touch begins and updates the same
// object in every later phase, so handlers may compare touches by identity
// and keep them in sets (the targeted handlers' claimed touches do).
// Locations are in the view's points, origin at the top left; the director's
// convertToGL / convertTouchToGL turn them into GL coordinates.
//
// The delegate protocols are plain interfaces, not engine objects: a class
// that receives touches derives from an engine object (a layer, a menu) and
// from the protocol, and the dispatcher keeps the object alive through its
// CCObject side while it is registered.

#include <cstdint>
#include <vector>

#include "engine/core/CCObject.h"
#include "engine/core/ccTypes.h"

enum class CCTouchPhase { Began = 0, Moved = 1, Ended = 2, Cancelled = 3 };

class CCTouch : public CCObject {
public:
    CCTouch(std::uint64_t id, CGPoint location, double timestamp, int tapCount)
        : id_(id), location_(location), previousLocation_(location), timestamp_(timestamp),
          tapCount_(tapCount) {}

    // Lasts from began to ended or cancelled, never reused.
    std::uint64_t touchId() const noexcept { return id_; }
    CCTouchPhase phase() const noexcept { return phase_; }
    // In the view's points, origin at the top left.
    CGPoint locationInView() const noexcept { return location_; }
    CGPoint previousLocationInView() const noexcept { return previousLocation_; }
    double timestamp() const noexcept { return timestamp_; }
    int tapCount() const noexcept { return tapCount_; }

    // The GL view's update for a new phase.
    void update(CCTouchPhase phase, CGPoint location, CGPoint previousLocation, double timestamp,
                int tapCount) noexcept {
        phase_ = phase;
        location_ = location;
        previousLocation_ = previousLocation;
        timestamp_ = timestamp;
        tapCount_ = tapCount;
    }

    std::string description() const override;

private:
    std::uint64_t id_;
    CCTouchPhase phase_ = CCTouchPhase::Began;
    CGPoint location_;
    CGPoint previousLocation_;
    double timestamp_;
    int tapCount_;
};

// The touches of one phase, each once, in the order the window reported them.
using CCTouchSet = std::vector<RefPtr<CCTouch>>;

// Any one touch of the set (the first), or nullptr for an empty set.
inline CCTouch* anyTouch(const CCTouchSet& touches) noexcept {
    return touches.empty() ? nullptr : touches.front().get();
}

// The event a set of touches came with.
struct CCTouchEvent {
    double timestamp = 0;
    // Every touch on the view that has not ended, this phase's included.
    CCTouchSet allTouches;
};

// What the GL view tells its touch delegate (the director's dispatcher): the
// touches of one phase, as they came.
class CCTouchDelegate {
public:
    virtual void touchesBegan(const CCTouchSet& touches, const CCTouchEvent& event) = 0;
    virtual void touchesMoved(const CCTouchSet& touches, const CCTouchEvent& event) = 0;
    virtual void touchesEnded(const CCTouchSet& touches, const CCTouchEvent& event) = 0;
    virtual void touchesCancelled(const CCTouchSet& touches, const CCTouchEvent& event) = 0;

protected:
    ~CCTouchDelegate() = default;
};

// A handler that receives, in each phase, every touch no swallowing targeted
// handler took. Each method is optional: the base does nothing.
class CCTouchAllAtOnceDelegate {
public:
    virtual void ccTouchesBegan(const CCTouchSet& /*touches*/, const CCTouchEvent& /*event*/) {}
    virtual void ccTouchesMoved(const CCTouchSet& /*touches*/, const CCTouchEvent& /*event*/) {}
    virtual void ccTouchesEnded(const CCTouchSet& /*touches*/, const CCTouchEvent& /*event*/) {}
    virtual void ccTouchesCancelled(const CCTouchSet& /*touches*/, const CCTouchEvent& /*event*/) {}

protected:
    ~CCTouchAllAtOnceDelegate() = default;
};

// A handler that claims single touches when they begin (answering true), then
// receives their moves and their end or cancellation.
class CCTouchOneByOneDelegate {
public:
    virtual bool ccTouchBegan(CCTouch* touch, const CCTouchEvent& event) = 0;
    virtual void ccTouchMoved(CCTouch* /*touch*/, const CCTouchEvent& /*event*/) {}
    virtual void ccTouchEnded(CCTouch* /*touch*/, const CCTouchEvent& /*event*/) {}
    virtual void ccTouchCancelled(CCTouch* /*touch*/, const CCTouchEvent& /*event*/) {}

protected:
    ~CCTouchOneByOneDelegate() = default;
};
