#pragma once
// The main run loop: delayed calls and timers on one clock, tasks handed over
// from other threads, and the input of an event source, all run on the
// thread that runs the loop.
//
// - Delayed calls and timers fire in order of their fire time, and calls due
//   at the same time in the order they were scheduled. A call scheduled while
//   the loop is firing waits for the next pass, even when it is already due,
//   so a call that reschedules itself with no delay cannot starve the loop.
// - Every delayed call and timer has an owner token (usually the address of
//   the object whose method it calls). cancelPreviousPerformRequests(owner)
//   drops all of them at once, including those due in the pass under way: an
//   object cancels its calls before it goes away, and nothing fires into it
//   afterwards. A callable that must keep its object alive until it fires
//   holds a counted reference of its own.
// - Each thread may have a loop of its own (currentRunLoop: the one running
//   on it, else the one given to it), which is how a director is driven from
//   a thread of its own.
// - post() is the only member safe from other threads (besides stop()); the
//   tasks run at the start of the next pass, first posted first. Another
//   thread reaches the main loop through postToMain(), never through the
//   pointer mainRunLoop() returns: the loop may go away while it posts.
// - A repeating timer that falls behind skips the firings it missed and keeps
//   its phase; it never fires twice to catch up.
// - Observers run at the end of every pass, before the loop decides how long
//   to wait: whatever the pass's events, tasks and calls changed, an observer
//   may answer by scheduling a call (a display link that slept through a
//   still screen starts again). One that answers what the others may have
//   started asks to run after them (ObserverOrder::AfterOthers), so it does
//   not depend on who was added first.
//
// Everything else is main-thread only.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Clock.h"

namespace platform {

// Whatever brings input and system events into the loop (a window, or a
// script in tests). The loop polls it at the start of every pass and waits on
// it between passes, so its waitUntil must also return when input arrives.
class EventSource : public Waiter {
public:
    // Delivers the events that have arrived, through the handlers it was given.
    virtual void pollEvents() = 0;
};

// Where an observer runs at the end of a pass: every Default one, in the
// order they were added, then every AfterOthers one, likewise.
enum class ObserverOrder { Default, AfterOthers };

// Names a pending delayed call or timer; 0 is never used.
using TimerId = std::uint64_t;
// Groups the calls of one owner for cancelPreviousPerformRequests().
using Owner = const void*;

class RunLoop {
public:
    explicit RunLoop(Clock& clock);
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The application's main loop, when one has been installed (main thread).
    static RunLoop* mainRunLoop();
    static void setMainRunLoop(RunLoop* loop);
    // The calling thread's loop: the one running on it (run, runUntil), else
    // the one it was given (setCurrentRunLoop, or setMainRunLoop on the
    // thread that installs the main loop); nullptr when it has none.
    static RunLoop* currentRunLoop();
    // Gives the calling thread its loop (nullptr: none).
    static void setCurrentRunLoop(RunLoop* loop);
    // Posts `task` to the main loop; false (and `task` untouched) when none is
    // installed. Any thread: the main loop is not uninstalled or destroyed
    // while a post to it is under way.
    static bool postToMain(std::function<void()>& task);

    Clock& clock() const { return clock_; }
    // The loop waits on `source` and polls it; nullptr waits on the clock
    // alone. Set it before other threads start posting.
    void setEventSource(EventSource* source);

    // Calls `call` once, `delay` seconds from now (a negative or NaN delay
    // counts as 0).
    TimerId performAfterDelay(Owner owner, double delay, std::function<void()> call);
    // Calls `call` once at `time` on the loop's clock (at once when past).
    TimerId performAt(Owner owner, double time, std::function<void()> call);
    // Calls `call` every `interval` seconds (the first time one interval from
    // now), or once when `repeats` is false. Intervals below 0.1 ms count as
    // 0.1 ms.
    TimerId scheduleTimer(Owner owner, double interval, bool repeats, std::function<void()> call);

    // Drops one call; false when it is no longer pending. A repeating timer
    // may cancel itself from its own callback.
    bool cancel(TimerId id);
    // Drops every pending call and timer of `owner` (nothing for nullptr) and
    // returns how many.
    std::size_t cancelPreviousPerformRequests(Owner owner);
    bool isPending(TimerId id) const;
    std::size_t pendingCount(Owner owner) const;
    // Fire time of the earliest pending call; kNever when none.
    double nextFireTime() const;
    // Whether tasks posted with post() wait for the next pass. Any thread.
    bool hasPostedTasks() const;

    // Calls `call` at the end of every pass from now on, in its `order`,
    // until removeObservers(owner). An observer may add or remove observers
    // (itself too); those added run from the next pass.
    void addObserver(Owner owner, std::function<void()> call, ObserverOrder order = ObserverOrder::Default);
    // Drops every observer of `owner`; none of them runs after this returns.
    void removeObservers(Owner owner);

    // Runs `task` on the loop's thread at the next pass. Any thread.
    void post(std::function<void()> task);

    // One pass without waiting: poll events, run posted tasks, fire what is
    // due now, then the observers.
    void runOnce();
    // Passes until the clock reaches `time` (all that is due at `time` has
    // fired), waiting in between. False when stop() ended it early.
    bool runUntil(double time);
    bool runFor(double seconds) { return runUntil(clock_.now() + seconds); }
    // Passes until stop(). On a virtual clock it returns once nothing is
    // pending at all, since nothing could ever happen again.
    void run();
    // Ends run()/runUntil() after the current call returns; a stop requested
    // while neither runs ends the next one at once. Any thread.
    void stop();

private:
    struct Key {
        double time;
        std::uint64_t sequence;
        friend bool operator<(const Key& a, const Key& b) {
            return a.time < b.time || (a.time == b.time && a.sequence < b.sequence);
        }
    };
    struct Entry {
        TimerId id;
        Owner owner;
        double interval; // 0 for a single call
        std::function<void()> call;
    };
    struct Firing {
        TimerId id;
        Owner owner;
        bool cancelled;
    };

    TimerId add(Owner owner, double time, double interval, std::function<void()> call);
    void insert(double time, Entry entry);
    void runPostedTasks();
    void fireDue();
    void notifyObservers();
    Waiter& waiter() const;

    Clock& clock_;
    EventSource* source_ = nullptr;
    std::map<Key, Entry> queue_;
    std::unordered_map<TimerId, Key> keys_;
    std::vector<Firing> firing_; // repeating timers whose callback is running
    struct Observer {
        Owner owner;
        std::function<void()> call;
        ObserverOrder order;
        bool removed = false;
    };
    // In the order they run; shared with a pass under way, which runs a copy
    // of the list.
    std::vector<std::shared_ptr<Observer>> observers_;
    std::uint64_t nextSequence_ = 1;
    TimerId nextId_ = 1;

    mutable std::mutex postedMutex_;
    std::deque<std::function<void()>> posted_;
    std::atomic<bool> stopRequested_{false};
};

} // namespace platform
