/*
 * Runs batches of buffer loads for CDSoundEngine on background threads. loadBuffersAsynchronously,
 * under asynchLock_, reaps finished threads, resets progress and starts a thread whose
 * CDAsynchBufferLoader::main loads each request through the engine, advances the shared progress
 * and posts kCDN_AsynchLoadComplete. endAsynchLoading sets ending_ so no later batch starts, then
 * takes every listed thread and joins it, or detaches it when called on that thread.
 */
#include "sound/CDAsynchBufferLoader.h"

#include "platform/core/NotificationCenter.h"

#include <thread>

bool CDBufferLoadRequest::init(int soundId, std::string filePath) {
    soundId_ = soundId;
    filePath_ = std::move(filePath);
    return true;
}

bool CDAsynchBufferLoader::init(std::vector<RefPtr<CDBufferLoadRequest>> loadRequests,
                                CDSoundEngine* soundEngine) {
    loadRequests_ = std::move(loadRequests);
    soundEngine_ = soundEngine;
    return soundEngine_ != nullptr;
}

void CDAsynchBufferLoader::main() {
    soundEngine_->setAsynchLoadProgress(0.0f);
    if (!loadRequests_.empty()) {
        // Each request gets an equal share: 4 requests give 0.25 each. A null request is skipped
        // without adding its share, but the final assignment after the loop still ends at 1.
        const float step = 1.0f / static_cast<float>(loadRequests_.size());
        for (const auto& request : loadRequests_) {
            // Checked before each request, so a load already under way always finishes first.
            if (soundEngine_->_asynchLoadCancelled()) return;
            if (!request) continue;
            soundEngine_->loadBuffer(request->soundId(), request->filePath());
            soundEngine_->setAsynchLoadProgress(soundEngine_->asynchLoadProgress() + step);
        }
    }
    soundEngine_->setAsynchLoadProgress(1.0f);
    platform::NotificationCenter::defaultCenter().post(kCDN_AsynchLoadComplete);
}

void CDSoundEngine::loadBuffersAsynchronously(const std::vector<RefPtr<CDBufferLoadRequest>>& loadRequests) {
    std::lock_guard lock(asynchLock_);
    if (ending_.load()) return;
    // Runs with asynchLock_ held and reaps only threads flagged done, so batches still running
    // keep going alongside the new one.
    joinLoaders(false);
    setAsynchLoadProgress(0.0f);
    auto loader = makeInit<CDAsynchBufferLoader>(&CDAsynchBufferLoader::init, loadRequests, this);
    // Every batch on its own thread, which alone holds the loader; the
    // engine keeps the thread and joins it.
    auto done = std::make_shared<std::atomic<bool>>(false);
    loaders_.push_back({std::thread([loader = std::move(loader), done]() mutable {
                            loader->main();
                            // Drops the loader, with its requests, on this thread before done is
                            // set, so nothing of it is left once joinLoaders sees done.
                            loader = nullptr;
                            done->store(true, std::memory_order_release);
                        }),
                        done});
}

void CDSoundEngine::endAsynchLoading() {
    {
        std::lock_guard lock(asynchLock_);
        // Set under the lock: a batch start already holding it finishes adding its thread first,
        // and any later one returns at the ending_ check.
        ending_.store(true, std::memory_order_release);
    }
    joinLoaders(true);
}

void CDSoundEngine::joinLoaders(bool all) {
    std::vector<LoaderThread> joining;
    {
        std::unique_lock lock(asynchLock_, std::defer_lock);
        // Called with the lock held when starting a batch.
        if (all) lock.lock();
        for (auto it = loaders_.begin(); it != loaders_.end();) {
            if (all || it->done->load(std::memory_order_acquire)) {
                joining.push_back(std::move(*it));
                it = loaders_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (LoaderThread& loader : joining) {
        if (loader.thread.get_id() == std::this_thread::get_id())
            // The engine's last reference went inside this loader's own
            // completion notice: it has nothing left to do but return.
            loader.thread.detach();
        else
            loader.thread.join();
    }
}
