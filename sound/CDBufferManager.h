#pragma once
// Maps sound file names, exactly as given, to the engine's sound ids: a name
// is loaded the first time it is asked for, and ids freed by releases are
// reused last in, first out.

#include "sound/CDSoundEngine.h"

#include <string>
#include <unordered_map>
#include <vector>

inline constexpr int CDBufferIdNone = -1;

class CDBufferManager : public CCObject {
public:
    // The engine is not held: it outlives the manager.
    virtual bool initWithEngine(CDSoundEngine* theSoundEngine);

    // The name's sound id; when it has none and `create` is set, loads it
    // into a free id. CDBufferIdNone when absent or the load failed (the
    // name stays unmapped, so a later request tries again).
    int bufferForFile(const std::string& filePath, bool create);
    void releaseBufferForFile(const std::string& filePath);

private:
    std::unordered_map<std::string, int> loadedBuffers_;
    std::vector<int> freedBuffers_;
    CDSoundEngine* soundEngine_ = nullptr;
    int nextBufferId_ = 0;
};
