/*
 * Runs timed callbacks and per-frame updates for targets. Timers, either selector-based or keyed
 * blocks, sit in per-target records in hashForTimers_, each holding an object array. Per-frame
 * update entries sit in three doubly linked lists split by the sign of their priority, found
 * through hashForUpdates_. update(dt) scales dt, runs the negative, zero and positive lists in
 * that order, walks the timer records, and then unlinks update entries marked for removal. While
 * it runs, updateHashLocked_ turns update removals into marks, and each timer keeps a back pointer
 * to the scheduler whose record holds it.
 */
#include "engine/core/CCScheduler.h"

#include <algorithm>

#include <utlist.h>

#include "engine/core/ccEngineContext.h"
#include "engine/core/ccFormat.h"
#include "engine/core/ccThreadCheck.h"

// ---- timers ---------------------------------------------------------------------

void CCTimer::setupTimerWithInterval(double interval, std::uint32_t repeat, double delay) {
    // -1 marks a timer that has not ticked yet. The first update call only sets it to 0, so the
    // first trigger comes a full delay or interval after that tick.
    elapsed_ = -1;
    interval_ = interval;
    delay_ = delay;
    // A delay of zero or less means the timer has no delay phase.
    useDelay_ = delay > 0;
    repeat_ = repeat;
    runForever_ = repeat == CCTimerRepeatForever;
}

void CCTimer::update(double dt) {
    if (elapsed_ == -1) {
        // The first tick only starts the clock.
        elapsed_ = 0;
        nTimesExecuted_ = 0;
        return;
    }
    elapsed_ += dt;
    // Forever without delay: elapsed goes back to 0 after each trigger, so any overshoot is
    // dropped. With interval 1.0 and ticks of 0.6, the timer fires at 1.2 and again at 2.4.
    if (runForever_ && !useDelay_) {
        if (elapsed_ >= interval_) {
            trigger();
            elapsed_ = 0;
        }
        return;
    }
    // A forever timer with a delay takes this branch until its delay fires. After that, useDelay_
    // is false and later ticks go through the branch above.
    if (useDelay_) {
        if (elapsed_ >= delay_) {
            trigger();
            // Unlike the interval case, overshoot is kept here: a delay of 0.5 reached at 0.7
            // leaves 0.2 toward the first interval.
            elapsed_ -= delay_;
            ++nTimesExecuted_;
            useDelay_ = false;
        }
    } else if (elapsed_ >= interval_) {
        trigger();
        elapsed_ = 0;
        ++nTimesExecuted_;
    }
    // Cancelling needs nTimesExecuted_ to exceed repeat_, so a finite timer fires repeat + 1
    // times. For example, repeat 0 fires once and repeat 2 fires three times.
    if (!runForever_ && nTimesExecuted_ > repeat_) cancel();
}

CCScheduler* CCTimer::owningScheduler() const {
    // Once scheduler_ has been cleared by removal from its record, cancel is routed to the
    // context's scheduler instead.
    return scheduler_ ? scheduler_ : engine::context().scheduler;
}

bool CCTimerTargetSelector::initWithTargetSelector(CCObject* target, SEL_SCHEDULE selector, double interval,
                                                   std::uint32_t repeat, double delay) {
    target_ = target;
    selector_ = selector;
    setupTimerWithInterval(interval, repeat, delay);
    return true;
}

void CCTimerTargetSelector::trigger() {
    // The callback receives elapsed_ before update resets it, that is, the time since the start or
    // the last trigger. With interval 1.0 and ticks of 0.6, that value is 1.2.
    if (target_ && selector_) selector_(target_, elapsed_);
}

void CCTimerTargetSelector::cancel() {
    // Removal looks up the same target and selector pair that addTimer uses to detect a duplicate.
    if (CCScheduler* scheduler = owningScheduler()) scheduler->removeTimer(selector_, target_);
}

std::string CCTimerTargetSelector::description() const {
    return ccFormat("<%s = %p | target:%s selector:(%s)>", className().c_str(),
                    static_cast<const void*>(this), target_ ? target_->className().c_str() : "(null)",
                    selector_.name());
}

