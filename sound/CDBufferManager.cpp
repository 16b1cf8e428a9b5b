/*
 * Keeps the name-to-id map and a stack of freed ids, and passes ids to the engine's loadBuffer and
 * unloadBuffer. An id comes from the stack when it holds one, else from a counter that only grows,
 * so the id released last is the next one handed out.
 */
#include "sound/CDBufferManager.h"

bool CDBufferManager::initWithEngine(CDSoundEngine* theSoundEngine) {
    soundEngine_ = theSoundEngine;
    loadedBuffers_.reserve(64);
    return soundEngine_ != nullptr;
}

int CDBufferManager::bufferForFile(const std::string& filePath, bool create) {
    if (const auto it = loadedBuffers_.find(filePath); it != loadedBuffers_.end()) return it->second;
    if (!create) return CDBufferIdNone;
    int soundId;
    if (!freedBuffers_.empty()) {
        soundId = freedBuffers_.back();
        freedBuffers_.pop_back();
    } else {
        soundId = nextBufferId_++;
    }
    if (!soundEngine_->loadBuffer(soundId, filePath)) {
        // The id goes back on the stack, so a failed load uses up no counter value and the next
        // new name gets this id.
        freedBuffers_.push_back(soundId);
        return CDBufferIdNone;
    }
    loadedBuffers_.emplace(filePath, soundId);
    return soundId;
}

void CDBufferManager::releaseBufferForFile(const std::string& filePath) {
    const int soundId = bufferForFile(filePath, false);
    if (soundId == CDBufferIdNone) return;
    soundEngine_->unloadBuffer(soundId);
    loadedBuffers_.erase(filePath);
    freedBuffers_.push_back(soundId);
}
