#pragma once
// The scheduler: once per frame it calls the per-frame `update` of every
// registered target (by priority) and advances every timer (target by target,
// in the order the targets got their timer record). It retains every target
// it holds anything for; timers never retain their targets.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/CCArray.h"
#include "engine/core/CCObject.h"
#include "engine/core/CCSelector.h"

// The repeat count of a timer that repeats without end (one below the largest value).
inline constexpr std::uint32_t CCTimerRepeatForever = 0xFFFFFFFEu;
// The update priority of the action manager: before everything else.
inline constexpr long CCSchedulerSystemPriority = -2147483648L;

class CCScheduler;

// What a block timer calls, with the seconds since its previous firing.
using CCTimerCallback = std::function<void(double)>;

class CCTimer : public CCObject {
public:
    virtual void setupTimerWithInterval(double interval, std::uint32_t repeat, double delay);
    virtual void trigger() {}
    virtual void cancel() {}
    // One tick with the scaled delta time; fires at most once.
    virtual void update(double dt);
    virtual double interval() const { return interval_; }
    virtual void setInterval(double interval) { interval_ = interval; }

protected:
    // Where `cancel` goes: the scheduler that holds this timer, or the shared
    // one for a timer that no scheduler holds.
    CCScheduler* owningScheduler() const;

    double elapsed_ = -1;

private:
    friend class CCScheduler;
    double interval_ = 0;
    bool runForever_ = false;
    bool useDelay_ = false;
    std::uint32_t nTimesExecuted_ = 0;
    std::uint32_t repeat_ = 0;
    double delay_ = 0;
    CCScheduler* scheduler_ = nullptr; // set while a scheduler holds the timer
};

// Fires a selector on a target it does not retain.
class CCTimerTargetSelector : public CCTimer {
public:
    static RefPtr<CCTimerTargetSelector> timerWithTarget(CCObject* target, SEL_SCHEDULE selector);
    static RefPtr<CCTimerTargetSelector> timerWithTarget(CCObject* target, SEL_SCHEDULE selector,
                                                         double interval);

    virtual bool initWithTarget(CCObject* target, SEL_SCHEDULE selector);
    virtual bool initWithTarget(CCObject* target, SEL_SCHEDULE selector, double interval,
                                std::uint32_t repeat, double delay);

    SEL_SCHEDULE selector() const noexcept { return selector_; }
    void trigger() override;
    void cancel() override;
    std::string description() const override;

private:
    friend class CCScheduler;
    CCObject* target_ = nullptr;
    SEL_SCHEDULE selector_;
};

// Fires a callback; the key tells the timers of one target apart.
class CCTimerBlock : public CCTimer {
public:
    static RefPtr<CCTimerBlock> timerWithTarget(CCObject* target, double interval, const std::string& key,
                                                CCTimerCallback block);

    virtual bool initWithTarget(CCObject* target, double interval, std::uint32_t repeat, double delay,
                                const std::string& key, CCTimerCallback block);

    const std::string& key() const noexcept { return key_; }
    CCObject* target() const noexcept { return target_; }
    void trigger() override;
    void cancel() override;
    std::string description() const override;

private:
    CCTimerCallback block_;
    std::string key_;
    CCObject* target_ = nullptr;
};

class CCScheduler : public CCObject {
public:
    // The set of targets `pauseAllTargets` returns, each once.
    using TargetSet = std::vector<RefPtr<CCObject>>;

    virtual bool init();
    // The shared director's scheduler.
    static CCScheduler* sharedScheduler();

    double timeScale() const noexcept { return timeScale_; }
    void setTimeScale(double timeScale) noexcept { timeScale_ = timeScale; }
    bool isPaused() const noexcept { return paused_; }

    // Timers. A selector scheduled again for the same target only takes the
    // new interval.
    void scheduleSelector(SEL_SCHEDULE selector, CCObject* target, double interval, std::uint32_t repeat,
                          double delay, bool paused);
    void scheduleSelector(SEL_SCHEDULE selector, CCObject* target, double interval, bool paused);
    void scheduleSelector(SEL_SCHEDULE selector, CCObject* target, double interval, bool paused,
                          std::uint32_t repeat, double delay);
    void scheduleBlockForKey(const std::string& key, CCObject* target, double interval, std::uint32_t repeat,
                             double delay, bool paused, CCTimerCallback block);
    void unscheduleSelector(SEL_SCHEDULE selector, CCObject* target);
    void unscheduleBlockForKey(const std::string& key, CCObject* target);

    // Per-frame updates: `target->update(dt)` each frame, lower priorities
    // first. The update method is looked up here, once, as the target's `update`.
    template <class T> void scheduleUpdateForTarget(T* target, long priority, bool paused) {
        scheduleUpdate(target, SEL_SCHEDULE(&T::update), priority, paused);
    }
    void unscheduleUpdateForTarget(const CCObject* target);

    void unscheduleAllForTarget(CCObject* target);
    void unscheduleAllWithMinPriority(long minPriority);
    void unscheduleAll();
    void unscheduleAllSelectorsForTarget(CCObject* target) { unscheduleAllForTarget(target); }
    void unscheduleAllSelectorsWithMinPriority(long minPriority) {
        unscheduleAllWithMinPriority(minPriority);
    }
    void unscheduleAllSelectors() { unscheduleAll(); }

    void pauseTarget(const CCObject* target);
    void resumeTarget(const CCObject* target);
    bool isTargetPaused(const CCObject* target) const;
    TargetSet pauseAllTargets();
    TargetSet pauseAllTargetsWithMinPriority(long minPriority);
    void resumeTargets(const TargetSet& targets);

    // The frame's pass.
    void update(double dt);

    std::string description() const override;

protected:
    ~CCScheduler() override;

private:
    struct _listEntry;
    struct _hashUpdateEntry;
    struct _hashSelectorEntry;

    void scheduleUpdate(CCObject* target, SEL_SCHEDULE updateMethod, long priority, bool paused);
    _hashSelectorEntry* timerRecordFor(CCObject* target, bool paused);
    void appendTimer(_hashSelectorEntry* element, CCTimer* timer);
    void removeTimerAt(_hashSelectorEntry* element, std::uint64_t index);
    void removeUpdateFromHash(_listEntry* entry);
    void removeHashElement(_hashSelectorEntry* element);
    _hashSelectorEntry* findTimers(const CCObject* target) const;
    _hashUpdateEntry* findUpdates(const CCObject* target) const;

    double timeScale_ = 1.0;
    _listEntry* updatesNeg_ = nullptr;
    _listEntry* updates0_ = nullptr;
    _listEntry* updatesPos_ = nullptr;
    _hashUpdateEntry* hashForUpdates_ = nullptr;
    _hashSelectorEntry* hashForTimers_ = nullptr;
    _hashSelectorEntry* currentTarget_ = nullptr;
    bool currentTargetSalvaged_ = false;
    bool updateHashLocked_ = false;
    bool paused_ = false;
};
