#pragma once
// One record per target, in the order the targets got their records: the
// scheduler's timers and per-frame registrations and the action manager's
// actions are kept here. A record holds its target (a RefPtr), so a target
// lives while it has a record.
//
// The order is observable (timers and actions run target by target in it), so
// lookups go through a hash index while the order is a list. A record that is
// removed while a walk is on it is only marked and goes when the walk leaves
// it, so the walk never touches a freed record; a record added during a walk
// is visited by that walk (it is last). Finding a marked record again (a target
// that gets a new timer or action during its own pass) keeps it.

#include <cassert>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <utility>

#include "engine/core/CCObject.h"

namespace engine {

template <class Data> class TargetTable {
public:
    class Record : public Data {
    public:
        CCObject* target() const noexcept { return target_.get(); }

    private:
        friend class TargetTable;
        RefPtr<CCObject> target_;
        Record* prev_ = nullptr;
        Record* next_ = nullptr;
        bool inWalk_ = false;
        bool removeAfterWalk_ = false;
    };

    TargetTable() = default;
    TargetTable(const TargetTable&) = delete;
    TargetTable& operator=(const TargetTable&) = delete;
    ~TargetTable() { clear(); }

    Record* find(const CCObject* target) const {
        const auto it = index_.find(target);
        return it == index_.end() ? nullptr : it->second.get();
    }

    // The target's record, made at the end of the order (holding the target)
    // when it has none; `added` says which. A record marked for removal is kept.
    Record* findOrAdd(CCObject* target, bool* added = nullptr) {
        assert(target);
        if (Record* record = find(target)) {
            record->removeAfterWalk_ = false;
            if (added) *added = false;
            return record;
        }
        auto owned = std::make_unique<Record>();
        Record* record = owned.get();
        record->target_ = retainRef(target);
        index_.emplace(target, std::move(owned));
        record->prev_ = tail_;
        (tail_ ? tail_->next_ : head_) = record;
        tail_ = record;
        if (added) *added = true;
        return record;
    }

    // Removes the record at once, or marks it when a walk is on it.
    void remove(Record* record) {
        if (!record) return;
        if (record->inWalk_)
            record->removeAfterWalk_ = true;
        else
            erase(record);
    }

    // Calls `f(record)` on every record in order. `f` may add and remove
    // records of any target, its own included: the successor is read after
    // the call, and the record the call is on goes only after it.
    template <class F> void walk(F&& f) {
        for (Record* record = head_; record;) {
            const bool outer = std::exchange(record->inWalk_, true);
            f(record);
            record->inWalk_ = outer;
            Record* next = record->next_;
            if (!outer && record->removeAfterWalk_) erase(record);
            record = next;
        }
    }

    // Plain iteration for passes that neither add nor remove records.
    Record* first() const noexcept { return head_; }
    static Record* next(const Record* record) noexcept { return record->next_; }

    std::size_t size() const noexcept { return index_.size(); }
    bool empty() const noexcept { return index_.empty(); }

    // Drops every record that no walk is on.
    void clear() {
        walk([this](Record* record) { remove(record); });
    }

private:
    // The record leaves the index and the order before it is destroyed, and
    // the target is released last: a target's destructor that asks the owner
    // about itself finds nothing, never a half-removed record.
    void erase(Record* record) {
        (record->prev_ ? record->prev_->next_ : head_) = record->next_;
        (record->next_ ? record->next_->prev_ : tail_) = record->prev_;
        const auto it = index_.find(record->target());
        std::unique_ptr<Record> owned = std::move(it->second);
        index_.erase(it);
        RefPtr<CCObject> target = std::move(owned->target_);
        owned.reset();
    }

    std::unordered_map<const CCObject*, std::unique_ptr<Record>> index_;
    Record* head_ = nullptr;
    Record* tail_ = nullptr;
};

} // namespace engine
