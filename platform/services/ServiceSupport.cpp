/*
 * Routes service answers to the main loop and service log lines either to stderr or to a test
 * capture, and wraps the settings store's atomic write. Captures nest: each constructor makes
 * itself the current one and its destructor restores the one before, so captures unwind in reverse
 * order of creation. gLogMutex guards the current capture pointer and the appends to its entries.
 */
#include "platform/services/ServiceSupport.h"

#include <cstdio>

#include <mutex>

#include "platform/core/RunLoop.h"
#include "platform/core/SettingsFile.h"

namespace platform {

namespace {
std::mutex gLogMutex;
ScopedServiceLogCapture* gCapture = nullptr;

} // namespace

void deliverOnMain(std::function<void()> answer) {
    // When postToMain refuses, as with no main loop, the answer runs inside the caller instead.
    if (!RunLoop::postToMain(answer)) answer();
}

const char* serviceLogText(ServiceLogItem item) {
    switch (item) {
#define STAR_SERVICE_LOG_CASE(name, text)                                                                    \
    case ServiceLogItem::name:                                                                               \
        return text;
        STAR_SERVICE_LOG_ITEMS(STAR_SERVICE_LOG_CASE)
#undef STAR_SERVICE_LOG_CASE
    }
    // Reached only for a value outside the listed items.
    return "?";
}

void serviceLog(ServiceLogItem item, std::string_view detail) {
    std::lock_guard lock(gLogMutex);
    if (gCapture) {
        // While a capture is set, nothing reaches stderr.
        gCapture->entries_.push_back({item, std::string(detail)});
        return;
    }
    if (detail.empty())
        std::fprintf(stderr, "star services: %s\n", serviceLogText(item));
    else
        std::fprintf(stderr, "star services: %s (%.*s)\n", serviceLogText(item),
                     static_cast<int>(detail.size()), detail.data());
}

ScopedServiceLogCapture::ScopedServiceLogCapture() {
    std::lock_guard lock(gLogMutex);
    previous_ = gCapture;
    gCapture = this;
}

ScopedServiceLogCapture::~ScopedServiceLogCapture() {
    std::lock_guard lock(gLogMutex);
    gCapture = previous_;
}

bool ScopedServiceLogCapture::contains(ServiceLogItem item) const {
    for (const Entry& e : entries_)
        if (e.item == item) return true;
    return false;
}

std::string ScopedServiceLogCapture::allText() const {
    std::string out;
    for (const Entry& e : entries_) {
        out += serviceLogText(e.item);
        out += ' ';
        out += e.detail;
        out += '\n';
    }
    return out;
}

bool writeFileAtomically(const std::string& file, std::string_view data, std::string* error) {
    const int err = settings_file::writeAtomically(file, data);
    // A zero code from writeAtomically means success; any other code becomes text through
    // saveErrorText, and `error` may be null.
    if (err == 0) return true;
    if (error) *error = "cannot write " + file + " (" + settings_file::saveErrorText(err) + ")";
    return false;
}

} // namespace platform
