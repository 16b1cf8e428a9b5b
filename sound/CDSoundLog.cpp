/*
 * Writes the sound-load failure log line, and logs each failure once through LoadFailures until
 * that name loads.
 */
#include "sound/CDSoundLog.h"

#include "platform/core/ccLog.h"

namespace sound {

void logCannotLoadSound(const std::string& name, const std::string& why) {
    ccLog(CCLogLevel::Error, CCLogItem::SOUND_LOAD_FAILED, "cannot load sound \"%s\": %s", name.c_str(),
          why.c_str());
}

void LoadFailures::cannotLoad(const std::string& name, const std::string& why) {
    // The same name failing again for the same reason stays quiet.
    if (said_.firstTime(name, why)) logCannotLoadSound(name, why);
}

void LoadFailures::loaded(const std::string& name) {
    said_.forget(name);
}

} // namespace sound
