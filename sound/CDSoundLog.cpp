#include "sound/CDSoundLog.h"

#include "platform/core/ccLog.h"

namespace sound {

void logCannotLoadSound(const std::string& name, const std::string& why) {
    ccLog(CCLogLevel::Error, CCLogItem::SOUND_LOAD_FAILED, "cannot load sound \"%s\": %s", name.c_str(),
          why.c_str());
}

} // namespace sound