// Builds a block timer that repeats forever with no delay, but does not register it with any
// scheduler. Its scheduler_ stays unset, so its cancel goes to the context's scheduler.
RefPtr<CCTimerBlock> CCTimerBlock::timerWithTarget(CCObject* target, double interval, const std::string& key,
                                                   CCTimerCallback block) {
    auto timer = makeRef<CCTimerBlock>();
    if (!timer->initWithTarget(target, interval, CCTimerRepeatForever, 0, key, std::move(block)))
        return nullptr;
    return timer;
}

bool CCTimerBlock::initWithTarget(CCObject* target, double interval, std::uint32_t repeat, double delay,
                                  const std::string& key, CCTimerCallback block) {
    block_ = std::move(block);
    key_ = key;
    target_ = target;
    setupTimerWithInterval(interval, repeat, delay);
    return true;
}

void CCTimerBlock::trigger() {
    if (block_) block_(elapsed_);
}

void CCTimerBlock::cancel() {
    // Block timers are removed by key and target, the same pair scheduleBlockForKey matches on.
    if (CCScheduler* scheduler = owningScheduler()) scheduler->unscheduleBlockForKey(key_, target_);
}

std::string CCTimerBlock::description() const {
    return ccFormat("<%s = %p | block>", className().c_str(), static_cast<const void*>(this));
}

// ---- scheduler records ----------------------------------------------------------

// One per target registered for per-frame updates; lives in one of the three lists.
struct CCScheduler::_listEntry {
    _listEntry* prev = nullptr;
    _listEntry* next = nullptr;
    SEL_SCHEDULE updateMethod;
    CCObject* target = nullptr; // held by the target's update record
    long priority = 0;
    bool paused = false;
    // Set instead of unlinking while update runs; scheduleUpdate clears it again if the target
    // registers anew.
    bool markedForDeletion = false;
};

CCScheduler::TimerData::TimerData() : timers(objArrayCreate(10)) {}

CCScheduler::TimerData::~TimerData() {
    // Clears every remaining timer's back pointer before the array is destroyed.
    for (std::uint64_t i = 0; i < timers->count; ++i)
        static_cast<CCTimer*>(timers->items[i].object)->scheduler_ = nullptr;
    objArrayDestroy(timers);
}

// ---- scheduler ---------------------------------------------------------------------

bool CCScheduler::init() {
    timeScale_ = 1.0;
    return true;
}

CCScheduler* CCScheduler::sharedScheduler() {
    return engine::context().scheduler;
}

CCScheduler::~CCScheduler() {
    unscheduleAll();
}

CCScheduler::_hashSelectorEntry* CCScheduler::timerRecordFor(CCObject* target, bool paused) {
    bool added = false;
    // Only a newly created record takes the paused flag. An existing record keeps its own state,
    // so scheduling with paused=true on a running target does not pause it.
    _hashSelectorEntry* element = hashForTimers_.findOrAdd(target, &added);
    if (added) element->paused = paused;
    return element;
}

void CCScheduler::appendTimer(_hashSelectorEntry* element, CCTimer* timer) {
    // The back pointer marks which scheduler's record holds the timer; removeTimerAt,
    // unscheduleAllForTarget and the TimerData destructor clear it again.
    timer->scheduler_ = this;
    objArrayAppend(element->timers, timer);
}

void CCScheduler::addTimer(SEL_SCHEDULE selector, CCObject* target, double interval, std::uint32_t repeat,
                           double delay, bool paused) {
    CC_ASSERT_MAIN_THREAD();
    if (!selector || !target) return;
    _hashSelectorEntry* element = timerRecordFor(target, paused);
    // If the selector is already scheduled for this target, the existing timer is kept and only
    // its interval changes. The repeat, delay and paused arguments are ignored in that case.
    for (std::uint64_t i = 0; i < element->timers->count; ++i) {
        auto* timer = dynamic_cast<CCTimerTargetSelector*>(element->timers->items[i].object);
        if (timer && timer->selector_ == selector) {
            timer->setInterval(interval);
            return;
        }
    }
    auto timer = makeRef<CCTimerTargetSelector>();
    timer->initWithTargetSelector(target, selector, interval, repeat, delay);
    appendTimer(element, timer.get());
}

