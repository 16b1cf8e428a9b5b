/*
 * Checks that LifeCycleTracker turns focus and visibility changes into ordered life-cycle events,
 * reported once per real change through the callback it was built with, and that terminate ends
 * the stream.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/LifeCycle.h"

using platform::LifeCycleEvent;
using platform::LifeCycleTracker;

namespace {

struct LifeCycleTest : ::testing::Test {
    std::vector<std::string> log;
    LifeCycleTracker tracker{[this](LifeCycleEvent e) { log.push_back(platform::lifeCycleEventName(e)); }};
};

TEST_F(LifeCycleTest, FocusAndVisibilityBecomeOrderedEventsWithoutRepeats) {
    // The tracker starts focused and visible, so this emits nothing.
    tracker.setFocused(true); // already active
    tracker.setFocused(false);
    tracker.setFocused(false);
    tracker.setFocused(true);
    EXPECT_EQ(log, (std::vector<std::string>{"WillResignActive", "DidBecomeActive"}));

    log.clear();
    // Hiding while focused resigns before entering the background; the repeats that follow add
    // nothing.
    tracker.setVisible(false); // minimised while focused: resign first
    tracker.setFocused(false);
    tracker.setVisible(false);
    // Focus while hidden stays silent until visibility returns, which then emits foreground and
    // active in that order.
    tracker.setFocused(true); // focus while hidden: not active yet
    tracker.setVisible(true);
    EXPECT_EQ(log, (std::vector<std::string>{"WillResignActive", "DidEnterBackground", "WillEnterForeground",
                                             "DidBecomeActive"}));

    log.clear();
    tracker.setFocused(false);
    tracker.setVisible(false);
    tracker.setVisible(true); // shown again without the focus: in front but inactive
    // Being active needs both focus and visibility.
    EXPECT_FALSE(tracker.isActive());
    tracker.setFocused(true);
    EXPECT_EQ(log, (std::vector<std::string>{"WillResignActive", "DidEnterBackground", "WillEnterForeground",
                                             "DidBecomeActive"}));
}

TEST_F(LifeCycleTest, TerminateResignsFirstHappensOnceAndEndsEverything) {
    tracker.notify(LifeCycleEvent::DidReceiveMemoryWarning);
    tracker.terminate();
    tracker.terminate();
    // After termination, state changes and notifications produce no events.
    tracker.setVisible(false);
    tracker.notify(LifeCycleEvent::SignificantTimeChange);
    EXPECT_EQ(log,
              (std::vector<std::string>{"DidReceiveMemoryWarning", "WillResignActive", "WillTerminate"}));
    EXPECT_TRUE(tracker.isTerminated());
}

} // namespace
