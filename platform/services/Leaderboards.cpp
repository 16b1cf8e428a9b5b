#include "platform/services/Leaderboards.h"
#include "platform/core/SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <memory>
#include <unistd.h>
#include <vector>

#include "platform/core/NotificationCenter.h"
#include "platform/core/Resources.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserFolders.h"

namespace platform {

namespace {

constexpr std::string_view kHeader = "StarLeaderboards 1";
constexpr std::size_t kMaxStoreSize = 1 << 20;
constexpr const char* kLeaderboardDomain = "Leaderboards";

ServiceError error(int code, std::string message) {
    return {kLeaderboardDomain, code, std::move(message)};
}

std::unique_ptr<LeaderboardService> gSharedLeaderboards;

} // namespace

std::filesystem::path ScoreStore::defaultPath() {
    return userFolders().scoresFile;
}

namespace {

// Scores of a store file, and whether any line of it could not be read.
struct ParsedScores {
    std::map<std::pair<std::string, std::string>, std::int64_t> values;
    bool damaged = false;
};

ParsedScores parseScores(std::string_view text) {
    ParsedScores out;
    std::string_view rest = text;
    bool first = true;
    while (!rest.empty()) {
        // The store is written whole through a rename, so a last line with
        // no line end (a file written by hand or by another tool) was not
        // cut off by a crash: kept when it reads whole, damage when not.
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // A file edited elsewhere may end its lines in CR LF; the store
        // escapes a CR of its own, so a raw one is only a line end.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (first) {
            first = false;
            if (line != kHeader) out.damaged = true;
            if (line == kHeader) continue;
        }
        const std::size_t t1 = line.find('\t');
        const std::size_t t2 = t1 == std::string_view::npos ? t1 : line.find('\t', t1 + 1);
        std::optional<std::string> board, player;
        std::int64_t value = 0;
        bool good = t2 != std::string_view::npos;
        if (good) {
            board = settings_file::unescape(line.substr(0, t1));
            player = settings_file::unescape(line.substr(t1 + 1, t2 - t1 - 1));
            const std::string_view number = line.substr(t2 + 1);
            const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
            good = board && player && !board->empty() && ec == std::errc() &&
                   ptr == number.data() + number.size();
        }
        if (!good) {
            out.damaged = true;
            continue;
        }
        out.values[{*board, *player}] = value;
    }
    if (first) out.damaged = true; // not even a header: a save was cut off
    return out;
}

// The sum of a and b, held at the ends of the range.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// a - b, held at the ends of the range.
std::int64_t saturatingDifference(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(a, b, &difference)) return difference;
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

} // namespace

void ScoreStore::removeAbandonedTemporaries() const {
    if (!path_.empty()) settings_file::removeStaleTemporariesOf(path_);
}

void ScoreStore::noteLock(const settings_file::StoreLock& taken) const {
    if (!taken.note().empty() && !lockNoteSaid_) {
        lockNoteSaid_ = true;
        serviceLog(ServiceLogItem::SCORES_LOCK_FALLBACK, taken.note());
    }
}

bool ScoreStore::busy(const settings_file::StoreLock& taken, const char* what) const {
    if (taken.outcome() != settings_file::StoreLock::Outcome::Busy) {
        noteLock(taken);
        return false;
    }
    sayReadProblem(ServiceLogItem::SCORES_LOCK_BUSY, what, path_.string() + ": " + what);
    return true;
}

static_assert(ScoreStore::kEndWait == settings_file::StoreLock::kWaitLimit);

ScoreStore::~ScoreStore() {
    flush();
    stopRetries();
}

OptionalError ScoreStore::load() {
    if (path_.empty()) return error(1, "no place for the leaderboard store");
    // Saves killed mid-way leave their temporaries; no one else removes them.
    removeAbandonedTemporaries();
    // Without waiting: the leaderboard screen and the reports read from the
    // frame loop, which must not stop for another copy.
    settings_file::StoreLock storeLock(settings_file::writeTarget(path_), 0);
    std::map<Key, std::int64_t> values;
    if (busy(
            storeLock,
            "read without its lock, which the other copy holds; a change is written once the lock is free")) {
        // Every save replaces the file whole through a rename: read without
        // the lock, it is the file before or after another copy's save,
        // never half of it. Only a repair has to wait for the lock.
        if (OptionalError failed = readFile(&values, /*mayRepair=*/false)) return failed;
        rebasePending(values);
        values_ = std::move(values);
        loaded_ = true;
        return std::nullopt;
    }
    if (OptionalError failed = readFile(&values, /*mayRepair=*/true)) return failed;
    if (!pending_.empty()) {
        // Reports another copy's lock put off go with this read; a failed
        // write (said) leaves them for the next try.
        rebasePending(values);
        if (!save(values)) {
            pending_.clear();
            stopRetries();
        }
    }
    values_ = std::move(values);
    loaded_ = true;
    return std::nullopt;
}

