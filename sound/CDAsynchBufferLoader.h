#pragma once
// Loading many sounds on a thread of its own. Each upload takes the engine's
// upload lock, so background and foreground loads never interleave on the
// record table; plays read the table under the same lock.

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
    // Holds the requests and the engine until `main` has run.
    virtual bool init(std::vector<RefPtr<CDBufferLoadRequest>> loadRequests, CDSoundEngine* soundEngine);
    // Loads every request in order, then reports progress 1 and posts
    // kCDN_AsynchLoadComplete. A failed load leaves its record failed.
    void main();

private:
    std::vector<RefPtr<CDBufferLoadRequest>> loadRequests_;
    RefPtr<CDSoundEngine> soundEngine_;
};
