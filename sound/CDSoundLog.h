#pragma once
// The sound system's one log line: a sound that cannot be loaded, with the
// name as asked, and why. Everything else is reported through results.

#include <functional>
#include <string>

namespace sound {

enum class LogItem {
    CannotLoadSound, // "cannot load sound \"<name>\": <why>"
};

using LogHandler = std::function<void(LogItem item, const std::string& message)>;

// Replaces where the lines go (standard error by default); nullptr restores it.
void setLogHandler(LogHandler handler);
void log(LogItem item, const std::string& message);
void logCannotLoadSound(const std::string& name, const std::string& why);

} // namespace sound
