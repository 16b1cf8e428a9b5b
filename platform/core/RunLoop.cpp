#include "platform/core/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform {
namespace {

constexpr double kMinimumTimerInterval = 1e-4;
// A call counts as due a nanosecond early, so times summed in different
// orders (a delay added to a start, a deadline made of steps) meet.
constexpr double kDueTolerance = 1e-9;
// Held while another thread posts to the main loop, and while the loop is
// installed or uninstalled: a poster never sees a loop that is going away.
std::mutex gMainRunLoopMutex;
std::atomic<RunLoop*> gMainRunLoop{nullptr};
// The loop given to this thread, and the one running on it.
thread_local RunLoop* tGivenRunLoop = nullptr;
thread_local RunLoop* tRunningRunLoop = nullptr;

// The loop running on this thread for the length of a scope (runs nest).
class RunningOnThisThread {
public:
    explicit RunningOnThisThread(RunLoop* loop) : previous_(std::exchange(tRunningRunLoop, loop)) {}
    ~RunningOnThisThread() { tRunningRunLoop = previous_; }
    RunningOnThisThread(const RunningOnThisThread&) = delete;
    RunningOnThisThread& operator=(const RunningOnThisThread&) = delete;

private:
    RunLoop* previous_;
};

} // namespace

RunLoop::RunLoop(Clock& clock) : clock_(clock) {}

RunLoop::~RunLoop() {
    {
        std::lock_guard lock(gMainRunLoopMutex);
        if (gMainRunLoop == this) gMainRunLoop = nullptr;
    }
    if (tGivenRunLoop == this) tGivenRunLoop = nullptr;
    // Callables may cancel calls as their captures go; let them find an
    // empty loop.
    const auto queue = std::move(queue_);
    queue_.clear();
    keys_.clear();
    const auto observers = std::move(observers_);
    observers_.clear();
}

RunLoop* RunLoop::mainRunLoop() {
    return gMainRunLoop;
}
void RunLoop::setMainRunLoop(RunLoop* loop) {
    std::lock_guard lock(gMainRunLoopMutex);
    if (loop)
        tGivenRunLoop = loop;
    else if (tGivenRunLoop == gMainRunLoop)
        tGivenRunLoop = nullptr;
    gMainRunLoop = loop;
}

RunLoop* RunLoop::currentRunLoop() {
    return tRunningRunLoop ? tRunningRunLoop : tGivenRunLoop;
}

void RunLoop::setCurrentRunLoop(RunLoop* loop) {
    tGivenRunLoop = loop;
}

bool RunLoop::postToMain(std::function<void()>& task) {
    std::lock_guard lock(gMainRunLoopMutex);
    RunLoop* loop = gMainRunLoop;
    if (!loop) return false;
    loop->post(std::move(task));
    return true;
}

void RunLoop::setEventSource(EventSource* source) {
    source_ = source;
}

Waiter& RunLoop::waiter() const {
    if (source_) return *source_;
    return clock_;
}

TimerId RunLoop::performAfterDelay(Owner owner, double delay, std::function<void()> call) {
    if (!(delay > 0)) delay = 0; // also catches NaN
    return add(owner, clock_.now() + delay, 0, std::move(call));
}

TimerId RunLoop::performAt(Owner owner, double time, std::function<void()> call) {
    if (std::isnan(time)) time = clock_.now();
    return add(owner, time, 0, std::move(call));
}

TimerId RunLoop::scheduleTimer(Owner owner, double interval, bool repeats, std::function<void()> call) {
    if (!(interval >= kMinimumTimerInterval)) interval = kMinimumTimerInterval;
    return add(owner, clock_.now() + interval, repeats ? interval : 0, std::move(call));
}

TimerId RunLoop::add(Owner owner, double time, double interval, std::function<void()> call) {
    const TimerId id = nextId_++;
    insert(time, Entry{id, owner, interval, std::move(call)});
    return id;
}

void RunLoop::insert(double time, Entry entry) {
    const Key key{time, nextSequence_++};
    keys_[entry.id] = key;
    queue_.emplace(key, std::move(entry));
}

bool RunLoop::cancel(TimerId id) {
    for (Firing& f : firing_) {
        if (f.id == id && !f.cancelled) {
            f.cancelled = true;
            return true;
        }
    }
    const auto found = keys_.find(id);
    if (found == keys_.end()) return false;
    const auto entry = queue_.find(found->second);
    // Destroyed last: a callable's captures may call back into the loop as
    // they go (an object whose last reference it held cancels its own calls).
    const std::function<void()> dropped = std::move(entry->second.call);
    queue_.erase(entry);
    keys_.erase(found);
    return true;
}

