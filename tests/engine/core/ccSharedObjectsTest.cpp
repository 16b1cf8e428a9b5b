#include "engine/core/ccSharedObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/ccShared.h"

namespace {

// A table whose steps write "<step> <name>" into a log.
struct LoggingTable {
    engine::SharedObjectTable table;
    std::vector<std::string> log;

    void add(const std::string& name, int rank) {
        const auto step = [this, name](const char* what) {
            return [this, name, what] { log.push_back(std::string(what) + " " + name); };
        };
        table.add({.name = name,
                   .rank = rank,
                   .make = step("make"),
                   .purgeOnMemoryWarning = step("memory"),
                   .purgeOnEnd = step("end"),
                   .tearDown = step("down")});
    }
    std::vector<std::string> take() { return std::exchange(log, {}); }
};

using Log = std::vector<std::string>;

// Made in dependency order, purged and torn down users first; equal ranks
// keep the order they were added in (reversed on the way down), whatever the
// order of registration.
TEST(SharedObjectTable, WalksUpToMakeAndDownToPurge) {
    LoggingTable t;
    t.add("services", 2000);
    t.add("cache", 100);
    t.add("director", 1000);
    t.add("other cache", 100);

    t.table.make();
    EXPECT_EQ(t.take(), (Log{"make cache", "make other cache", "make director", "make services"}));
    t.table.purgeOnEnd();
    EXPECT_EQ(t.take(), (Log{"end services", "end director", "end other cache", "end cache"}));
    t.table.purgeOnMemoryWarning();
    EXPECT_EQ(t.take(), (Log{"memory services", "memory director", "memory other cache", "memory cache"}));
    t.table.tearDown();
    EXPECT_EQ(t.take(), (Log{"down services", "down director", "down other cache", "down cache"}));
    EXPECT_EQ(t.table.names(), (Log{"cache", "other cache", "director", "services"}));
}

TEST(SharedObjectTable, WalksOnlyTheRanksAsked) {
    LoggingTable t;
    t.add("cache", 100);
    t.add("director", 1000);
    t.add("settings", 1100);
    t.add("services", 2000);

    t.table.make({.high = 1000});
    EXPECT_EQ(t.take(), (Log{"make cache", "make director"}));
    t.table.make({.low = 1001});
    EXPECT_EQ(t.take(), (Log{"make settings", "make services"}));
    t.table.tearDown({.low = 2000});
    EXPECT_EQ(t.take(), (Log{"down services"}));
    t.table.tearDown({.low = 1000, .high = 1100});
    EXPECT_EQ(t.take(), (Log{"down settings", "down director"}));
}

// Registering again (a second start of the shell) replaces the entry and
// keeps its place: nothing is walked twice.
TEST(SharedObjectTable, AddingANameAgainReplacesItsEntry) {
    LoggingTable t;
    t.add("a", 100);
    t.add("b", 100);
    int newSteps = 0;
    t.table.add({.name = "a", .rank = 100, .tearDown = [&] { ++newSteps; }});

    t.table.tearDown();
    EXPECT_EQ(t.take(), (Log{"down b"}));
    EXPECT_EQ(newSteps, 1);
    EXPECT_TRUE(t.table.contains("a"));
    EXPECT_FALSE(t.table.contains("c"));
}

// A release is the end of a run unless the entry says otherwise: the GL
// facts, say, stay across runs and go only with a release.
TEST(SharedObjectTable, ReleaseFallsBackToTheEndOfRunStep) {
    Log log;
    engine::SharedObjectTable table;
    table.add({.name = "facts", .rank = 100, .release = [&] { log.push_back("release facts"); }});
    table.add({.name = "cache", .rank = 200, .tearDown = [&] { log.push_back("down cache"); }});
    table.add({.name = "lookup",
               .rank = 300,
               .tearDown = [&] { log.push_back("reset lookup"); },
               .release = [&] { log.push_back("release lookup"); }});

    table.tearDown();
    EXPECT_EQ(log, (Log{"reset lookup", "down cache"}));
    log.clear();
    table.release();
    EXPECT_EQ(log, (Log{"release lookup", "down cache", "release facts"}));
}

// A step may register entries (a purge that starts a service's successor):
// the walk goes on over the entries it started with.
TEST(SharedObjectTable, AStepMayAddEntries) {
    engine::SharedObjectTable table;
    Log log;
    table.add({.name = "first", .rank = 200, .tearDown = [&] {
                   log.push_back("first");
                   table.add({.name = "late", .rank = 100, .tearDown = [&] { log.push_back("late"); }});
               }});
    table.tearDown();
    EXPECT_EQ(log, (Log{"first"}));
    table.tearDown();
    EXPECT_EQ(log, (Log{"first", "first", "late"}));
}

// ---------------------------------------------------------------------------
// The lazy slot

struct Counted : CCObject {
    static std::atomic<int> made;
};
std::atomic<int> Counted::made{0};

Counted* sharedCounted() {
    return engine::sharedInstance<Counted>([] {
        ++Counted::made;
        return makeRef<Counted>();
    });
}

// Threads that race to the first use all get the one instance, made once
// (the sound engine's loader thread reaches the file lookup this way).
TEST(SharedSlot, FirstCreationFromManyThreadsMakesOneInstance) {
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<Counted*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = sharedCounted();
        });
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(Counted::made.load(), 1);
    for (Counted* instance : seen)
        EXPECT_EQ(instance, seen[0]);
    EXPECT_EQ(engine::currentShared<Counted>(), seen[0]);

    // A purge empties the slot; the next use makes a new instance.
    engine::purgeShared<Counted>();
    EXPECT_EQ(engine::currentShared<Counted>(), nullptr);
    EXPECT_NE(sharedCounted(), nullptr);
    EXPECT_EQ(Counted::made.load(), 2);
    engine::purgeShared<Counted>();
}

} // namespace
