/*
 * Implements the engine's single log. An item table built from the same X-macro as the enum maps
 * each item to its name and default text. ccLog() formats the text first, then, under one mutex,
 * hands the record to the installed sink or to stderr. CCLogOnce remembers the last reason given
 * for each name, and one heap instance per item serves callers without a cache of their own.
 * CCLogCapture swaps in a sink that appends to shared state and puts the previous sink back when
 * it ends.
 */
#include "platform/core/ccLog.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>

namespace {

struct ItemInfo {
    const char* name;
    const char* message;
};

// Entries follow CC_LOG_ITEMS in the same order as the enum, so an item's enum value is its index
// here.
constexpr ItemInfo kItems[] = {
#define CC_LOG_ITEM_INFO(id, message) {#id, message},
    CC_LOG_ITEMS(CC_LOG_ITEM_INFO)
#undef CC_LOG_ITEM_INFO
};

std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guarded by logMutex(); empty means stderr. Never destroyed, so a line
// written during exit still finds it.
CCLogSink& currentSink() {
    static auto* const sink = new CCLogSink();
    return *sink;
}

const ItemInfo* info(CCLogItem item) noexcept {
    const auto i = static_cast<std::size_t>(item);
    // An item cast from an out-of-range integer gives null, and the callers answer "?" or an empty
    // text.
    return i < std::size(kItems) ? &kItems[i] : nullptr;
}

std::string format(const char* format, std::va_list args) {
    std::va_list copy;
    va_copy(copy, args);
    // The sizing pass runs on a copy because a va_list can be walked only once. A length of zero
    // or a format error (negative) gives an empty string.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    // `size() + 1` lets vsnprintf put its terminating NUL into the string's own terminator slot,
    // so all `length` characters are kept.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

} // namespace

const char* ccLogItemName(CCLogItem item) noexcept {
    const ItemInfo* i = info(item);
    return i ? i->name : "?";
}

const char* ccLogItemMessage(CCLogItem item) noexcept {
    const ItemInfo* i = info(item);
    return i ? i->message : "";
}

const char* ccLogLevelName(CCLogLevel level) noexcept {
    switch (level) {
    case CCLogLevel::Panic:
        return "panic";
    case CCLogLevel::Error:
        return "error";
    case CCLogLevel::Warning:
        return "warning";
    case CCLogLevel::Info:
        return "info";
    }
    return "?";
}

void ccLog(CCLogLevel level, CCLogItem item, const char* fmt, ...) {
    CCLogRecord record{level, item, {}};
    if (fmt) {
        std::va_list args;
        va_start(args, fmt);
        record.message = format(fmt, args);
        va_end(args);
    } else {
        // A null format takes the item's own text, with no formatting.
        record.message = ccLogItemMessage(item);
    }
    // Formatting happens before the lock is taken, so only the sink call holds up other threads.
    std::lock_guard lock(logMutex());
    // An empty std::function tests false, which sends the line to stderr.
    if (const CCLogSink& sink = currentSink())
        sink(record);
    else
        ccLogToStderr(record);
}

CCLogSink ccSetLogSink(CCLogSink sink) {
    std::lock_guard lock(logMutex());
    // The old sink is handed back so the caller can restore it, as CCLogCapture does.
    return std::exchange(currentSink(), std::move(sink));
}

void ccLogToStderr(const CCLogRecord& record) {
    std::fprintf(stderr, "tavrine: %s\n", record.message.c_str());
}

// ---- said once ------------------------------------------------------------------

bool CCLogOnce::firstTime(std::string_view name, std::string_view reason) {
    std::lock_guard lock(mutex_);
    // try_emplace stores the reason only for a name not seen before.
    const auto [said, first] = said_.try_emplace(std::string(name), reason);
    if (first) return true;
    // Given "missing", "missing", "damaged", "damaged", the answers are true, false, true, false:
    // only a change of reason is news.
    if (said->second == reason) return false;
    said->second = reason;
    return true;
}

void CCLogOnce::forget(std::string_view name) {
    std::lock_guard lock(mutex_);
    said_.erase(std::string(name));
}

void CCLogOnce::clear() {
    std::lock_guard lock(mutex_);
    said_.clear();
}

namespace {

// Never destroyed: a failure may be said during exit.
CCLogOnce& onceFor(CCLogItem item) {
    static auto* const memories = new CCLogOnce[std::size(kItems)];
    const auto i = static_cast<std::size_t>(item);
    // An out-of-range item shares the slot at index 0 (NONE).
    return memories[i < std::size(kItems) ? i : 0];
}

} // namespace

bool ccLogFirstTime(CCLogItem item, std::string_view name, std::string_view reason) {
    return onceFor(item).firstTime(name, reason);
}

void ccLogForget(CCLogItem item, std::string_view name) {
    onceFor(item).forget(name);
}

void ccLogOnceReset() {
    for (std::size_t i = 0; i < std::size(kItems); ++i)
        onceFor(static_cast<CCLogItem>(i)).clear();
}

std::string ccLogContentKey(std::string_view what, std::string_view bytes) {
    // FNV-1a: not for secrecy, only to tell contents apart.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    char digits[17];
    // Seventeen bytes hold 16 zero-padded hex digits and the NUL.
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    // Both the byte count and the hash go into the key, for example "<image 1024 bytes " followed
    // by 16 hex digits and ">".
    return "<" + std::string(what) + " " + std::to_string(bytes.size()) + " bytes " + digits + ">";
}

// ---- capture ---------------------------------------------------------------------

struct CCLogCapture::State {
    mutable std::mutex mutex;
    std::vector<CCLogRecord> records;
};

CCLogCapture::CCLogCapture() : state_(std::make_shared<State>()) {
    // The lambda holds `state_` by shared_ptr, so the records stay valid for as long as the sink
    // is installed anywhere.
    previous_ = ccSetLogSink([state = state_](const CCLogRecord& record) {
        std::lock_guard lock(state->mutex);
        state->records.push_back(record);
    });
}

CCLogCapture::~CCLogCapture() {
    // This puts back whatever was in front when this capture began, so captures nested in scopes
    // unwind in order.
    ccSetLogSink(std::move(previous_));
}

std::vector<CCLogRecord> CCLogCapture::records() const {
    std::lock_guard lock(state_->mutex);
    // The records are copied under the lock, so a caller reads a stable snapshot.
    return state_->records;
}

std::size_t CCLogCapture::count(CCLogItem item) const {
    std::lock_guard lock(state_->mutex);
    std::size_t n = 0;
    for (const CCLogRecord& record : state_->records)
        n += record.item == item;
    return n;
}

std::vector<std::string> CCLogCapture::messages(CCLogItem item) const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> out;
    for (const CCLogRecord& record : state_->records)
        if (record.item == item) out.push_back(record.message);
    return out;
}

void CCLogCapture::clear() {
    std::lock_guard lock(state_->mutex);
    state_->records.clear();
}
