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
//
// The public entry points that take a target and a selector take them typed
// (`scheduleSelector(&Ball::glow, ball, ...)`): the target must be of the
// method's class or derived from it, so a selector of one class cannot be
// called on an object of another. `ccNamed(&Ball::glow, "glow:")` is the same
// method with the name descriptions show. A selector also remembers its class,
// so setters that change a target alone (`setTargetCallback`) check it.

#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>

#include "engine/core/CCObject.h"

class CCNode;

// A member function with the name a description shows for it.
template <class M> struct CCNamedSelector {
    M method;
    const char* name;
};
template <class M>
requires std::is_member_function_pointer_v<M>
constexpr CCNamedSelector<M> ccNamed(M method, const char* name) noexcept {
    return {method, name};
}

namespace engine::detail {
template <class M> struct MethodTraits {};
template <class T, class R, class... A> struct MethodTraits<R (T::*)(A...)> {
    using Class = T;
    using Signature = R(A...);
};
template <class M> struct MethodTraits<CCNamedSelector<M>> : MethodTraits<M> {};
} // namespace engine::detail

// A member function of an engine class with the signature `Sig`, plain or named.
template <class M, class Sig>
concept CCMethod = requires {
    typename engine::detail::MethodTraits<M>::Class;
    requires std::derived_from<typename engine::detail::MethodTraits<M>::Class, CCObject>;
    requires std::same_as<typename engine::detail::MethodTraits<M>::Signature, Sig>;
};
// The class a method belongs to: its targets are of this class or derived.
// Used as a parameter type it is not deduced, so the method alone fixes it.
template <class M> using CCMethodClass = typename engine::detail::MethodTraits<M>::Class;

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
    CCSelector(R (T::*method)(Args...)) noexcept : method_(static_cast<Method>(method)), accepts_(&isA<T>) {}
    // The name only shows in descriptions ("glow:"); it takes no part in equality.
    template <std::derived_from<CCObject> T>
    CCSelector(R (T::*method)(Args...), const char* name) noexcept
        : method_(static_cast<Method>(method)), name_(name), accepts_(&isA<T>) {}
    template <std::derived_from<CCObject> T>
    CCSelector(CCNamedSelector<R (T::*)(Args...)> named) noexcept : CCSelector(named.method, named.name) {}

    // The caller has made sure the target is of the method's class (`accepts`).
    R operator()(CCObject* target, Args... args) const { return (target->*method_)(args...); }

    // Whether the method may be called on `target`: an object of its class.
    bool accepts(const CCObject* target) const { return !accepts_ || !target || accepts_(target); }

    explicit operator bool() const noexcept { return method_ != nullptr; }
    friend bool operator==(const CCSelector& a, const CCSelector& b) noexcept {
        return a.method_ == b.method_;
    }
    const char* name() const noexcept { return name_ ? name_ : ""; }

private:
    template <class T> static bool isA(const CCObject* target) {
        return dynamic_cast<const T*>(target) != nullptr;
    }

    Method method_ = nullptr;
    const char* name_ = nullptr;
    bool (*accepts_)(const CCObject*) = nullptr;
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
