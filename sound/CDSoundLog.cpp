#include "sound/CDSoundLog.h"

#include "platform/core/ccLog.h"

namespace sound {

void logCannotLoadSound(const std::string& name, const std::string& why) {
    ccLog(CCLogLevel::Error, CCLogItem::SOUND_LOAD_FAILED, "cannot load sound \"%s\": %s", name.c_str(),
          why.c_str());
}

void LoadFailures::cannotLoad(const std::string& name, const std::string& why) {
    {
        const std::lock_guard lock(mutex_);
        const auto [said, first] = said_.try_emplace(name, why);
        if (!first) {
            if (said->second == why) return;
            said->second = why;
        }
    }
    logCannotLoadSound(name, why);
}

void LoadFailures::loaded(const std::string& name) {
    const std::lock_guard lock(mutex_);
    said_.erase(name);
}

} // namespace sound