void ScoreStore::layOver(const std::map<Key, Pending>& changes, std::map<Key, std::int64_t>& disk) {
    // A running sum (each report the board's value so far plus a game) goes
    // over the file as the difference from what this copy knew, so both
    // copies' games count; a highest score as the larger of the two, never
    // as a difference, which would add one copy's best to the other's.
    for (const auto& [key, change] : changes) {
        const auto found = disk.find(key);
        if (found == disk.end())
            disk[key] = change.value;
        else if (change.rule == ScoreRule::Highest)
            found->second = std::max(found->second, change.value);
        else if (change.known && found->second == *change.known)
            found->second = change.value;
        else
            found->second =
                saturatingAdd(found->second, saturatingDifference(change.value, change.known.value_or(0)));
    }
}

void ScoreStore::rebasePending(std::map<Key, std::int64_t>& disk) {
    const std::map<Key, std::int64_t> read = disk;
    layOver(pending_, disk);
    // What this copy shows now holds the other copies' games: a later change
    // is measured from the file as read here, so they are not counted twice.
    for (auto& [key, change] : pending_) {
        const auto found = read.find(key);
        change.known = found == read.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
        change.value = disk[key];
    }
}

OptionalError ScoreStore::readFile(std::map<Key, std::int64_t>* values, bool mayRepair) const {
    using Status = settings_file::StoreFile::Status;
    const settings_file::StoreFile file = settings_file::readStoreFile(path_, kMaxStoreSize);
    switch (file.status) {
    case Status::Missing:
        values->clear();
        if (mayRepair) readProblemsSaid_.clear();
        return std::nullopt;
    case Status::TooLarge:
    case Status::Unusable: {
        const std::string reason = file.problem.empty() ? "over 1 MiB" : file.problem;
        sayReadProblem(ServiceLogItem::SCORES_UNREADABLE, reason, path_.string() + " (" + reason + ")");
        return error(2, "the leaderboard store cannot be read");
    }
    case Status::Read:
        break;
    }
    const std::string& text = file.data;
    ParsedScores parsed = parseScores(text);
    *values = std::move(parsed.values);
    if (!parsed.damaged) {
        // Sound, and read under the lock: a later problem (or busy lock)
        // is news again.
        if (mayRepair) readProblemsSaid_.clear();
        return std::nullopt;
    }
    if (!mayRepair) {
        // Another copy holds the lock: the readable scores now, the backup
        // and the repair at a read that gets the lock.
        sayReadProblem(ServiceLogItem::SCORES_DAMAGED, {},
                       path_.string() + ": repaired once the lock is free");
        return std::nullopt;
    }
    // Keep the damaged bytes for whoever wants to look (the first damaged
    // file, as the settings store does), then put a sound file with every
    // score we could read in their place.
    std::string outcome;
    settings_file::keepBackup(settings_file::writeTarget(path_), text, &outcome);
    // One reason whatever the backup came to: a repair that cannot be
    // written meets the same damage at every read, with "an earlier backup
    // is kept" the second time.
    sayReadProblem(ServiceLogItem::SCORES_DAMAGED, {}, path_.string() + ": " + outcome);
    return save(*values, /*repair=*/true);
}

void ScoreStore::sayReadProblem(ServiceLogItem item, const std::string& reason,
                                std::string_view detail) const {
    if (readProblemsSaid_.emplace(item, reason).second) serviceLog(item, detail);
}

