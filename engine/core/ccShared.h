#pragma once
// Where the engine's shared instances live (the director, the caches, the file
// lookup, the configuration): one RefPtr per class, which holds the instance's
// only reference of its own. The slot itself is never destroyed at exit,
// because an instance may own GL objects that can only be deleted with their
// context current; each class's `purge…` releases it, and the table of shared
// objects (engine/core/ccSharedObjects.h) says who calls which when.
//
// First creation is safe from any thread (the sound engine's loader reaches
// the file lookup): the instance is published through an atomic pointer, and
// only a miss takes the slot's lock. Purging stays a main-thread step: a
// purge while another thread uses the instance it got is a use after free,
// lock or no lock.

#include <atomic>
#include <mutex>

#include "engine/core/CCObject.h"

namespace engine {

template <class T> struct SharedSlot {
    std::atomic<T*> instance{nullptr}; // what the fast path reads
    std::recursive_mutex lock;         // recursive: a make that reaches its own accessor
    RefPtr<T> held;                    // the reference; written under the lock
};

template <class T> SharedSlot<T>& sharedSlot() {
    static SharedSlot<T>* const slot = new SharedSlot<T>();
    return *slot;
}

// The instance, made by `make` on first use.
template <class T, class Make> T* sharedInstance(Make&& make) {
    SharedSlot<T>& slot = sharedSlot<T>();
    if (T* instance = slot.instance.load(std::memory_order_acquire)) return instance;
    std::lock_guard guard(slot.lock);
    if (!slot.held) {
        RefPtr<T> made = make();
        slot.held = std::move(made);
        slot.instance.store(slot.held.get(), std::memory_order_release);
    }
    return slot.held.get();
}

// The instance, or nullptr when none is made (nothing is made here).
template <class T> T* currentShared() noexcept {
    return sharedSlot<T>().instance.load(std::memory_order_acquire);
}

// Releases the instance; the next use makes a new one. The slot is emptied
// before the release, and outside the lock, so the instance's destructor sees
// no shared instance and may make the next one.
template <class T> void purgeShared() {
    SharedSlot<T>& slot = sharedSlot<T>();
    RefPtr<T> held;
    {
        std::lock_guard guard(slot.lock);
        slot.instance.store(nullptr, std::memory_order_release);
        held = std::move(slot.held);
        slot.held = nullptr;
    }
}

} // namespace engine