void CCScheduler::scheduleBlockForKey(const std::string& key, CCObject* target, double interval,
                                      std::uint32_t repeat, double delay, bool paused,
                                      CCTimerCallback block) {
    CC_ASSERT_MAIN_THREAD();
    if (!target) return;
    _hashSelectorEntry* element = timerRecordFor(target, paused);
    for (std::uint64_t i = 0; i < element->timers->count; ++i) {
        auto* timer = dynamic_cast<CCTimerBlock*>(element->timers->items[i].object);
        // The same applies to keys: a repeated key updates only the interval, and the new block is
        // discarded unused.
        if (timer && timer->key() == key) {
            timer->setInterval(interval);
            return;
        }
    }
    auto timer = makeRef<CCTimerBlock>();
    timer->initWithTarget(target, interval, repeat, delay, key, std::move(block));
    appendTimer(element, timer.get());
}

void CCScheduler::removeTimerAt(_hashSelectorEntry* element, std::uint64_t index) {
    // A timer removed during its own firing is held by the pass until its call returns.
    auto* timer = static_cast<CCTimer*>(element->timers->items[index].object);
    timer->scheduler_ = nullptr;
    // Removing an item shifts later timers down one slot. The index adjustment below stops a
    // running pass from skipping one. For example, removing slot 2 while the pass is at 2 sets
    // timerIndex to 1, and the next increment visits the timer now in slot 2.
    objArrayRemoveAt(element->timers, index);
    // Unsigned on purpose: from 0 it wraps, and the pass's next increment brings it back to 0.
    if (element->timerIndex >= index) --element->timerIndex;
    // Removing a target's last timer deletes its whole record, along with that record's paused
    // flag.
    if (element->timers->count == 0) hashForTimers_.remove(element);
}

void CCScheduler::removeTimer(SEL_SCHEDULE selector, CCObject* target) {
    CC_ASSERT_MAIN_THREAD();
    if (!selector || !target) return;
    _hashSelectorEntry* element = hashForTimers_.find(target);
    if (!element) return;
    for (std::uint64_t i = 0; i < element->timers->count; ++i) {
        auto* timer = dynamic_cast<CCTimerTargetSelector*>(element->timers->items[i].object);
        if (timer && timer->selector_ == selector) {
            removeTimerAt(element, i);
            return;
        }
    }
}

void CCScheduler::unscheduleBlockForKey(const std::string& key, CCObject* target) {
    CC_ASSERT_MAIN_THREAD();
    if (!target) return;
    _hashSelectorEntry* element = hashForTimers_.find(target);
    if (!element) return;
    for (std::uint64_t i = 0; i < element->timers->count; ++i) {
        auto* timer = dynamic_cast<CCTimerBlock*>(element->timers->items[i].object);
        if (timer && timer->key() == key) {
            removeTimerAt(element, i);
            return;
        }
    }
}

void CCScheduler::scheduleUpdate(CCObject* target, SEL_SCHEDULE updateMethod, long priority, bool paused) {
    CC_ASSERT_MAIN_THREAD();
    if (!target) return;
    if (_hashUpdateEntry* existing = hashForUpdates_.find(target)) {
        // Registered again (perhaps within the pass that was to remove it):
        // revived, with its old priority and paused state.
        existing->entry->markedForDeletion = false;
        // A different updateMethod passed with the new registration is ignored as well.
        return;
    }
    auto* entry = new _listEntry;
    entry->updateMethod = updateMethod;
    entry->target = target;
    entry->priority = priority;
    entry->paused = paused;

    // Priority 0 gets its own list and is always appended, so zero-priority entries run in
    // registration order.
    _listEntry** list = priority == 0 ? &updates0_ : priority < 0 ? &updatesNeg_ : &updatesPos_;
    _listEntry* before = nullptr;
    // In the signed lists, a new entry goes before the first entry with a strictly greater
    // priority. This keeps each list ascending, with equal priorities in registration order. For
    // example, inserting 5 into [1, 5, 9] places it between the existing 5 and the 9.
    if (priority != 0)
        for (_listEntry* e = *list; e; e = e->next)
            if (e->priority > priority) {
                before = e;
                break;
            }
    if (before)
        DL_PREPEND_ELEM(*list, before, entry);
    else
        DL_APPEND(*list, entry);

    // The record stores the address of its list head, so removal can unlink the entry without
    // checking which of the three lists holds it.
    _hashUpdateEntry* record = hashForUpdates_.findOrAdd(target);
    record->list = list;
    record->entry = entry;
}

