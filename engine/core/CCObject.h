#pragma once
// The engine's base object: an intrusive reference count and a smart pointer
// that says, at every construction, whether it adopts a fresh reference or
// retains an existing object.

#include <atomic>
#include <cassert>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

class CCObject {
public:
    CCObject() = default;
    CCObject(const CCObject&) = delete;
    CCObject& operator=(const CCObject&) = delete;

    // Debug builds check the count: a retain or release of an object whose
    // count is already 0 (a dead object) stops the program at the fault.
    void retain() const noexcept {
        [[maybe_unused]] const std::int32_t before = refCount_.fetch_add(1, std::memory_order_relaxed);
        assert(before > 0 && "retain of an object that has been freed");
    }
    void release() const noexcept {
        const std::int32_t before = refCount_.fetch_sub(1, std::memory_order_acq_rel);
        assert(before > 0 && "release of an object that has been freed");
        if (before == 1) delete this;
    }
    std::int32_t retainCount() const noexcept { return refCount_.load(std::memory_order_relaxed); }

    // Equality as collections test it; identity unless a class says otherwise.
    virtual bool isEqual(const CCObject* other) const noexcept { return this == other; }
    // The dynamic class's name, for descriptions ("CCNode", "CCSequence"...).
    std::string className() const;
    // "<Class = 0x...>"; classes add their own fields.
    virtual std::string description() const;

protected:
    // Destroyed by its last release (count 0), or, for an object held by
    // value that no RefPtr ever adopted, with its first count (1). Anything
    // more means someone still holds it: debug builds stop there.
    virtual ~CCObject() {
        assert(refCount_.load(std::memory_order_relaxed) <= 1 && "destroyed while still referenced");
    }

private:
    // A new object starts with one reference, which its first RefPtr adopts.
    mutable std::atomic<std::int32_t> refCount_{1};
};

template <class T> class RefPtr {
public:
    constexpr RefPtr() noexcept = default;
    constexpr RefPtr(std::nullptr_t) noexcept {}

    // Takes over the reference the caller already holds (a new object's own).
    static RefPtr adopt(T* p) noexcept { return RefPtr(p, AdoptTag{}); }
    // Adds a reference of its own to an object someone else keeps alive.
    static RefPtr retain(T* p) noexcept {
        if (p) p->retain();
        return RefPtr(p, AdoptTag{});
    }

    RefPtr(const RefPtr& o) noexcept : p_(o.p_) {
        if (p_) p_->retain();
    }
    RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> RefPtr(const RefPtr<U>& o)
    noexcept : p_(o.get()) {
        if (p_) p_->retain();
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> RefPtr(RefPtr<U>&& o)
    noexcept : p_(o.leak()) {}

    ~RefPtr() {
        if (p_) p_->release();
    }

    RefPtr& operator=(const RefPtr& o) noexcept {
        RefPtr(o).swap(*this);
        return *this;
    }
    RefPtr& operator=(RefPtr&& o) noexcept {
        RefPtr(std::move(o)).swap(*this);
        return *this;
    }
    RefPtr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    void reset() noexcept { RefPtr().swap(*this); }
    void swap(RefPtr& o) noexcept { std::swap(p_, o.p_); }
    // Hands the reference to the caller, who must release it.
    [[nodiscard]] T* leak() noexcept { return std::exchange(p_, nullptr); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

    friend bool operator==(const RefPtr& a, const RefPtr& b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const RefPtr& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }
    friend bool operator==(const RefPtr& a, const T* b) noexcept { return a.p_ == b; }

private:
    struct AdoptTag {};
    RefPtr(T* p, AdoptTag) noexcept : p_(p) {}
    T* p_ = nullptr;
};

template <class T> RefPtr<T> adoptRef(T* p) noexcept {
    return RefPtr<T>::adopt(p);
}
template <class T> RefPtr<T> retainRef(T* p) noexcept {
    return RefPtr<T>::retain(p);
}
// Allocates a new object and adopts its first reference.
template <class T, class... A> RefPtr<T> makeRef(A&&... a) {
    return RefPtr<T>::adopt(new T(std::forward<A>(a)...));
}
// Two-phase construction: a trivial constructor, then the named virtual
// initialiser (so that initialisers may call overridden hooks). Returns nullptr
// when the initialiser refuses. `makeInit<CCSpeed>(&CCSpeed::initWithAction, a, 2.0)`.
template <class T, class Init, class... A> RefPtr<T> makeInit(Init&& init, A&&... a) {
    RefPtr<T> p = makeRef<T>();
    if (!std::invoke(std::forward<Init>(init), *p, std::forward<A>(a)...)) return nullptr;
    return p;
}
// Declares a class's own argument-less class-method constructor, returning its
// own type: `CC_CONSTRUCTOR(CCLayer, node)` gives `static RefPtr<CCLayer> node()`.
#define CC_CONSTRUCTOR(T, name)                                                                              \
    static RefPtr<T> name() {                                                                                \
        return makeInit<T>(&T::init);                                                                        \
    }

template <class T, class U> RefPtr<T> static_pointer_cast(const RefPtr<U>& p) noexcept {
    return RefPtr<T>::retain(static_cast<T*>(p.get()));
}
template <class T, class U> RefPtr<T> dynamic_pointer_cast(const RefPtr<U>& p) noexcept {
    return RefPtr<T>::retain(dynamic_cast<T*>(p.get()));
}

// Engine errors are programming errors; they carry a name and a reason.
class CCException : public std::runtime_error {
public:
    CCException(std::string name, std::string reason)
        : std::runtime_error(name + ": " + reason), name_(std::move(name)), reason_(std::move(reason)) {}
    const std::string& name() const noexcept { return name_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string name_;
    std::string reason_;
};