std::size_t RunLoop::cancelPreviousPerformRequests(Owner owner) {
    if (!owner) return 0;
    std::size_t count = 0;
    for (Firing& f : firing_) {
        if (f.owner == owner && !f.cancelled) {
            f.cancelled = true;
            ++count;
        }
    }
    std::vector<std::function<void()>> dropped; // destroyed last, as in cancel()
    for (auto it = queue_.begin(); it != queue_.end();) {
        if (it->second.owner == owner) {
            dropped.push_back(std::move(it->second.call));
            keys_.erase(it->second.id);
            it = queue_.erase(it);
            ++count;
        } else {
            ++it;
        }
    }
    return count;
}

bool RunLoop::isPending(TimerId id) const {
    if (keys_.contains(id)) return true;
    return std::any_of(firing_.begin(), firing_.end(),
                       [id](const Firing& f) { return f.id == id && !f.cancelled; });
}

std::size_t RunLoop::pendingCount(Owner owner) const {
    std::size_t count = 0;
    for (const auto& [key, entry] : queue_)
        count += entry.owner == owner;
    for (const Firing& f : firing_)
        count += f.owner == owner && !f.cancelled;
    return count;
}

double RunLoop::nextFireTime() const {
    return queue_.empty() ? kNever : queue_.begin()->first.time;
}

void RunLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(task));
    }
    waiter().wake();
}

bool RunLoop::hasPostedTasks() const {
    std::lock_guard lock(postedMutex_);
    return !posted_.empty();
}

void RunLoop::runPostedTasks() {
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(postedMutex_);
        tasks.swap(posted_);
    }
    for (auto& task : tasks) {
        if (task) task();
    }
}

void RunLoop::fireDue() {
    // Calls scheduled from here on belong to the next pass.
    const std::uint64_t passEnd = nextSequence_;
    const double now = clock_.now();
    while (!queue_.empty() && !stopRequested_.load(std::memory_order_relaxed)) {
        const auto first = queue_.begin();
        const Key key = first->first;
        if (key.time > now + kDueTolerance || key.sequence >= passEnd) break;
        Entry entry = std::move(first->second);
        queue_.erase(first);
        keys_.erase(entry.id);

        if (entry.interval == 0) {
            // Moved out first: the call may schedule or cancel anything.
            if (entry.call) entry.call();
            continue;
        }
        firing_.push_back({entry.id, entry.owner, false});
        if (entry.call) entry.call();
        const auto self =
            std::find_if(firing_.begin(), firing_.end(), [&](const Firing& f) { return f.id == entry.id; });
        const bool cancelled = self->cancelled;
        firing_.erase(self);
        if (cancelled) continue;
        // Keep the phase; skip firings that were missed while late.
        double next = key.time + entry.interval;
        if (next <= now)
            next = key.time + entry.interval * (std::floor((now - key.time) / entry.interval) + 1);
        insert(next, std::move(entry));
    }
}

void RunLoop::addObserver(Owner owner, std::function<void()> call, ObserverOrder order) {
    // After the last of its order, before the first of a later one.
    const auto place = std::find_if(observers_.begin(), observers_.end(),
                                    [order](const std::shared_ptr<Observer>& o) { return o->order > order; });
    observers_.insert(place, std::make_shared<Observer>(Observer{owner, std::move(call), order}));
}

void RunLoop::removeObservers(Owner owner) {
    std::vector<std::shared_ptr<Observer>> dropped; // destroyed last, as in cancel()
    for (auto it = observers_.begin(); it != observers_.end();) {
        if ((*it)->owner == owner) {
            (*it)->removed = true;
            dropped.push_back(std::move(*it));
            it = observers_.erase(it);
        } else {
            ++it;
        }
    }
}

void RunLoop::notifyObservers() {
    if (observers_.empty()) return;
    const std::vector<std::shared_ptr<Observer>> observers = observers_;
    for (const auto& observer : observers) {
        if (stopRequested_.load(std::memory_order_relaxed)) return;
        if (!observer->removed && observer->call) observer->call();
    }
}

void RunLoop::runOnce() {
    if (source_) source_->pollEvents();
    runPostedTasks();
    fireDue();
    notifyObservers();
}

bool RunLoop::runUntil(double time) {
    const RunningOnThisThread running(this);
    for (;;) {
        runOnce();
        if (stopRequested_.exchange(false)) return false;
        const double now = clock_.now();
        const double next = hasPostedTasks() ? now : nextFireTime();
        if (next <= now + kDueTolerance) continue;
        if (now >= time) return true;
        waiter().waitUntil(std::min(next, time));
    }
}

void RunLoop::run() {
    const RunningOnThisThread running(this);
    for (;;) {
        runOnce();
        if (stopRequested_.exchange(false)) return;
        const double now = clock_.now();
        const double next = hasPostedTasks() ? now : nextFireTime();
        if (next <= now + kDueTolerance) continue;
        waiter().waitUntil(next);
        // A wait with nothing ahead that left the time unmoved and brought
        // nothing means a virtual clock with nothing left to happen.
        if (next == kNever && clock_.now() == now && queue_.empty() && !hasPostedTasks() && !stopRequested_)
            return;
    }
}

void RunLoop::stop() {
    stopRequested_ = true;
    waiter().wake();
}

} // namespace platform
