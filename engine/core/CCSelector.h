#pragma once
// A selector is a member function of some engine object, named without its
// object: the scheduler, the action manager and the call actions keep it next
// to a target they do not own. Unlike a lambda, two selectors made from the
// same member function compare equal, so `unscheduleSelector(&Ball::glow, ball)`
// finds the timer that `scheduleSelector(&Ball::glow, ball, ...)` made.
//
//     SEL_SCHEDULE s = &Ball::glow;          // any CCObject subclass's void (double)
//     s(ball, 0.5);                          // calls ball->glow(0.5), virtually if glow is virtual
//     s == SEL_SCHEDULE(&Ball::glow);        // true

#include <concepts>
#include <cstddef>
#include <string>

#include "engine/core/CCObject.h"

class CCNode;

template <class Signature> class CCSelector;

template <class R, class... Args> class CCSelector<R(Args...)> {
public:
    using Method = R (CCObject::*)(Args...);

    constexpr CCSelector() noexcept = default;
    constexpr CCSelector(std::nullptr_t) noexcept {}
    // Every engine object derives from CCObject once and without virtual
    // inheritance, so the member pointer converts to the base and calls back
    // into the target's own class.
    template <std::derived_from<CCObject> T>
    CCSelector(R (T::*method)(Args...)) noexcept : method_(static_cast<Method>(method)) {}
    // The name only shows in descriptions ("glow:"); it takes no part in equality.
    template <std::derived_from<CCObject> T>
    CCSelector(R (T::*method)(Args...), const char* name) noexcept
        : method_(static_cast<Method>(method)), name_(name) {}

    R operator()(CCObject* target, Args... args) const { return (target->*method_)(args...); }

    explicit operator bool() const noexcept { return method_ != nullptr; }
    friend bool operator==(const CCSelector& a, const CCSelector& b) noexcept {
        return a.method_ == b.method_;
    }
    const char* name() const noexcept { return name_ ? name_ : ""; }

private:
    Method method_ = nullptr;
    const char* name_ = nullptr;
};

// The selector kinds of the engine: a timer's (seconds since its last firing),
// plain calls, calls with a node, with a node and data, with an object, and
// an ordering (-1, 0, 1) against another object.
using SEL_SCHEDULE = CCSelector<void(double)>;
using SEL_CallFunc = CCSelector<void()>;
using SEL_CallFuncN = CCSelector<void(CCNode*)>;
using SEL_CallFuncND = CCSelector<void(CCNode*, void*)>;
using SEL_CallFuncO = CCSelector<void(CCObject*)>;
using SEL_Compare = CCSelector<long(CCObject*)>;
