#include "sound/CDSoundLog.h"

#include <cstdio>
#include <mutex>

namespace sound {

namespace {

std::mutex gLogMutex; // loads may fail on a background loader's thread
LogHandler gHandler;

} // namespace

void setLogHandler(LogHandler handler) {
    std::lock_guard lock(gLogMutex);
    gHandler = std::move(handler);
}

void log(LogItem item, const std::string& message) {
    std::lock_guard lock(gLogMutex);
    if (gHandler)
        gHandler(item, message);
    else
        std::fprintf(stderr, "%s\n", message.c_str());
}

void logCannotLoadSound(const std::string& name, const std::string& why) {
    log(LogItem::CannotLoadSound, "cannot load sound \"" + name + "\": " + why);
}

} // namespace sound
