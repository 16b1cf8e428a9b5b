#include "platform/core/UserDefaults.h"
#include "platform/core/ccLog.h"

#include "platform/core/RunLoop.h"
#include "platform/core/SettingsFile.h"
#include "platform/core/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr std::string_view kHeader = "StarUserDefaults 1\n";
// Settings are a handful of short values; anything bigger is not our file.
constexpr off_t kMaxFileSize = 1 << 20;

std::mutex gSharedMutex;
std::unique_ptr<UserDefaults> gShared;
std::filesystem::path gSharedPath;

template <class T> std::optional<T> parseNumber(std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string formatDouble(double value) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// The leading number of a text, after white space and an optional sign; the
// rest of the text is ignored and a text without a number gives 0.
std::string_view numberPrefix(std::string_view text) {
    while (!text.empty() && std::string_view(" \t\n\r\f\v").find(text[0]) != std::string_view::npos)
        text.remove_prefix(1);
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    return text;
}

long clampToLong(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<long>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<long>::min();
    return static_cast<long>(d);
}

long stringToLong(std::string_view text) {
    text = numberPrefix(text);
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range)
        return !text.empty() && text[0] == '-' ? std::numeric_limits<long>::min()
                                               : std::numeric_limits<long>::max();
    return ec == std::errc() ? value : 0;
}

double stringToDouble(std::string_view text) {
    text = numberPrefix(text);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : 0.0;
}

// True on "Y", "y", "T", "t" or a digit 1-9 after white space, a sign and
// leading zeros.
bool stringToBool(std::string_view text) {
    text = numberPrefix(text);
    if (!text.empty() && text[0] == '-') text.remove_prefix(1);
    while (!text.empty() && text[0] == '0')
        text.remove_prefix(1);
    return !text.empty() && std::string_view("YyTt123456789").find(text[0]) != std::string_view::npos;
}

} // namespace

std::filesystem::path UserDefaults::standardUserDefaultsPath() {
    {
        std::lock_guard lock(gSharedMutex);
        if (!gSharedPath.empty()) return gSharedPath;
    }
    return userFolders().settingsFile;
}

UserDefaults& UserDefaults::standardUserDefaults() {
    std::filesystem::path file = standardUserDefaultsPath();
    std::lock_guard lock(gSharedMutex);
    if (!gShared) gShared = std::make_unique<UserDefaults>(std::move(file));
    return *gShared;
}

void UserDefaults::resetStandardUserDefaults() {
    std::lock_guard lock(gSharedMutex);
    gShared.reset();
}

void UserDefaults::setStandardUserDefaultsPath(std::filesystem::path file) {
    std::lock_guard lock(gSharedMutex);
    gSharedPath = std::move(file);
    gShared.reset();
}

