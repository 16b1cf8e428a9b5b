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
#include "engine/core/TargetTable.h"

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

// Fires a selector on a target it does not retain. The target is of the
// selector's class (see CCSelector.h).
class CCTimerTargetSelector : public CCTimer {
public:
    template <CCMethod<void(double)> M>
    static RefPtr<CCTimerTargetSelector> timerWithTarget(CCMethodClass<M>* target, M selector) {
        return timerWithTarget(target, selector, 0);
    }
    template <CCMethod<void(double)> M>
    static RefPtr<CCTimerTargetSelector> timerWithTarget(CCMethodClass<M>* target, M selector,
                                                         double interval) {
        auto timer = makeRef<CCTimerTargetSelector>();
        if (!timer->initWithTarget(target, selector, interval, CCTimerRepeatForever, 0)) return nullptr;
        return timer;
    }

    template <CCMethod<void(double)> M> bool initWithTarget(CCMethodClass<M>* target, M selector) {
        return initWithTarget(target, selector, 0, CCTimerRepeatForever, 0);
    }
    template <CCMethod<void(double)> M>
    bool initWithTarget(CCMethodClass<M>* target, M selector, double interval, std::uint32_t repeat,
                        double delay) {
        return initWithTargetSelector(target, SEL_SCHEDULE(selector), interval, repeat, delay);
    }

    SEL_SCHEDULE selector() const noexcept { return selector_; }
    void trigger() override;
    void cancel() override;
    std::string description() const override;

protected:
    // The typed initialisers' common step; `target` is of the selector's class.
    virtual bool initWithTargetSelector(CCObject* target, SEL_SCHEDULE selector, double interval,
                                        std::uint32_t repeat, double delay);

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
    // new interval. The target is of the selector's class (`&Ball::glow` on a
    // Ball or a subclass); a mismatch does not compile.
    template <CCMethod<void(double)> M>
    void scheduleSelector(M selector, CCMethodClass<M>* target, double interval, std::uint32_t repeat,
                          double delay, bool paused) {
        addTimer(SEL_SCHEDULE(selector), target, interval, repeat, delay, paused);
    }
    template <CCMethod<void(double)> M>
    void scheduleSelector(M selector, CCMethodClass<M>* target, double interval, bool paused) {
        addTimer(SEL_SCHEDULE(selector), target, interval, CCTimerRepeatForever, 0, paused);
    }
    template <CCMethod<void(double)> M>
    void scheduleSelector(M selector, CCMethodClass<M>* target, double interval, bool paused,
                          std::uint32_t repeat, double delay) {
        addTimer(SEL_SCHEDULE(selector), target, interval, repeat, delay, paused);
    }
    void scheduleBlockForKey(const std::string& key, CCObject* target, double interval, std::uint32_t repeat,
                             double delay, bool paused, CCTimerCallback block);
    template <CCMethod<void(double)> M> void unscheduleSelector(M selector, CCMethodClass<M>* target) {
        removeTimer(SEL_SCHEDULE(selector), target);
    }
    // Unscheduling no selector does nothing.
    void unscheduleSelector(std::nullptr_t, const CCObject*) noexcept {}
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
    // Whether the next pass would call anything: a per-frame update or a
    // timer of a target that is not paused, other than `except`'s.
    bool hasWorkBesides(const CCObject* except) const;

    std::string description() const override;

protected:
    ~CCScheduler() override;

private:
    struct _listEntry;
    // A target's per-frame registration: which list holds its entry.
    struct UpdateData {
        _listEntry** list = nullptr;
        _listEntry* entry = nullptr;
    };
    // A target's timers, in scheduling order, and where the pass is in them.
    struct TimerData {
        TimerData();
        ~TimerData();
        TimerData(const TimerData&) = delete;
        TimerData& operator=(const TimerData&) = delete;
        ccArray* timers = nullptr;
        std::uint32_t timerIndex = 0;
        CCTimer* currentTimer = nullptr;
        bool paused = false;
    };
    using UpdateTable = engine::TargetTable<UpdateData>;
    using TimerTable = engine::TargetTable<TimerData>;
    using _hashUpdateEntry = UpdateTable::Record;
    using _hashSelectorEntry = TimerTable::Record;

    friend class CCTimerTargetSelector; // its `cancel`
    friend class CCNode;                // `schedule` on itself, checked at run time

    void addTimer(SEL_SCHEDULE selector, CCObject* target, double interval, std::uint32_t repeat,
                  double delay, bool paused);
    void removeTimer(SEL_SCHEDULE selector, CCObject* target);
    void scheduleUpdate(CCObject* target, SEL_SCHEDULE updateMethod, long priority, bool paused);
    _hashSelectorEntry* timerRecordFor(CCObject* target, bool paused);
    void appendTimer(_hashSelectorEntry* element, CCTimer* timer);
    void removeTimerAt(_hashSelectorEntry* element, std::uint64_t index);
    void removeUpdateFromHash(_listEntry* entry);

    double timeScale_ = 1.0;
    _listEntry* updatesNeg_ = nullptr;
    _listEntry* updates0_ = nullptr;
    _listEntry* updatesPos_ = nullptr;
    UpdateTable hashForUpdates_;
    TimerTable hashForTimers_;
    bool updateHashLocked_ = false;
    bool paused_ = false;
};
