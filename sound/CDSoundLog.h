#pragma once
// The sound system's log lines (items of the engine's log): a sound that
// cannot be loaded, with the name as asked and why (SOUND_LOAD_FAILED), and
// an engine that has no device to play on (SOUND_NO_DEVICE). Everything else
// is reported through results.

#include <string>

#include "platform/core/ccLog.h"

namespace sound {

void logCannotLoadSound(const std::string& name, const std::string& why);

// Says each sound that cannot be loaded once: a name asked for again (every
// play of an effect that failed retries its load) and failing for the same
// reason stays quiet, until it loads or fails for another reason. Safe from
// any thread (loads run on background threads too).
class LoadFailures {
public:
    void cannotLoad(const std::string& name, const std::string& why);
    void loaded(const std::string& name);

private:
    CCLogOnce said_;
};

} // namespace sound