void CCScheduler::removeUpdateFromHash(_listEntry* entry) {
    _hashUpdateEntry* record = hashForUpdates_.find(entry->target);
    if (!record) return;
    DL_DELETE(*record->list, record->entry);
    delete record->entry;
    hashForUpdates_.remove(record);
}

void CCScheduler::unscheduleUpdateForTarget(const CCObject* target) {
    CC_ASSERT_MAIN_THREAD();
    if (!target) return;
    _hashUpdateEntry* record = hashForUpdates_.find(target);
    if (!record) return;
    // Unlinking during update would invalidate the successor the pass saved, so the entry is only
    // marked here. update's cleanup loop removes it later.
    if (updateHashLocked_)
        record->entry->markedForDeletion = true;
    else
        removeUpdateFromHash(record->entry);
}

void CCScheduler::unscheduleAllForTarget(CCObject* target) {
    CC_ASSERT_MAIN_THREAD();
    if (!target) return;
    if (_hashSelectorEntry* element = hashForTimers_.find(target)) {
        for (std::uint64_t i = 0; i < element->timers->count; ++i)
            static_cast<CCTimer*>(element->timers->items[i].object)->scheduler_ = nullptr;
        objArrayRemoveAllObjects(element->timers);
        hashForTimers_.remove(element);
    }
    unscheduleUpdateForTarget(target);
}

void CCScheduler::unscheduleAllWithMinPriority(long minPriority) {
    CC_ASSERT_MAIN_THREAD();
    // Timers carry no priority, so every timer record is removed. unscheduleAllForTarget also
    // drops each of those targets' update entries, whatever their priority.
    hashForTimers_.walk([this](_hashSelectorEntry* element) { unscheduleAllForTarget(element->target()); });
    _listEntry *entry, *after;
    // DL_FOREACH_SAFE is used because unscheduleUpdateForTarget unlinks the current entry when no
    // pass is running. The zero list is emptied whenever minPriority is 0 or below.
    if (minPriority < 0) {
        DL_FOREACH_SAFE(updatesNeg_, entry, after) {
            if (entry->priority >= minPriority) unscheduleUpdateForTarget(entry->target);
        }
    }
    if (minPriority <= 0) {
        DL_FOREACH_SAFE(updates0_, entry, after) {
            unscheduleUpdateForTarget(entry->target);
        }
    }
    DL_FOREACH_SAFE(updatesPos_, entry, after) {
        if (entry->priority >= minPriority) unscheduleUpdateForTarget(entry->target);
    }
}

void CCScheduler::unscheduleAll() {
    unscheduleAllWithMinPriority(CCSchedulerSystemPriority);
}

void CCScheduler::pauseTarget(const CCObject* target) {
    CC_ASSERT_MAIN_THREAD();
    if (_hashSelectorEntry* element = hashForTimers_.find(target)) element->paused = true;
    if (_hashUpdateEntry* record = hashForUpdates_.find(target)) record->entry->paused = true;
}

void CCScheduler::resumeTarget(const CCObject* target) {
    CC_ASSERT_MAIN_THREAD();
    if (_hashSelectorEntry* element = hashForTimers_.find(target)) element->paused = false;
    if (_hashUpdateEntry* record = hashForUpdates_.find(target)) record->entry->paused = false;
}

bool CCScheduler::isTargetPaused(const CCObject* target) const {
    // When a target has both kinds of record, the timer record's flag decides. The two flags can
    // differ, because each record takes the paused argument when it is created.
    if (const _hashSelectorEntry* element = hashForTimers_.find(target)) return element->paused;
    if (const _hashUpdateEntry* record = hashForUpdates_.find(target)) return record->entry->paused;
    return false;
}

CCScheduler::TargetSet CCScheduler::pauseAllTargets() {
    return pauseAllTargetsWithMinPriority(CCSchedulerSystemPriority);
}

