#include "platform/services/Leaderboards.h"
#include "platform/core/SettingsFile.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/core/NotificationCenter.h"
#include "platform/core/Resources.h"

namespace platform {

namespace {

constexpr std::string_view kHeader = "StarLeaderboards 1";
constexpr std::uintmax_t kMaxStoreSize = 1 << 20;
constexpr const char* kLeaderboardDomain = "Leaderboards";

ServiceError error(int code, std::string message) {
    return {kLeaderboardDomain, code, std::move(message)};
}

std::unique_ptr<LeaderboardService> gSharedLeaderboards;

} // namespace

std::filesystem::path ScoreStore::defaultPath() {
    const std::filesystem::path documents = documentsDirectory();
    if (documents.empty()) return {};
    return documents.parent_path() / "leaderboards";
}

OptionalError ScoreStore::load() {
    std::error_code ec;
    if (path_.empty()) return error(1, "no place for the leaderboard store");
    const auto status = std::filesystem::status(path_, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        values_.clear();
        loaded_ = true;
        return std::nullopt;
    }
    const std::uintmax_t size =
        std::filesystem::is_regular_file(status) ? std::filesystem::file_size(path_, ec) : 0;
    std::ifstream in;
    if (std::filesystem::is_regular_file(status) && !ec && size <= kMaxStoreSize)
        in.open(path_, std::ios::binary);
    if (!in.is_open()) {
        serviceLog(ServiceLogItem::SCORES_UNREADABLE, path_.string());
        return error(2, "the leaderboard store cannot be read");
    }
    std::ostringstream data;
    data << in.rdbuf();
    const std::string text = data.str();
    if (text.size() > kMaxStoreSize) {
        serviceLog(ServiceLogItem::SCORES_UNREADABLE, path_.string());
        return error(2, "the leaderboard store cannot be read");
    }

    std::map<Key, std::int64_t> values;
    bool damaged = false;
    std::string_view rest = text;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) { // cut short: the last line is lost
            damaged = true;
            break;
        }
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (first) {
            first = false;
            if (line != kHeader) damaged = true;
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
            const auto [ptr, ec2] = std::from_chars(number.data(), number.data() + number.size(), value);
            good = board && player && !board->empty() && ec2 == std::errc() &&
                   ptr == number.data() + number.size();
        }
        if (!good) {
            damaged = true;
            continue;
        }
        values[{*board, *player}] = value;
    }
    if (first && !text.empty()) damaged = true;
    if (text.empty()) damaged = true; // not even a header: a save was cut off

    values_ = std::move(values);
    loaded_ = true;
    if (damaged) {
        // Keep the damaged bytes for whoever wants to look, then put a sound
        // file with every score we could read in their place.
        std::filesystem::path aside = path_;
        aside += ".damaged";
        std::filesystem::rename(path_, aside, ec);
        serviceLog(ServiceLogItem::SCORES_DAMAGED, path_.string());
        if (OptionalError saved = save(values_)) return saved;
    }
    return std::nullopt;
}

std::optional<std::int64_t> ScoreStore::score(const std::string& board, const std::string& player) const {
    const auto it = values_.find({board, player});
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

OptionalError ScoreStore::setScore(const std::string& board, const std::string& player, std::int64_t value) {
    if (!loaded_) {
        if (OptionalError failed = load()) return failed;
    }
    std::map<Key, std::int64_t> next = values_;
    next[{board, player}] = value;
    if (OptionalError failed = save(next)) return failed;
    values_ = std::move(next);
    return std::nullopt;
}

std::vector<std::pair<std::string, std::int64_t>> ScoreStore::scores(const std::string& board) const {
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const auto& [key, value] : values_)
        if (key.first == board) out.emplace_back(key.second, value);
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

OptionalError ScoreStore::save(const std::map<Key, std::int64_t>& values) const {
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
    std::string why;
    if (!writeFileAtomically(path_.string(), data, &why)) {
        serviceLog(ServiceLogItem::SCORES_SAVE_FAILED, why);
        return error(3, "the leaderboard store cannot be saved");
    }
    return std::nullopt;
}

LeaderboardService& LeaderboardService::shared() {
    if (!gSharedLeaderboards)
        gSharedLeaderboards = std::make_unique<LeaderboardService>(ScoreStore::defaultPath());
    return *gSharedLeaderboards;
}

void LeaderboardService::resetShared(std::filesystem::path store) {
    gSharedLeaderboards.reset();
    if (!store.empty()) gSharedLeaderboards = std::make_unique<LeaderboardService>(std::move(store));
}

LeaderboardService::LeaderboardService(std::filesystem::path store) : store_(std::move(store)) {}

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
    } else if (!store_.isLoaded()) {
        failed = store_.load();
    }
    if (!failed) value = store_.score(board, player_.playerID);
    deliverOnMain([completion = std::move(completion), value, failed] { completion(value, failed); });
}

void LeaderboardService::reportScore(const std::string& board, std::int64_t value,
                                     ReportCompletion completion) {
    OptionalError failed;
    if (script_.failReports > 0) {
        --script_.failReports;
        failed = error(7, "the score could not be reported");
    } else if (!player_.isAuthenticated) {
        failed = error(6, "the local player is not signed in");
    } else {
        failed = store_.setScore(board, player_.playerID, value);
    }
    deliverOnMain([completion = std::move(completion), failed] { completion(failed); });
}

} // namespace platform