std::optional<std::int64_t> ScoreStore::score(const std::string& board, const std::string& player) const {
    const auto it = values_.find({board, player});
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

OptionalError ScoreStore::setScore(const std::string& board, const std::string& player, std::int64_t value,
                                   ScoreRule rule) {
    if (!loaded_) {
        if (OptionalError failed = load()) return failed;
    }
    const Key key{board, player};
    if (rule == ScoreRule::Highest) {
        // A larger score stays, also one of the old running sums.
        if (const auto known = values_.find(key); known != values_.end())
            value = std::max(value, known->second);
    }
    // This copy's changes, this one included: what it knew of each score
    // when it first changed it since its last save, and the value now.
    std::map<Key, Pending> changes = pending_;
    if (!changes.count(key)) {
        const auto known = values_.find(key);
        changes[key].known =
            known == values_.end() ? std::nullopt : std::optional<std::int64_t>(known->second);
    }
    changes[key].value = value;
    changes[key].rule = rule;
    // Without waiting, as a read: another copy's lock puts the save off to
    // the main loop's tries and, at the latest, the end (flush()).
    settings_file::StoreLock storeLock(settings_file::writeTarget(path_), 0);
    if (busy(storeLock, "the change is written once the lock is free")) {
        pending_ = std::move(changes);
        values_[key] = value;
        // A new report gives the main loop its full count of tries again.
        retries_ = 0;
        scheduleRetry();
        return std::nullopt;
    }
    return writeChanges(changes);
}

OptionalError ScoreStore::writeChanges(const std::map<Key, Pending>& changes) {
    // Another copy of the program may have saved since this one read the
    // file: its scores, with this copy's changes on top.
    std::map<Key, std::int64_t> next;
    if (OptionalError failed = readFile(&next, /*mayRepair=*/true)) return failed;
    std::error_code ec;
    if (std::filesystem::status(path_, ec).type() == std::filesystem::file_type::not_found) {
        // The file is gone: this copy's scores, which hold its changes.
        next = values_;
        for (const auto& [key, change] : changes)
            next[key] = change.value;
    } else {
        layOver(changes, next);
    }
    if (OptionalError failed = save(next)) return failed;
    values_ = std::move(next);
    pending_.clear();
    stopRetries();
    return std::nullopt;
}

bool ScoreStore::flush(double wait) {
    if (pending_.empty()) return true;
    // The end's calls (the application's end, the store's going away) share
    // one wait for the lock.
    settings_file::StoreLock storeLock(settings_file::writeTarget(path_), std::min(wait, endWaitLeft_));
    endWaitLeft_ = std::max(0.0, endWaitLeft_ - storeLock.waited());
    if (storeLock.outcome() == settings_file::StoreLock::Outcome::Busy) {
        endWaitLeft_ = 0;
        sayReadProblem(ServiceLogItem::SCORES_LOCK_BUSY, "not saved",
                       path_.string() + ": the scores reported since the last save are not saved");
        return false;
    }
    noteLock(storeLock);
    return !writeChanges(pending_);
}

void ScoreStore::scheduleRetry() {
    RunLoop* loop = RunLoop::mainRunLoop();
    // No main loop (a tool, a test without one): the next report or the end
    // saves them.
    if (!loop || loop->pendingCount(alive_.get()) > 0) return;
    loop->performAfterDelay(alive_.get(), kRetryInterval, [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) retrySave();
    });
}

void ScoreStore::retrySave() {
    if (pending_.empty()) return;
    settings_file::StoreLock storeLock(settings_file::writeTarget(path_), 0);
    if (storeLock.outcome() == settings_file::StoreLock::Outcome::Busy) {
        RunLoop* loop = RunLoop::mainRunLoop();
        if (loop && ++retries_ < kRetryLimit)
            loop->performAfterDelay(alive_.get(), kRetryInterval, [this, alive = std::weak_ptr<int>(alive_)] {
                if (!alive.expired()) retrySave();
            });
        return;
    }
    noteLock(storeLock);
    // A failed write is said; the next report or the end tries again.
    writeChanges(pending_);
}

void ScoreStore::stopRetries() {
    retries_ = 0;
    if (RunLoop* loop = RunLoop::mainRunLoop()) loop->cancelPreviousPerformRequests(alive_.get());
}

std::vector<std::pair<std::string, std::int64_t>> ScoreStore::scores(const std::string& board) const {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& [key, value] : values_)
        if (key.first == board) out.emplace_back(key.second, value);
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

OptionalError ScoreStore::save(const std::map<Key, std::int64_t>& values, bool repair) const {
    std::string data(kHeader);
    data += '\n';
    for (const auto& [key, value] : values) {
        data += settings_file::escaped(key.first);
        data += '\t';
        data += settings_file::escaped(key.second);
        data += '\t';
        data += std::to_string(value);
        data += '\n';
    }
    // Through a link to where it points, as the settings store writes: a
    // store kept elsewhere through a link stays there.
    const std::filesystem::path target = settings_file::writeTarget(path_);
    // The player's scores: a new store is theirs alone, as the settings.
    if (const int err = settings_file::writeAtomically(target, data, settings_file::MissingFolder::Make,
                                                       settings_file::NewFile::Private)) {
        const std::string reason = settings_file::saveErrorText(err);
        const std::string detail = "cannot write " + target.string() + " (" + reason + ")";
        if (repair)
            sayReadProblem(ServiceLogItem::SCORES_SAVE_FAILED, reason, detail);
        else
            serviceLog(ServiceLogItem::SCORES_SAVE_FAILED, detail);
        return error(3, "the leaderboard store cannot be saved");
    }
    return std::nullopt;
}

