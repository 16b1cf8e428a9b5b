#pragma once
// The application's service configuration: leaderboard identifiers, the
// links the game opens or attaches to shares, and the advertising accounts'
// keys and unit identifiers. None of them is built into the program; they
// come from one text file, and a value that is not there reads as "missing"
// (which no service accepts), never as a default identifier.
//
// File format (UTF-8), one setting a line:
//   # comment
//   key = value
// Keys are lowercase letters, digits, '.', '_' and '-'; spaces around the
// '=' and at the ends of the line are dropped; a value holds no control
// bytes. A bad line is skipped with a log item naming its line number only.
// The file is small; anything over 64 KiB is refused whole.
//
// Values are secrets of the application's accounts: nothing here logs them,
// and the services that use them never do either.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The keys of the configuration file.
namespace servicekeys {
inline constexpr std::string_view kTotalScoreBoard = "leaderboard.totalscore";
inline constexpr std::string_view kHighestScoreBoard = "leaderboard.highestscore";
inline constexpr std::string_view kStorePageUS = "store.page.us";
inline constexpr std::string_view kStorePageTW = "store.page.tw";
inline constexpr std::string_view kStorePageCN = "store.page.cn";
inline constexpr std::string_view kSocialPageApp = "social.page.app";
inline constexpr std::string_view kSocialPageWeb = "social.page.web";
inline constexpr std::string_view kAdNetworkFullScreen = "ads.network.fullscreen";
inline constexpr std::string_view kAdNetworkBanner = "ads.network.banner";
inline constexpr std::string_view kAdNetworkReward = "ads.network.reward";
inline constexpr std::string_view kMediationAppKey = "ads.mediation.appkey";
inline constexpr std::string_view kMediationFullScreen = "ads.mediation.fullscreen";
inline constexpr std::string_view kConsentTestDevices = "consent.testdevices";
} // namespace servicekeys

class ServiceConfig {
public:
    static constexpr std::string_view kMissing = "missing";
    static constexpr std::string_view kFileName = "services.conf";

    // The configuration of the program, read on first use from the first
    // file of searchPaths() that exists.
    static const ServiceConfig& shared();
    // Replaces the shared configuration (tests, or a shell that reads its own).
    static void setShared(ServiceConfig config);
    // Forgets it; the next shared() reads the file again.
    static void resetShared();
    // Where the program looks, in order: the file set with setSharedPath(),
    // "$XDG_CONFIG_HOME/star-capture/services.conf", then "services.conf" in
    // the folder that holds the resource root (where the build puts it).
    static std::vector<std::filesystem::path> searchPaths();
    static void setSharedPath(std::filesystem::path file);

    ServiceConfig() = default;
    // Parses `text`; bad lines are skipped (and logged with `source` and
    // their number).
    static ServiceConfig parse(std::string_view text, std::string_view source = "configuration");
    // Reads `file`; an unreadable or oversized file gives an empty
    // configuration and a log item.
    static ServiceConfig load(const std::filesystem::path& file);

    // The value of `key`, or "missing".
    std::string value(std::string_view key) const;
    bool has(std::string_view key) const;
    std::size_t size() const { return values_.size(); }

private:
    std::map<std::string, std::string, std::less<>> values_;
};

} // namespace platform
