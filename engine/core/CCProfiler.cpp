/*
 * Implements named timing accumulators and the shared registry that owns them. A timer is built
 * through makeInit, which calls initWithName, which resets it. Each record then updates the
 * running count, total, min, max and average. The registry keeps the timers in an ordered map
 * keyed by name, which is used for replacing, releasing and listing them.
 */
#include "engine/core/CCProfiler.h"

#include <sys/time.h>

#include <algorithm>

#include "engine/core/ccFormat.h"
#include "engine/core/ccShared.h"

bool CCProfilingTimer::initWithName(std::string_view name) {
    name_ = name;
    reset();
    return true;
}

void CCProfilingTimer::reset() {
    timeval now{};
    gettimeofday(&now, nullptr);
    startSeconds_ = now.tv_sec;
    startMicroseconds_ = static_cast<std::int32_t>(now.tv_usec);
    averageTime_ = 0;
    // The minimum starts at kInitialMinTime, not 0, so the first recorded duration below it takes
    // its place. If every duration exceeds it, kInitialMinTime is still reported.
    minTime_ = kInitialMinTime;
    maxTime_ = 0;
    totalTime_ = 0;
    numberOfCalls_ = 0;
}

void CCProfilingTimer::record(double milliseconds) {
    ++numberOfCalls_;
    totalTime_ += milliseconds;
    minTime_ = std::min(minTime_, milliseconds);
    maxTime_ = std::max(maxTime_, milliseconds);
    averageTime_ = totalTime_ / static_cast<double>(numberOfCalls_);
}

std::string CCProfilingTimer::description() const {
    return ccFormat("%s ::\tavg: %fms,\tmin: %fms,\tmax: %fms,\ttotal: %.2fs,\tnr calls: %ld", name_.c_str(),
                    averageTime_, minTime_, maxTime_, totalTime_ / 1000.0, static_cast<long>(numberOfCalls_));
}

CCProfiler* CCProfiler::sharedProfiler() {
    return engine::sharedInstance<CCProfiler>([] { return makeRef<CCProfiler>(); });
}

CCProfilingTimer* CCProfiler::createAndAddTimerWithName(std::string_view name) {
    auto timer = makeInit<CCProfilingTimer>(&CCProfilingTimer::initWithName, name);
    CCProfilingTimer* kept = timer.get();
    // insert_or_assign drops any same-named timer's RefPtr. The raw pointer returned stays valid
    // only while the map still holds this timer.
    activeTimers_.insert_or_assign(std::string(name), std::move(timer));
    return kept;
}

void CCProfiler::releaseTimer(std::string_view name) {
    if (auto it = activeTimers_.find(name); it != activeTimers_.end()) activeTimers_.erase(it);
}

void CCProfiler::releaseAllTimers() {
    activeTimers_.clear();
}

void CCProfiler::displayTimers(std::FILE* out) const {
    for (const auto& [name, timer] : activeTimers_)
        std::fprintf(out, "%s\n", timer->description().c_str());
}
