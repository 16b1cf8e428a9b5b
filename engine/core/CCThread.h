#pragma once
// Handing work to another thread without locks in the caller: the work is
// posted to the receiving thread's run loop and runs there, optionally with
// the poster waiting for it. The run loop itself belongs to the platform,
// which implements `perform`; `CCTaskQueueThread` is the plain default, a
// queue that the owning thread drains when it chooses (tests drive it so).
//
//     atlas.thread->performBlock([&] { createVertexArray(); }, /*waitUntilDone=*/true);

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/core/CCObject.h"

// Carries a one-argument callback and its (retained) argument across threads.
class CCObjectWith2Params : public CCObject {
public:
    using Block = std::function<void(CCObject*)>;

    const Block& block() const noexcept { return block_; }
    void setBlock(Block block) { block_ = std::move(block); }
    CCObject* param() const noexcept { return param_.get(); }
    void setParam(CCObject* param) { param_ = retainRef(param); }

private:
    Block block_;
    RefPtr<CCObject> param_;
};

class CCThread {
public:
    virtual ~CCThread() = default;

    virtual bool isCurrentThread() const = 0;

    void performBlock(std::function<void()> block) { performBlock(std::move(block), false); }
    void performBlock(std::function<void()> block, bool waitUntilDone);
    // The object stays alive until the callback has run.
    void performBlock(CCObjectWith2Params::Block block, CCObject* object, bool waitUntilDone);

    static void executeBlock(const std::function<void()>& block);
    static void executeBlock2(CCObjectWith2Params* carrier);

protected:
    // Runs `call` on this thread's run loop, keeping what it holds alive until
    // it has run; with `waitUntilDone` returns only after that. Called from
    // this very thread with a wait, it runs `call` at once.
    virtual void perform(std::function<void()> call, bool waitUntilDone) = 0;
};

// Posted work waits in a queue until the owning thread (the one that made the
// object) calls `runPending`.
class CCTaskQueueThread : public CCThread {
public:
    CCTaskQueueThread();

    bool isCurrentThread() const override;
    // Runs the work posted so far, in posting order; returns how much ran.
    std::size_t runPending();
    // Waits until work is waiting to run or `timeout` has passed; whether
    // work is waiting. Lets the owner sleep between posts.
    bool waitForWork(std::chrono::milliseconds timeout);

protected:
    void perform(std::function<void()> call, bool waitUntilDone) override;

private:
    const std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::condition_variable workPosted_;
    std::deque<std::function<void()>> queue_;
    std::size_t posted_ = 0;
    std::size_t finished_ = 0;
};
