#pragma once
// The sound system's one log line: a sound that cannot be loaded, with the
// name as asked, and why (item SOUND_LOAD_FAILED of the engine's log).
// Everything else is reported through results.

#include <string>

namespace sound {

void logCannotLoadSound(const std::string& name, const std::string& why);

} // namespace sound
