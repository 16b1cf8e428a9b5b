// A director driven from a thread of its own: the thread starts the engine,
// runs a scene and hands itself to threadMainLoop, whose display link fires
// on that thread's run loop until the loop is stopped, by the director
// itself or from another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "engine/director/CCDirector.h"
#include "engine/nodes/CCScene.h"
#include "platform/core/RunLoop.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

// Counts its updates and calls `onTick` with the count.
class Counter : public CCNode {
public:
    CC_CONSTRUCTOR(Counter, node)
    void update(double /*dt*/) override {
        ++ticks;
        if (std::this_thread::get_id() != expectedThread) ++elsewhere;
        if (onTick) onTick(ticks);
    }
    int ticks = 0;
    int elsewhere = 0;
    std::thread::id expectedThread;
    std::function<void(int)> onTick;
};

struct Outcome {
    int ticks = 0;
    int ticksElsewhere = 0;
    std::uint64_t drawn = 0;
    bool returned = false;
    bool animating = true;
    bool ranOnItsThread = false;
};

// The engine, started, driven and ended on a thread of its own. `onTick`
// runs on that thread with the tick count; `started` is told the thread's
// run loop once the engine is up, and the engine ends once `ended` (when
// given) is ready: whoever stops the loop is done with it.
Outcome runOnOwnThread(const std::function<void(CCDirector&, int)>& onTick,
                       std::promise<platform::RunLoop*>* started = nullptr,
                       std::future<void>* ended = nullptr) {
    Outcome out;
    std::thread thread([&] {
        startest::HeadlessDirector engine;
        CCDirectorDisplayLink* director = engine.director;
        const auto scene = CCScene::node();
        const auto counter = Counter::node();
        counter->expectedThread = std::this_thread::get_id();
        counter->onTick = [&](int ticks) { onTick(*director, ticks); };
        scene->addChild(counter.get());
        counter->scheduleUpdate();
        director->runWithScene(scene.get());
        out.ranOnItsThread = director->runningThread() == std::this_thread::get_id() &&
                             platform::RunLoop::currentRunLoop() == &engine.loop;
        if (started) started->set_value(&engine.loop);
        director->threadMainLoop();
        out.returned = true;
        out.ticks = counter->ticks;
        out.ticksElsewhere = counter->elsewhere;
        out.drawn = director->drawnFrames();
        out.animating = director->isAnimating();
        if (ended) ended->wait();
        // The engine ends here, on its thread.
    });
    thread.join();
    return out;
}

TEST(ThreadMainLoop, ADirectorStoppingItsDisplayLinkEndsItsThreadsLoop) {
    const Outcome out = runOnOwnThread([](CCDirector& director, int ticks) {
        if (ticks == 6) director.stopAnimation();
    });
    EXPECT_TRUE(out.ranOnItsThread);
    EXPECT_TRUE(out.returned);
    EXPECT_EQ(out.ticks, 6) << "the loop ends with the display link: nothing else is left to run";
    EXPECT_EQ(out.ticksElsewhere, 0);
    EXPECT_GE(out.drawn, 7u) << "the first frame, then one a tick";
    EXPECT_FALSE(out.animating);
}

TEST(ThreadMainLoop, AnotherThreadStopsTheLoopAndTheEngineEndsOnItsOwnThread) {
    std::promise<platform::RunLoop*> started;
    std::future<platform::RunLoop*> loop = started.get_future();
    std::promise<void> ticked;
    std::future<void> fiveTicks = ticked.get_future();
    std::promise<void> stopped;
    std::future<void> stopCallReturned = stopped.get_future();
    std::atomic<int> counted{0};
    std::thread stopper([&] {
        platform::RunLoop* running = loop.get();
        fiveTicks.wait();
        running->stop();
        stopped.set_value();
    });
    const Outcome out = runOnOwnThread(
        [&](CCDirector&, int ticks) {
            counted = ticks;
            if (ticks == 5) ticked.set_value();
        },
        &started, &stopCallReturned);
    stopper.join();
    EXPECT_TRUE(out.returned);
    EXPECT_GE(out.ticks, 5);
    EXPECT_EQ(out.ticks, counted.load());
    EXPECT_EQ(out.ticksElsewhere, 0);
    EXPECT_TRUE(out.animating) << "stopping the loop leaves the display link as it was";
}

} // namespace
