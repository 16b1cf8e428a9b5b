/*
 * Turns blocks into calls for a thread's `perform` and implements the queue-backed thread. Both
 * `performBlock` forms wrap the work in a lambda that runs through the static `executeBlock`
 * helpers. The two-argument form packs the callback and its object into a carrier that the lambda
 * holds by reference count, so the object lives until the call is destroyed.
 * `CCTaskQueueThread::perform` appends to a mutex-guarded queue and numbers each post.
 * `runPending` drains that queue and counts finished calls, and waiting posters block on that
 * count.
 */
#include "engine/core/CCThread.h"

void CCThread::performBlock(std::function<void()> block, bool waitUntilDone) {
    perform([block = std::move(block)] { executeBlock(block); }, waitUntilDone);
}

void CCThread::performBlock(CCObjectWith2Params::Block block, CCObject* object, bool waitUntilDone) {
    auto carrier = makeRef<CCObjectWith2Params>();
    carrier->setBlock(std::move(block));
    carrier->setParam(object);
    perform([carrier] { executeBlock2(carrier.get()); }, waitUntilDone);
}

void CCThread::executeBlock(const std::function<void()>& block) {
    if (block) block();
}

void CCThread::executeBlock2(CCObjectWith2Params* carrier) {
    if (carrier->block()) carrier->block()(carrier->param());
}

CCTaskQueueThread::CCTaskQueueThread() : owner_(std::this_thread::get_id()) {}

bool CCTaskQueueThread::isCurrentThread() const {
    return std::this_thread::get_id() == owner_;
}

void CCTaskQueueThread::perform(std::function<void()> call, bool waitUntilDone) {
    // Only the owning thread drains the queue, so a waiting post from that thread would never
    // finish; it runs inline instead.
    if (waitUntilDone && isCurrentThread()) {
        call();
        return;
    }
    std::unique_lock lock(mutex_);
    queue_.push_back(std::move(call));
    // Calls finish in posting order, so post n is done once `finished_` reaches n: the third post
    // waits for `finished_ >= 3`.
    const std::size_t ticket = ++posted_;
    workPosted_.notify_all();
    if (waitUntilDone) done_.wait(lock, [&] { return finished_ >= ticket; });
}

bool CCTaskQueueThread::waitForWork(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return workPosted_.wait_for(lock, timeout, [&] { return !queue_.empty(); });
}

std::size_t CCTaskQueueThread::runPending() {
    std::size_t ran = 0;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) break;
            call = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs outside the lock, so the call may post more work without blocking on `mutex_`.
        call();
        // Destroy what the call held before reporting it finished.
        call = nullptr;
        {
            std::lock_guard lock(mutex_);
            ++finished_;
        }
        done_.notify_all();
        ++ran;
    }
    return ran;
}
