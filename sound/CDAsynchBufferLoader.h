#pragma once
// Loading many sounds on a thread of its own, which the engine owns and
// joins when it goes. Loads are serialised with each other, background or
// foreground; plays never wait for them (see CDSoundEngine.h).

#include "sound/CDSoundEngine.h"

#include <string>
#include <vector>

// Posted (no object) from the loading thread when a batch is done.
inline constexpr const char* kCDN_AsynchLoadComplete = "kCDN_AsynchLoadComplete";

class CDBufferLoadRequest : public CCObject {
public:
    virtual bool init(int soundId, std::string filePath);
    static RefPtr<CDBufferLoadRequest> request(int soundId, std::string filePath) {
        return makeInit<CDBufferLoadRequest>(&CDBufferLoadRequest::init, soundId, std::move(filePath));
    }
    int soundId() const { return soundId_; }
    const std::string& filePath() const { return filePath_; }

private:
    int soundId_ = 0;
    std::string filePath_;
};

class CDAsynchBufferLoader : public CCObject {
public:
    // Holds the requests. The engine is not held: it owns the loader's
    // thread and outlives it.
    virtual bool init(std::vector<RefPtr<CDBufferLoadRequest>> loadRequests, CDSoundEngine* soundEngine);
    // Loads every request in order, then reports progress 1 and posts
    // kCDN_AsynchLoadComplete. A failed load leaves its record failed. An
    // engine that is going stops the batch after the sound being loaded;
    // nothing is posted then.
    void main();

private:
    std::vector<RefPtr<CDBufferLoadRequest>> loadRequests_;
    CDSoundEngine* soundEngine_ = nullptr;
};