bool UserDefaults::synchronizeStandardUserDefaults() {
    std::lock_guard lock(gSharedMutex);
    return !gShared || gShared->synchronize();
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : path_(std::move(file)), endWaitLeft_(settings_file::StoreLock::kWaitLimit) {
    load();
}

UserDefaults::~UserDefaults() {
    {
        // A retry running on the main loop finishes first; none starts after.
        std::lock_guard lock(life_->mutex);
        life_->store = nullptr;
    }
    synchronize();
}

bool UserDefaults::hasUnsavedChanges() const {
    std::lock_guard lock(mutex_);
    return !pending_.empty();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return true;
    double waited = 0;
    const Saved saved = save(endWaitLeft_, &waited);
    // The end's calls (the terminate event, the application's end, the
    // store's going away) share one wait: a stop signal during it, or a
    // change between them, never adds another.
    endWaitLeft_ = std::max(0.0, endWaitLeft_ - waited);
    if (saved != Saved::Busy) return saved == Saved::Done;
    endWaitLeft_ = 0;
    if (!notSavedSaid_) {
        notSavedSaid_ = true;
        ccLog(CCLogLevel::Error, CCLogItem::USER_DEFAULTS_NOT_SAVED,
              "UserDefaults: the settings changed since the last save are not in %s: another running copy "
              "held its lock the whole time",
              path_.c_str());
    }
    return false;
}

void UserDefaults::saveChange() {
    // Never waits: a change comes from the frame loop (a menu choice), which
    // must not stop for another copy's lock. The main loop tries again, and
    // the end waits for the lock once.
    if (save(0) != Saved::Busy) return;
    // A new change gives the main loop its full count of tries again.
    retries_ = 0;
    scheduleRetry();
}

void UserDefaults::scheduleRetry() {
    const std::weak_ptr<Life> weak = life_;
    const Owner owner = life_.get();
    // Posted, since a change may come from another thread; the store may be
    // gone, or a try due already, by the time it runs.
    std::function<void()> task = [weak, owner] {
        RunLoop* loop = RunLoop::mainRunLoop();
        if (!loop || weak.expired() || loop->pendingCount(owner) > 0) return;
        loop->performAfterDelay(owner, kRetryInterval, [weak] {
            const std::shared_ptr<Life> life = weak.lock();
            if (!life) return;
            // Held through the try: a store ending on another thread waits
            // for it rather than going away under it.
            std::lock_guard alive(life->mutex);
            if (life->store) life->store->retrySave();
        });
    };
    // No main loop (a tool, a test without one): the next change or the end
    // saves it.
    RunLoop::postToMain(task);
}

void UserDefaults::retrySave() {
    std::lock_guard lock(mutex_);
    if (pending_.empty()) return;
    // Without waiting: the main loop must not stop for another copy's lock.
    if (save(0) == Saved::Busy && ++retries_ < kRetryLimit) scheduleRetry();
}

long UserDefaults::integerForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    return std::visit(
        [](const auto& v) -> long {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return stringToLong(v);
            else if constexpr (std::is_same_v<T, double>)
                return clampToLong(v);
            else
                return static_cast<long>(v);
        },
        it->second);
}

bool UserDefaults::boolForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return false;
    return std::visit(
        [](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return stringToBool(v);
            else
                return v != 0;
        },
        it->second);
}

double UserDefaults::doubleForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return 0.0;
    return std::visit(
        [](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return stringToDouble(v);
            else
                return static_cast<double>(v);
        },
        it->second);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, double>)
                return formatDouble(v);
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "1" : "0";
            else
                return std::to_string(v);
        },
        it->second);
}

void UserDefaults::setInteger(long value, const std::string& key) {
    set(key, value);
}
void UserDefaults::setBool(bool value, const std::string& key) {
    set(key, value);
}
void UserDefaults::setDouble(double value, const std::string& key) {
    set(key, value);
}
void UserDefaults::setString(const std::string& value, const std::string& key) {
    set(key, value);
}

std::optional<std::array<long long, 5>> UserDefaults::currentDiskStamp() const {
    struct stat st {};
    if (path_.empty() || ::stat(path_.c_str(), &st) != 0) return std::nullopt;
    return std::array<long long, 5>{static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
                                    static_cast<long long>(st.st_size),
                                    static_cast<long long>(st.st_ctim.tv_sec),
                                    static_cast<long long>(st.st_ctim.tv_nsec)};
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Absent here, the key may still be in a file another copy wrote since.
    if (!values_.erase(key) && currentDiskStamp() == diskStamp_) return;
    pending_[key] = std::nullopt;
    saveChange();
}

void UserDefaults::set(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.try_emplace(key, value);
    if (!inserted) {
        const bool same = it->second == value &&
                          !(std::holds_alternative<double>(value) && std::isnan(std::get<double>(value)));
        // The same value as this copy holds is news only when another copy
        // may have written something else since: then it is saved over it.
        if (same && currentDiskStamp() == diskStamp_) return;
        it->second = value;
    }
    pending_[key] = std::move(value);
    saveChange();
}

void UserDefaults::complain(const std::string& what) const {
    ccLog(CCLogLevel::Error, CCLogItem::USER_DEFAULTS, "UserDefaults: %s", what.c_str());
}

void UserDefaults::complainAboutSaving(const std::string& what) const {
    if (saveFailed_) return;
    saveFailed_ = true;
    complain(what);
}