CCScheduler::TargetSet CCScheduler::pauseAllTargetsWithMinPriority(long minPriority) {
    // The returned RefPtrs keep every paused target alive until the set is dropped. The set lists
    // each target once, checked by a linear search.
    TargetSet paused;
    paused.reserve(50);
    auto add = [&paused](CCObject* target) {
        const bool known = std::any_of(paused.begin(), paused.end(),
                                       [target](const RefPtr<CCObject>& t) { return t.get() == target; });
        if (!known) paused.push_back(retainRef(target));
    };
    // Every timer record is paused regardless of minPriority, matching how
    // unscheduleAllWithMinPriority treats timers.
    for (_hashSelectorEntry* element = hashForTimers_.first(); element; element = TimerTable::next(element)) {
        element->paused = true;
        add(element->target());
    }
    _listEntry* entry;
    if (minPriority < 0) {
        DL_FOREACH(updatesNeg_, entry) {
            if (entry->priority >= minPriority) {
                entry->paused = true;
                add(entry->target);
            }
        }
    }
    if (minPriority < 1) {
        DL_FOREACH(updates0_, entry) {
            entry->paused = true;
            add(entry->target);
        }
    }
    DL_FOREACH(updatesPos_, entry) {
        if (entry->priority >= minPriority) {
            entry->paused = true;
            add(entry->target);
        }
    }
    return paused;
}

void CCScheduler::resumeTargets(const TargetSet& targets) {
    // Each target in the set has both its timer record and its update entry unpaused.
    for (const auto& target : targets)
        resumeTarget(target.get());
}

void CCScheduler::update(double dt) {
    CC_ASSERT_MAIN_THREAD();
    // While the scheduler is paused, frames are skipped outright; their dt is not saved for later.
    if (paused_) return;
    updateHashLocked_ = true;
    // For example, a timeScale of 0.5 turns a 16 ms frame into 8 ms for every update and timer.
    if (timeScale_ != 1.0) dt *= timeScale_;

    // Per-frame updates. Removals are only marked during the pass, so the
    // successor read before each call stays valid.
    for (_listEntry** list : {&updatesNeg_, &updates0_, &updatesPos_}) {
        for (_listEntry *entry = *list, *next; entry; entry = next) {
            next = entry->next;
            // A paused entry is skipped but stays in its list. An entry marked during this pass is
            // not called again.
            if (!entry->paused && !entry->markedForDeletion) entry->updateMethod(entry->target, dt);
        }
    }

    // Timers, target by target in record order; a record emptied during its
    // own turn goes after it (the table's walk).
    hashForTimers_.walk([dt](_hashSelectorEntry* element) {
        if (element->paused) return;
        // timerIndex lives in the record so that removeTimerAt can adjust it when a callback
        // removes timers from this same record.
        for (element->timerIndex = 0; element->timerIndex < element->timers->count; ++element->timerIndex) {
            // Held for the call: a timer may unschedule itself while it fires.
            RefPtr<CCTimer> timer =
                retainRef(static_cast<CCTimer*>(element->timers->items[element->timerIndex].object));
            element->currentTimer = timer.get();
            // The qualified call runs CCTimer's own timing logic even if a subclass overrides
            // update.
            timer->CCTimer::update(dt);
            element->currentTimer = nullptr;
        }
    });

    // Marked entries are unlinked only after the timers have run, since timer callbacks may mark
    // entries too.
    for (_listEntry** list : {&updatesNeg_, &updates0_, &updatesPos_}) {
        for (_listEntry *entry = *list, *next; entry; entry = next) {
            next = entry->next;
            if (entry->markedForDeletion) removeUpdateFromHash(entry);
        }
    }

    updateHashLocked_ = false;
}

// Returns true for any unpaused, unmarked update entry belonging to a target other than except, or
// for any unpaused timer record that still has timers. The except target applies only to update
// entries.
bool CCScheduler::hasWorkBesides(const CCObject* except) const {
    if (paused_) return false;
    for (_listEntry* list : {updatesNeg_, updates0_, updatesPos_}) {
        for (const _listEntry* entry = list; entry; entry = entry->next)
            if (!entry->paused && !entry->markedForDeletion && entry->target != except) return true;
    }
    for (const _hashSelectorEntry* element = hashForTimers_.first(); element;
         element = TimerTable::next(element))
        if (!element->paused && element->timers->count > 0) return true;
    return false;
}

std::string CCScheduler::description() const {
    return ccFormat("<%s = %p | timeScale = %0.2f >", className().c_str(), static_cast<const void*>(this),
                    timeScale_);
}
