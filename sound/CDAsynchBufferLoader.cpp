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
    soundEngine_ = RefPtr<CDSoundEngine>::retain(soundEngine);
    return soundEngine_ != nullptr;
}

void CDAsynchBufferLoader::main() {
    soundEngine_->setAsynchLoadProgress(0.0f);
    if (!loadRequests_.empty()) {
        const float step = 1.0f / static_cast<float>(loadRequests_.size());
        for (const auto& request : loadRequests_) {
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
    setAsynchLoadProgress(0.0f);
    auto loader = makeInit<CDAsynchBufferLoader>(&CDAsynchBufferLoader::init, loadRequests, this);
    // Every batch on its own thread, which holds the loader until it is done.
    std::thread([loader] { loader->main(); }).detach();
}
