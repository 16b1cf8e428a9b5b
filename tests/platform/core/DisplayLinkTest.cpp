#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/DisplayLink.h"

using platform::DisplayLink;
using platform::RunLoop;
using platform::VirtualClock;

namespace {

// Refresh indices of the timestamps a link reported.
std::vector<long long> refreshes(const std::vector<double>& stamps) {
    std::vector<long long> out;
    for (double t : stamps)
        out.push_back(std::llround(t * 60));
    return out;
}

struct DisplayLinkTest : ::testing::Test {
    VirtualClock clock;
    RunLoop loop{clock};
    std::vector<double> stamps;

    std::shared_ptr<DisplayLink> start(long interval) {
        auto link = DisplayLink::create([this](DisplayLink& l) { stamps.push_back(l.timestamp()); });
        link->setFrameInterval(interval);
        link->addToRunLoop(loop);
        return link;
    }
};

TEST_F(DisplayLinkTest, FiresOnTheRefreshGridEveryFrameIntervalRefreshes) {
    struct Case {
        long interval;
        double until;
        std::vector<long long> expected;
    };
    const Case cases[] = {
        {1, 5 / 60.0, {1, 2, 3, 4, 5}},
        {2, 9 / 60.0, {1, 3, 5, 7, 9}}, // 30 frames per second
        {15, 1.0, {1, 16, 31, 46}},     // the paused director's 4 frames per second
        {0, 3 / 60.0, {1, 2, 3}},       // below one refresh counts as one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        stamps.clear();
        auto link = start(c.interval);
        loop.runUntil(clock.now() + c.until);
        link->invalidate();
        std::vector<long long> got = refreshes(stamps);
        const long long base = got.empty() ? 0 : got.front() - 1;
        for (long long& r : got)
            r -= base;
        EXPECT_EQ(got, c.expected);
        for (double t : stamps)
            EXPECT_EQ(t, DisplayLink::refreshTime(std::llround(t * 60))) << "off the grid";
    }
}

TEST_F(DisplayLinkTest, FirstFiringIsTheNextRefreshAfterStartAndRestartsStayOnTheGrid) {
    clock.advanceTo(0.01); // between refreshes 0 and 1
    auto link = start(2);
    loop.runUntil(4 / 60.0);
    EXPECT_EQ(refreshes(stamps), (std::vector<long long>{1, 3}));

    // Stop and start again, as the director does around the background.
    link->invalidate();
    clock.advanceTo(10.5 / 60);
    stamps.clear();
    link = start(2);
    loop.runUntil(14 / 60.0);
    EXPECT_EQ(refreshes(stamps), (std::vector<long long>{11, 13}));

    // Started exactly on a refresh: that refresh has already been shown.
    link->invalidate();
    stamps.clear();
    link = start(1);
    loop.runUntil(16 / 60.0);
    EXPECT_EQ(refreshes(stamps), (std::vector<long long>{15, 16}));
}

TEST_F(DisplayLinkTest, FrameIntervalChangedInsideTheCallbackAppliesFromTheNextFiring) {
    std::shared_ptr<DisplayLink> link = DisplayLink::create([&](DisplayLink& l) {
        stamps.push_back(l.timestamp());
        if (stamps.size() == 2) l.setFrameInterval(15); // pause
        if (stamps.size() == 4) l.setFrameInterval(2);  // resume
    });
    link->setFrameInterval(2);
    link->addToRunLoop(loop);
    loop.runUntil(40 / 60.0);
    EXPECT_EQ(refreshes(stamps), (std::vector<long long>{1, 3, 18, 33, 35, 37, 39}));
}

TEST_F(DisplayLinkTest, InvalidatingOrDroppingTheLinkInsideItsCallbackStopsItSafely) {
    std::shared_ptr<DisplayLink> link;
    int calls = 0;
    link = DisplayLink::create([&](DisplayLink& l) {
        ++calls;
        l.invalidate();
        link.reset(); // the last owner goes while the callback runs
    });
    link->addToRunLoop(loop);
    loop.runUntil(1.0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(loop.nextFireTime(), platform::kNever);

    // Dropped without invalidate: the loop forgets it.
    start(1).reset();
    loop.runUntil(2.0);
    EXPECT_TRUE(stamps.empty());
    EXPECT_EQ(loop.nextFireTime(), platform::kNever);
}

TEST_F(DisplayLinkTest, ALateLinkFiresOnceAtTheLatestRefreshAndKeepsGoing) {
    auto link = start(2);
    loop.runUntil(1 / 60.0);
    clock.advanceTo(10.5 / 60); // the loop was busy for nine refreshes
    loop.runUntil(14 / 60.0);
    EXPECT_EQ(refreshes(stamps), (std::vector<long long>{1, 10, 12, 14}));
}

// Paused, the link stays on its grid: resumed, it fires at the next refresh
// of its phase and says how many firings the pause left out. A pause from
// the callback stops the next firing; a resume inside the same callback (or
// before the next firing was due) leaves nothing out.
TEST_F(DisplayLinkTest, APausedLinkKeepsItsPhaseAndCountsTheFiringsItLeftOut) {
    std::vector<long long> leftOut;
    bool pauseInCallback = false;
    auto link = DisplayLink::create([&](DisplayLink& l) {
        stamps.push_back(l.timestamp());
        leftOut.push_back(l.firingsLeftOut());
        if (pauseInCallback) l.pause();
    });
    link->setFrameInterval(2);
    link->addToRunLoop(loop); // fires at 1, 3, 5, ...
    loop.runUntil(3 / 60.0);

    pauseInCallback = true;
    loop.runUntil(5 / 60.0); // fires at 5 and pauses
    pauseInCallback = false;
    loop.runUntil(20 / 60.0);
    EXPECT_TRUE(link->isPaused());
    EXPECT_EQ(loop.nextFireTime(), platform::kNever) << "a paused link keeps the loop waiting";
    clock.advanceTo(20.5 / 60);
    link->resume();
    loop.runUntil(23 / 60.0);
    EXPECT_EQ(refreshes(stamps), (std::vector<long long>{1, 3, 5, 21, 23}));
    EXPECT_EQ(leftOut, (std::vector<long long>{0, 0, 0, 7, 0})) << "7, 9, ..., 19 were left out";

    // Paused and resumed before the next firing was due: nothing left out.
    link->pause();
    link->resume();
    loop.runUntil(25 / 60.0);
    EXPECT_EQ(refreshes(stamps).back(), 25);
    EXPECT_EQ(leftOut.back(), 0);
    // A pause and a resume in one callback leave the link running.
    auto again = DisplayLink::create([&](DisplayLink& l) {
        stamps.push_back(l.timestamp());
        l.pause();
        l.resume();
    });
    link->invalidate();
    stamps.clear();
    again->addToRunLoop(loop);
    loop.runUntil(28 / 60.0);
    EXPECT_EQ(refreshes(stamps), (std::vector<long long>{26, 27, 28}));
}

// Asked to fire soon (a window that lost what it showed), a link fires at
// the next refresh whatever its phase and goes on every frameInterval()
// refreshes from there; one due at the next refresh already stays as it is;
// a paused one is resumed there and counts the firings it left out, the last
// of them on its old phase; from its own callback, the next firing is the
// next refresh.
TEST_F(DisplayLinkTest, FiringSoonBringsTheNextFiringToTheNextRefreshAndTheTicksGoOnFromThere) {
    std::vector<long long> leftOut, lastLeftOut;
    bool soonFromCallback = false;
    auto link = DisplayLink::create([&](DisplayLink& l) {
        stamps.push_back(l.timestamp());
        leftOut.push_back(l.firingsLeftOut());
        lastLeftOut.push_back(l.firingsLeftOut() ? std::llround(l.lastLeftOutTime() * 60) : -1);
        if (std::exchange(soonFromCallback, false)) l.fireSoon();
    });
    link->setFrameInterval(15); // the paused director's 4 a second: 1, 16, 31, ...
    link->addToRunLoop(loop);
    loop.runUntil(16 / 60.0);
    clock.advanceTo(20.5 / 60);
    link->fireSoon();
    link->fireSoon(); // twice is once
    loop.runUntil(40 / 60.0);
    EXPECT_EQ(refreshes(stamps), (std::vector<long long>{1, 16, 21, 36}));

    clock.advanceTo(50.5 / 60); // 51 is due next anyway
    link->fireSoon();
    loop.runUntil(52 / 60.0);
    EXPECT_EQ(refreshes(stamps).back(), 51);
    EXPECT_EQ(loop.nextFireTime(), DisplayLink::refreshTime(66));

    link->pause();
    clock.advanceTo(90.5 / 60);
    link->fireSoon();
    EXPECT_FALSE(link->isPaused());
    soonFromCallback = true;
    loop.runUntil(110 / 60.0);
    EXPECT_EQ(refreshes(stamps), (std::vector<long long>{1, 16, 21, 36, 51, 91, 92, 107}));
    EXPECT_EQ(leftOut, (std::vector<long long>{0, 0, 0, 0, 0, 2, 0, 0})) << "66 and 81 were left out";
    EXPECT_EQ(lastLeftOut[5], 81);
}

TEST(DisplayLinkInterval, RefreshesForAnAnimationInterval) {
    struct Case {
        double seconds;
        long refreshes;
    };
    const Case cases[] = {
        {1 / 60.0, 1},
        {0.03333333333333333, 2},
        {1 / 30.0, 2},
        {0.25, 15},
        {0.5, 30},
        {1 / 120.0, 1}, // would be 0 refreshes per frame: a link that never fires
        {0, 1},
        {-1, 1},
        {std::nan(""), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayLink::refreshesForInterval(c.seconds), c.refreshes) << c.seconds;
}

} // namespace
