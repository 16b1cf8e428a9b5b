/*
 * Keeps the shared-object entries under a mutex and runs the lifecycle steps over a rank-sorted
 * copy taken under the lock, so a step may add or remove entries without deadlocking or disturbing
 * the walk. Rising walks serve make; falling walks serve the purge and teardown steps, with
 * release falling back to tearDown.
 */
#include "engine/core/ccSharedObjects.h"

#include <algorithm>
#include <utility>

namespace engine {

void SharedObjectTable::add(SharedObject entry) {
    std::lock_guard lock(mutex_);
    const auto same = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const SharedObject& held) { return held.name == entry.name; });
    if (same != entries_.end())
        *same = std::move(entry);
    else
        entries_.push_back(std::move(entry));
}

void SharedObjectTable::remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const SharedObject& held) { return held.name == name; });
}

bool SharedObjectTable::contains(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const SharedObject& held) { return held.name == name; });
}

std::vector<std::string> SharedObjectTable::names() const {
    std::vector<std::string> names;
    for (const SharedObject& entry : sorted())
        names.push_back(entry.name);
    return names;
}

std::vector<SharedObject> SharedObjectTable::sorted() const {
    std::vector<SharedObject> copy;
    {
        std::lock_guard lock(mutex_);
        // The copy is taken under the lock and sorted outside it; the stable sort keeps insertion
        // order within a rank, e.g. X(100), Y(100), Z(50) added in that order sort to Z, X, Y.
        copy = entries_;
    }
    std::stable_sort(copy.begin(), copy.end(),
                     [](const SharedObject& a, const SharedObject& b) { return a.rank < b.rank; });
    return copy;
}

void SharedObjectTable::walkRising(Step step, RankRange ranks) const {
    for (const SharedObject& entry : sorted())
        if (entry.rank >= ranks.low && entry.rank <= ranks.high && entry.*step) (entry.*step)();
}

void SharedObjectTable::walkFalling(Step step, RankRange ranks, Step fallback) const {
    const std::vector<SharedObject> entries = sorted();
    // Walking the sorted copy backwards reverses both rank and insertion order within a rank, so
    // the order Z, X, Y is visited as Y, X, Z.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (entry->rank < ranks.low || entry->rank > ranks.high) continue;
        // An entry with its own step runs only that; the fallback runs only when the step is
        // empty, so an entry without a release step has its tearDown called.
        if (const std::function<void()>& call = (*entry).*step)
            call();
        else if (fallback && (*entry).*fallback)
            ((*entry).*fallback)();
    }
}

void SharedObjectTable::make(RankRange ranks) const {
    walkRising(&SharedObject::make, ranks);
}

void SharedObjectTable::purgeOnMemoryWarning(RankRange ranks) const {
    walkFalling(&SharedObject::purgeOnMemoryWarning, ranks);
}

void SharedObjectTable::purgeOnEnd(RankRange ranks) const {
    walkFalling(&SharedObject::purgeOnEnd, ranks);
}

void SharedObjectTable::tearDown(RankRange ranks) const {
    walkFalling(&SharedObject::tearDown, ranks);
}

void SharedObjectTable::release(RankRange ranks) const {
    walkFalling(&SharedObject::release, ranks, &SharedObject::tearDown);
}

SharedObjectTable& sharedObjectTable() {
    // Never destroyed: steps may run from static destructors of other files.
    static SharedObjectTable* const table = new SharedObjectTable();
    return *table;
}

} // namespace engine