void UserDefaults::load() {
    if (path_.empty()) return;
    // Saves that a crash cut off leave their temporaries; no one else will
    // ever remove them.
    settings_file::removeStaleTemporariesOf(path_);
    if (auto values = readStore(true, nullptr)) values_ = std::move(*values);
    diskStamp_ = currentDiskStamp();
}

std::optional<std::map<std::string, UserDefaults::Value>>
UserDefaults::readStore(bool report, std::string* unusable) const {
    const std::string where = path_.string();
    settings_file::StoreFile file = settings_file::readStoreFile(path_, kMaxFileSize);
    switch (file.status) {
    case settings_file::StoreFile::Status::Missing:
        return std::nullopt;
    case settings_file::StoreFile::Status::Unusable:
        // Another user's file, a device, a FIFO: not ours to replace.
        if (report)
            complain("cannot read " + where + " (" + file.problem +
                     "); the game runs with the default settings and leaves the file as it is");
        if (unusable) *unusable = file.problem;
        return std::nullopt;
    case settings_file::StoreFile::Status::TooLarge: {
        // The next save replaces it: keep it as a damaged file is kept.
        std::string backup;
        settings_file::keepFileAside(settings_file::writeTarget(path_), &backup);
        if (report)
            complain("cannot read " + where + " (larger than any settings file; the file: " + backup +
                     "); the settings start empty");
        return std::nullopt;
    }
    case settings_file::StoreFile::Status::Read:
        break;
    }
    return parse(file.data);
}

// One line "<type>\t<key>\t<value>" into `values`; the reason when it cannot be read.
const char* UserDefaults::parseLine(std::string_view line, std::map<std::string, Value>& values) {
    const size_t tab1 = line.find('\t');
    const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab1 != 1 || tab2 == std::string_view::npos) return "malformed line";
    std::optional<std::string> key = settings_file::unescape(line.substr(2, tab2 - 2));
    const std::string_view text = line.substr(tab2 + 1);
    if (!key) return "malformed key";
    Value value;
    switch (line[0]) {
    case 'i': {
        const auto v = parseNumber<long>(text);
        if (!v) return "bad integer";
        value = *v;
        break;
    }
    case 'b':
        if (text != "0" && text != "1") return "bad boolean";
        value = text == "1";
        break;
    case 'd': {
        const auto v = parseNumber<double>(text);
        if (!v) return "bad number";
        value = *v;
        break;
    }
    case 's': {
        auto v = settings_file::unescape(text);
        if (!v) return "malformed text";
        value = std::move(*v);
        break;
    }
    default:
        return "unknown type";
    }
    values[std::move(*key)] = std::move(value);
    return nullptr;
}

// The settings a file holds. A line that cannot be read (a type written by a
// newer version, a line cut short by a crash of an older store) is left out
// and the others are kept; the damaged file is kept beside the store's, since
// the next save drops what could not be read. Said once, on stderr.
std::map<std::string, UserDefaults::Value> UserDefaults::parse(std::string_view data) const {
    std::map<std::string, Value> values;
    const char* firstProblem = nullptr;
    size_t firstLine = 0;
    size_t skipped = 0;
    std::string_view rest = data;
    size_t lineNo = 1;
    // Lines may end in CR LF: a raw CR is never part of a value (the store
    // escapes it), so one before the LF is the line's end.
    const std::string_view header = kHeader.substr(0, kHeader.size() - 1);
    const auto endOfLine = [](std::string_view line) {
        return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
    };
    const size_t firstEnd = rest.find('\n');
    if (firstEnd == std::string_view::npos || endOfLine(rest.substr(0, firstEnd)) != header) {
        firstProblem = "not a settings file";
        firstLine = 1;
        rest = {};
    } else {
        rest.remove_prefix(firstEnd + 1);
    }
    while (!rest.empty()) {
        ++lineNo;
        const size_t nl = rest.find('\n');
        const char* problem = nullptr;
        if (nl == std::string_view::npos) {
            problem = "cut short";
            rest = {};
        } else {
            problem = parseLine(endOfLine(rest.substr(0, nl)), values);
            rest.remove_prefix(nl + 1);
        }
        if (!problem) continue;
        ++skipped;
        if (!firstProblem) firstProblem = problem, firstLine = lineNo;
    }
    if (!firstProblem) return values;
    // A save reads the file again before it replaces it: the damage this
    // store has reported already is not news.
    if (data == lastDamaged_) return values;
    lastDamaged_.emplace(data);

    const std::filesystem::path target = settings_file::writeTarget(path_);
    std::string message =
        path_.string() + " is damaged at line " + std::to_string(firstLine) + " (" + firstProblem + "); ";
    if (skipped == 0)
        message += "the settings start empty";
    else
        message += std::to_string(skipped) + (skipped == 1 ? " line was" : " lines were") +
                   " left out and the other settings kept";
    if (!data.empty()) {
        std::string backup;
        settings_file::keepBackup(target, data, &backup);
        message += "; the damaged file: " + backup;
    }
    complain(message);
    return values;
}

