#pragma once
// What every local service stand-in shares: the error value its completions
// carry, the log items it may write, and the road by which its answers reach
// the game.
//
// - Answers arrive asynchronously, as they would from a real service:
//   deliverOnMain() posts them to the main run loop, from whatever thread
//   produced them, and the game's code runs there only. With no main loop
//   installed (a program that never runs one) the answer runs at once.
// - Log lines name an item and a detail. Details are file paths, key names or
//   counts; configured identifiers, keys and links never appear in them.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A service's failure: its domain, a code and a text for developers.
struct ServiceError {
    std::string domain;
    int code = 0;
    std::string message;
};
using OptionalError = std::optional<ServiceError>;

// Runs `answer` on the main run loop at its next pass. Any thread.
void deliverOnMain(std::function<void()> answer);

#define STAR_SERVICE_LOG_ITEMS(X)                                                                            \
    X(CONFIG_NOT_FOUND, "no service configuration file; identifiers, keys and links read as missing")        \
    X(CONFIG_UNREADABLE,                                                                                     \
      "service configuration file unreadable; identifiers, keys and links read as missing")                  \
    X(CONFIG_BAD_LINE, "service configuration line ignored")                                                 \
    X(SCORES_DAMAGED, "leaderboard store damaged: readable scores kept, the damaged file set aside")         \
    X(SCORES_UNREADABLE,                                                                                     \
      "leaderboard store unreadable: left as it is, scores are held until it can be read")                   \
    X(SCORES_SAVE_FAILED, "leaderboard store not saved")                                                     \
    X(SCORES_LOCK_FALLBACK, "leaderboard store's lock file unusable")                                        \
    X(SCORES_LOCK_BUSY, "leaderboard store locked by another running copy")                                  \
    X(SHARE_SAVE_FAILED, "share record not saved")                                                           \
    X(SHARE_IMAGE_FAILED, "share picture not written")                                                       \
    X(LINK_OPEN_FAILED, "link not opened")

enum class ServiceLogItem {
#define STAR_SERVICE_LOG_ENUM(name, text) name,
    STAR_SERVICE_LOG_ITEMS(STAR_SERVICE_LOG_ENUM)
#undef STAR_SERVICE_LOG_ENUM
};

const char* serviceLogText(ServiceLogItem item);
// Writes "star services: <text> (<detail>)" on stderr, or to the capture
// while one is set.
void serviceLog(ServiceLogItem item, std::string_view detail = {});

// Collects the service log instead of printing it, while it lives (tests).
class ScopedServiceLogCapture {
public:
    struct Entry {
        ServiceLogItem item;
        std::string detail;
    };
    ScopedServiceLogCapture();
    ~ScopedServiceLogCapture();
    ScopedServiceLogCapture(const ScopedServiceLogCapture&) = delete;
    ScopedServiceLogCapture& operator=(const ScopedServiceLogCapture&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    bool contains(ServiceLogItem item) const;
    // Every detail and text, joined; for checks that a value never appears.
    std::string allText() const;

private:
    friend void serviceLog(ServiceLogItem, std::string_view);
    std::vector<Entry> entries_;
    ScopedServiceLogCapture* previous_;
};

// Writes `data` to `file` atomically: a temporary file in the same folder,
// fsync, rename over the old one, fsync of the folder. Creates the folder.
// False (with the reason in `error`) when any step fails; the old file is
// then untouched.
bool writeFileAtomically(const std::string& file, std::string_view data, std::string* error);

} // namespace platform
