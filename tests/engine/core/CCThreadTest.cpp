/*
 * Checks that CCTaskQueueThread runs blocks posted from another thread only when its owning thread
 * calls runPending, and that it holds a reference to the object passed with a block until that
 * block has run. A poster that asks to wait blocks until the owner has run its block. On the
 * owner's own thread, a waiting post runs the block at once.
 */
#include "engine/core/CCThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class Payload : public CCObject {
public:
    // Count of Payloads built minus Payloads destroyed, so the tests can see exactly when the last
    // reference is released.
    static inline std::atomic<int> live = 0;
    Payload() { ++live; }
    int value = 42;

protected:
    // Protected, so a Payload can only go away when its references are released, never by direct
    // deletion.
    ~Payload() override { --live; }
};

TEST(ThreadHandOff, PostedWorkRunsOnTheReceiverKeepingItsObjectAlive) {
    CCTaskQueueThread main;
    std::thread::id ranOn;
    int seen = 0;
    std::thread poster([&] {
        EXPECT_FALSE(main.isCurrentThread());
        auto payload = makeRef<Payload>();
        main.performBlock(
            [&](CCObject* o) {
                ranOn = std::this_thread::get_id();
                seen = static_cast<Payload*>(o)->value;
            },
            payload.get(), false);
        main.performBlock([&] { seen += 1; });
        // returns at once; the poster's own reference goes here
    });
    poster.join();
    // The poster has been joined, so its own reference is gone; a count of 1 means the queued
    // carrier still holds the payload.
    EXPECT_EQ(Payload::live, 1) << "the carrier keeps the object until the call has run";
    EXPECT_EQ(seen, 0);
    // Both blocks run in posting order: the first sets seen to 42 and the second adds 1, giving
    // 43.
    EXPECT_EQ(main.runPending(), 2u);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(seen, 43);
    EXPECT_EQ(Payload::live, 0);
    EXPECT_EQ(main.runPending(), 0u);
}

TEST(ThreadHandOff, WaitingPosterReturnsOnlyAfterTheCallRan) {
    CCTaskQueueThread main;
    std::atomic<bool> ran = false, posterDone = false;
    std::thread poster([&] {
        // true makes the poster block inside performBlock until this thread has run the block.
        main.performBlock([&] { ran = true; }, true);
        EXPECT_TRUE(ran);
        posterDone = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Drains the queue and sleeps up to 100 ms whenever nothing is pending; the deadline keeps a
    // lost post from hanging the test.
    while (!posterDone && std::chrono::steady_clock::now() < deadline) {
        if (main.runPending() == 0) main.waitForWork(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(posterDone) << "the poster's call did not arrive within a minute";
    poster.join();
    EXPECT_TRUE(ran);
}

TEST(ThreadHandOff, WaitingOnTheOwnThreadRunsAtOnce) {
    CCTaskQueueThread main;
    bool ran = false;
    // main was built on this thread, so a waiting post runs here and now instead of queueing.
    main.performBlock([&] { ran = true; }, true);
    EXPECT_TRUE(ran);
    main.performBlock([&] { ran = false; }, false);
    EXPECT_TRUE(ran) << "without waiting it is only posted";
    main.runPending();
    EXPECT_FALSE(ran);
}

} // namespace
