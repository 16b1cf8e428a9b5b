// The profiler's timers: their listing line, fresh and after measurements,
// replacement by name, release, and the listing of the registry.

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/CCProfiler.h"

namespace {

// Captures what displayTimers writes by using a POSIX memory stream. The text and size are only
// final after fclose, so the string is built after that call, and the stream's buffer is then
// released with free.
std::string listing(const CCProfiler& profiler) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    profiler.displayTimers(out);
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    return result;
}

class Profiler : public ::testing::Test {
protected:
    // The profiler is one shared instance, so each test drops its timers here; otherwise timers
    // from one test would show up in the next test's listing.
    void TearDown() override { profiler->releaseAllTimers(); }
    CCProfiler* profiler = CCProfiler::sharedProfiler();
};

TEST_F(Profiler, TimersListTheirStatistics) {
    CCProfilingTimer* timer = profiler->createAndAddTimerWithName("draw");
    EXPECT_EQ(
        timer->description(),
        "draw ::\tavg: 0.000000ms,\tmin: 10000.000000ms,\tmax: 0.000000ms,\ttotal: 0.00s,\tnr calls: 0");
    timer->record(2.5);
    timer->record(7.5);
    timer->record(1500);
    // Worked numbers: (2.5 + 7.5 + 1500) / 3 = 503.333333 ms on average, and the 1510 ms total is
    // printed in seconds as 1.51s.
    EXPECT_EQ(timer->description(), "draw ::\tavg: 503.333333ms,\tmin: 2.500000ms,\tmax: 1500.000000ms,\t"
                                    "total: 1.51s,\tnr calls: 3");
    timer->reset();
    EXPECT_EQ(timer->numberOfCalls(), 0u);
    EXPECT_EQ(timer->minTime(), 10000);
    EXPECT_EQ(timer->totalTime(), 0);
}

TEST_F(Profiler, RegistryReplacesReleasesAndLists) {
    EXPECT_EQ(CCProfiler::sharedProfiler(), profiler);
    profiler->createAndAddTimerWithName("update")->record(4);
    CCProfilingTimer* fresh = profiler->createAndAddTimerWithName("update");
    EXPECT_EQ(fresh->numberOfCalls(), 0u) << "the same name replaces the old timer";
    profiler->createAndAddTimerWithName("atlas");
    profiler->createAndAddTimerWithName("visit");
    EXPECT_EQ(profiler->activeTimers().size(), 3u);

    profiler->releaseTimer("visit");
    profiler->releaseTimer("missing");
    const std::string zeros =
        "avg: 0.000000ms,\tmin: 10000.000000ms,\tmax: 0.000000ms,\ttotal: 0.00s,\tnr calls: 0\n";
    // Though update was created first, atlas is listed before it; visit is gone, and releasing the
    // unknown name missing changed nothing.
    EXPECT_EQ(listing(*profiler), "atlas ::\t" + zeros + "update ::\t" + zeros);

    profiler->releaseAllTimers();
    EXPECT_EQ(listing(*profiler), "");
}

} // namespace