DesktopAccount currentDesktopAccount() {
    DesktopAccount account;
    if (const auto entry = lookUpUser(::getuid())) {
        account.gecos = entry->gecos;
        account.login = entry->name;
    }
    return account;
}

namespace {
std::string_view trimmedName(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
} // namespace

std::string accountAlias(const DesktopAccount& account) {
    const std::string_view gecos = account.gecos;
    const std::string_view fullName = trimmedName(gecos.substr(0, gecos.find(',')));
    if (!fullName.empty()) return std::string(fullName);
    return std::string(trimmedName(account.login));
}

LeaderboardService& LeaderboardService::shared() {
    if (!gSharedLeaderboards)
        gSharedLeaderboards = std::make_unique<LeaderboardService>(ScoreStore::defaultPath());
    return *gSharedLeaderboards;
}

bool LeaderboardService::flushShared() {
    return !gSharedLeaderboards || gSharedLeaderboards->store_.flush();
}

void LeaderboardService::resetShared(std::filesystem::path store, AccountLookup account) {
    gSharedLeaderboards.reset();
    if (!store.empty())
        gSharedLeaderboards = std::make_unique<LeaderboardService>(std::move(store), std::move(account));
}

LeaderboardService::LeaderboardService(std::filesystem::path store, AccountLookup account)
    : store_(std::move(store)) {
    if (account) player_.alias = accountAlias(account());
}

void LeaderboardService::setAuthenticateHandler(AuthenticateHandler handler) {
    if (!handler) return;
    switch (script_.signIn) {
    case SignIn::Immediately:
        deliverOnMain([this, alive = std::weak_ptr<int>(alive_)] {
            if (!alive.expired()) setAuthenticated(true);
        });
        break;
    case SignIn::ShowScreen:
        deliverOnMain([handler] { handler(true, std::nullopt); });
        break;
    case SignIn::Error:
        deliverOnMain([handler] { handler(false, error(4, "sign-in failed")); });
        break;
    case SignIn::ScreenAndError:
        deliverOnMain([handler] { handler(true, error(4, "sign-in failed")); });
        break;
    case SignIn::Nothing:
        deliverOnMain([handler] { handler(false, std::nullopt); });
        break;
    }
}

void LeaderboardService::signInAtStart() {
    if (script_.signIn == SignIn::Immediately) setAuthenticated(true);
}

void LeaderboardService::finishSignIn(bool signedIn) {
    if (signedIn) setAuthenticated(true);
}

void LeaderboardService::signOut() {
    setAuthenticated(false);
}

void LeaderboardService::setAuthenticated(bool authenticated) {
    if (player_.isAuthenticated == authenticated) return;
    player_.isAuthenticated = authenticated;
    NotificationCenter::defaultCenter().post(kLocalPlayerAuthenticationDidChange);
}

void LeaderboardService::loadLocalPlayerScore(const std::string& board, LoadCompletion completion) {
    OptionalError failed;
    std::optional<std::int64_t> value;
    if (script_.failLoads > 0) {
        --script_.failLoads;
        failed = error(5, "the scores could not be loaded");
    } else if (!player_.isAuthenticated) {
        failed = error(6, "the local player is not signed in");
    } else {
        // Read again each time: another running copy may have saved since.
        failed = store_.load();
    }
    if (!failed) value = store_.score(board, player_.playerID);
    deliverOnMain([completion = std::move(completion), value, failed] { completion(value, failed); });
}

void LeaderboardService::reportScore(const std::string& board, std::int64_t value,
                                     ReportCompletion completion, ScoreRule rule) {
    OptionalError failed;
    if (script_.failReports > 0) {
        --script_.failReports;
        failed = error(7, "the score could not be reported");
    } else if (!player_.isAuthenticated) {
        failed = error(6, "the local player is not signed in");
    } else {
        failed = store_.setScore(board, player_.playerID, value, rule);
    }
    deliverOnMain([completion = std::move(completion), failed] { completion(failed); });
}

} // namespace platform
