/*
 * Checks NotificationCenter delivery and removal. Observers register under an owner address with a
 * name, an optional sender and a callback. post reaches those whose name matches and whose sender
 * is null or equal. Removal is by owner, narrowed to one name when given, and may happen during a
 * delivery or at process exit.
 */
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/NotificationCenter.h"

using platform::Notification;
using platform::NotificationCenter;

namespace {

// Only the addresses are used, as distinct owner and sender identities.
int observerA, observerB, sender, otherSender;

TEST(NotificationCenter, DeliversByNameAndSenderAndRemovesByOwner) {
    NotificationCenter center;
    std::vector<std::string> log;
    center.addObserver(&observerA, "loaded", nullptr, [&](const Notification& n) {
        log.push_back("a " + n.name + " " + std::to_string(std::any_cast<int>(n.userInfo)));
    });
    center.addObserver(&observerB, "loaded", &sender, [&](const Notification&) { log.push_back("b"); });
    center.addObserver(&observerA, "other", nullptr, [&](const Notification&) { log.push_back("a other"); });

    // Trace: from otherSender only A hears (1); from sender A then B hear (2, b). After A's
    // "loaded" removal, 3 reaches only B while A's "other" still hears, and after both removals
    // nothing is logged.
    center.post("loaded", &otherSender, 1);
    center.post("loaded", &sender, 2);
    center.post("unheard");
    center.removeObserver(&observerA, "loaded");
    center.post("loaded", &sender, 3);
    center.post("other");
    center.removeObserver(&observerA);
    center.removeObserver(&observerB);
    center.post("other");
    center.post("loaded", &sender, 4);
    EXPECT_EQ(log, (std::vector<std::string>{"a loaded 1", "a loaded 2", "b", "b", "a other"}));
}

// First post: A runs, removes B before B's turn so B is skipped, adds an observer that first hears
// the second post, and removes itself. The second post therefore logs only "new".
TEST(NotificationCenter, ObserversRemovedOrAddedDuringADeliveryTakeEffectAtOnceAndNextTime) {
    NotificationCenter center;
    std::vector<std::string> log;
    center.addObserver(&observerA, "tick", nullptr, [&](const Notification&) {
        log.push_back("a");
        center.removeObserver(&observerB);
        center.addObserver(&sender, "tick", nullptr, [&](const Notification&) { log.push_back("new"); });
        center.removeObserver(&observerA);
    });
    center.addObserver(&observerB, "tick", nullptr, [&](const Notification&) { log.push_back("b"); });
    center.post("tick");
    center.post("tick");
    EXPECT_EQ(log, (std::vector<std::string>{"a", "new"}));
}

// A shared service made before the centre's first use, as the game's are,
// removes itself from its destructor at exit(), which runs the statics'
// destructors newest first: a library's exit() in the middle of a run does.
struct ServiceOfStaticLife {
    ~ServiceOfStaticLife() { NotificationCenter::defaultCenter().removeObserver(this); }
};

TEST(NotificationCenterDeathTest, AnObserverOfStaticLifeRemovesItselfAtExit) {
    // A process of its own, in which the observer comes first.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Passes only if the child exits with code 3, so a crash in the service's destructor at exit
    // fails it; any output is allowed.
    EXPECT_EXIT(
        {
            static ServiceOfStaticLife service;
            for (int i = 0; i < 8; ++i)
                NotificationCenter::defaultCenter().addObserver(&service, "changed", nullptr,
                                                                [](const Notification&) {});
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
}

} // namespace