UserDefaults::Saved UserDefaults::save(double lockWait, double* waited) {
    if (path_.empty()) {
        complainAboutSaving("no home directory; settings are kept for this run only");
        return Saved::Failed;
    }
    // Through a link to where it points: the link stays a link.
    const std::filesystem::path target = settings_file::writeTarget(path_);
    // Another copy of the program may have saved since this one read the
    // file: what it holds now, with this copy's own changes on top.
    settings_file::StoreLock storeLock(target, lockWait);
    if (waited) *waited = storeLock.waited();
    if (storeLock.outcome() == settings_file::StoreLock::Outcome::Busy) {
        // The change stays pending: a later save lays it over the file.
        if (!putOff_)
            complain("not saved " + path_.string() + " now: " + storeLock.note() +
                     "; the change is kept and saved as soon as the lock is free, at the latest at the end");
        putOff_ = true;
        return Saved::Busy;
    }
    if (!storeLock.note().empty() && !lockNoteSaid_) {
        // Once: each save meets the same lock file.
        lockNoteSaid_ = true;
        complain("saving " + path_.string() + ": " + storeLock.note());
    }
    std::map<std::string, Value> merged = values_;
    std::string unusable;
    auto disk = readStore(false, &unusable);
    if (!unusable.empty()) {
        complainAboutSaving("cannot keep the settings in " + path_.string() + " (" + unusable +
                            "); it is left as it is and the settings last for this run only");
        return Saved::Failed;
    }
    if (disk) {
        merged = std::move(*disk);
        for (const auto& [key, value] : pending_) {
            if (value)
                merged[key] = *value;
            else
                merged.erase(key);
        }
    }
    std::string data(kHeader);
    // Named members, not a structured binding: a lambda may not capture one
    // before C++20's relaxation, which not every compiler has.
    for (const auto& entry : merged) {
        const std::string& key = entry.first;
        std::visit(
            [&data, &key](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>)
                    data += 's';
                else if constexpr (std::is_same_v<T, double>)
                    data += 'd';
                else if constexpr (std::is_same_v<T, bool>)
                    data += 'b';
                else
                    data += 'i';
                data += '\t';
                settings_file::appendEscaped(data, key);
                data += '\t';
                if constexpr (std::is_same_v<T, std::string>)
                    settings_file::appendEscaped(data, v);
                else if constexpr (std::is_same_v<T, double>)
                    data += formatDouble(v);
                else if constexpr (std::is_same_v<T, bool>)
                    data += v ? '1' : '0';
                else
                    data += std::to_string(v);
                data += '\n';
            },
            entry.second);
    }

    // The settings are the user's own: a new file is theirs alone.
    const int err = settings_file::writeAtomically(target, data, settings_file::MissingFolder::Make,
                                                   settings_file::NewFile::Private);
    if (err) {
        complainAboutSaving("cannot save " + path_.string() + " (" + settings_file::saveErrorText(err) + ")");
        return Saved::Failed;
    }
    values_ = std::move(merged);
    pending_.clear();
    diskStamp_ = currentDiskStamp();
    putOff_ = false;
    notSavedSaid_ = false;
    return Saved::Done;
}

} // namespace platform
