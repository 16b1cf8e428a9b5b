#pragma once
// A registry of named timing accumulators for measuring engine code during
// development, listed one line per timer. Nothing in the engine records into
// it by itself; code under measurement calls `record` (milliseconds) on a
// timer it made.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/CCObject.h"

class CCProfilingTimer : public CCObject {
public:
    static constexpr double kInitialMinTime = 10000; // milliseconds

    bool initWithName(std::string_view name);
    // Statistics back to their initial values; the start time is now.
    void reset();
    // Adds one call that took `milliseconds`.
    void record(double milliseconds);
    // "<name> ::\tavg: …ms,\tmin: …ms,\tmax: …ms,\ttotal: …s,\tnr calls: …"
    std::string description() const override;

    const std::string& name() const noexcept { return name_; }
    // Time of day at creation or the last reset.
    std::int64_t startSeconds() const noexcept { return startSeconds_; }
    std::int32_t startMicroseconds() const noexcept { return startMicroseconds_; }
    double averageTime() const noexcept { return averageTime_; }
    double minTime() const noexcept { return minTime_; }
    double maxTime() const noexcept { return maxTime_; }
    double totalTime() const noexcept { return totalTime_; }
    std::uint64_t numberOfCalls() const noexcept { return numberOfCalls_; }

private:
    std::string name_;
    std::int64_t startSeconds_ = 0;
    std::int32_t startMicroseconds_ = 0;
    double averageTime_ = 0, minTime_ = kInitialMinTime, maxTime_ = 0;
    double totalTime_ = 0;
    std::uint64_t numberOfCalls_ = 0;
};

class CCProfiler : public CCObject {
public:
    // Made on first use and never destroyed. Main thread only.
    static CCProfiler* sharedProfiler();

    // Replaces a timer of the same name. The registry owns the timer.
    CCProfilingTimer* createAndAddTimerWithName(std::string_view name);
    void releaseTimer(std::string_view name);
    void releaseAllTimers();
    // One description line per timer, in name order, on standard output.
    void displayTimers() const { displayTimers(stdout); }
    void displayTimers(std::FILE* out) const;

    const std::map<std::string, RefPtr<CCProfilingTimer>, std::less<>>& activeTimers() const noexcept {
        return activeTimers_;
    }

private:
    std::map<std::string, RefPtr<CCProfilingTimer>, std::less<>> activeTimers_;
};
