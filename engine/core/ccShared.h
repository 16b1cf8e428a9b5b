#pragma once
// Where the engine's shared instances live (the director, the caches, the file
// lookup, the configuration): one RefPtr per class, which holds the instance's
// only reference of its own. The slot itself is never destroyed at exit,
// because an instance may own GL objects that can only be deleted with their
// context current; each class's `purge…` releases it, and
// `engine::purgeSharedObjects()` (engine/director/ccPurge.h) releases them all.

#include "engine/core/CCObject.h"

namespace engine {

template <class T> RefPtr<T>& sharedSlot() {
    static RefPtr<T>* const slot = new RefPtr<T>();
    return *slot;
}

// The instance, made by `make` on first use.
template <class T, class Make> T* sharedInstance(Make&& make) {
    RefPtr<T>& slot = sharedSlot<T>();
    if (!slot) slot = make();
    return slot.get();
}

// Releases the instance; the next use makes a new one. The slot is emptied
// before the release, so the instance's destructor sees no shared instance.
template <class T> void purgeShared() {
    RefPtr<T> held = std::move(sharedSlot<T>());
    sharedSlot<T>() = nullptr;
}

} // namespace engine
