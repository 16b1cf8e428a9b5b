/*
 * Finds, reads and parses the service configuration file into key/value pairs, and holds one
 * shared copy behind a mutex. shared() builds that copy on its first call from the first existing
 * path that searchPathsAfter() gives, starting with any path set through setSharedPath().
 * setSharedPath() and resetShared() drop the cached copy, so the next shared() searches again.
 * load() checks the file's type and size before it reads, and parse() keeps only lines whose key
 * and value pass its character checks; when a key repeats, the later line wins.
 */
#include "platform/services/ServiceConfig.h"

#include <memory>
#include <mutex>
#include <optional>

#include "platform/core/ReadFile.h"
#include "platform/core/Resources.h"
#include "platform/services/ServiceSupport.h"

namespace platform {

namespace {

// The 64 KiB cap is checked twice: on the size reported before reading, and on the bytes actually
// read.
constexpr std::uintmax_t kMaxConfigSize = 64 * 1024;

// gMutex guards both gSharedConfig and gSharedConfigPath.
std::mutex gMutex;
std::unique_ptr<ServiceConfig> gSharedConfig;
std::filesystem::path gSharedConfigPath;

// Uppercase letters are refused, so a line keyed "Leaderboard.x" is a bad line rather than a
// second key.
bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

// Strips spaces and tabs at both ends and a trailing CR, so CR LF files parse like LF ones; a CR
// at the front is kept.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Empty candidates are skipped. For example, a resource path of "/opt/game/res" gives
// "/opt/game/services.conf" as the last candidate.
std::vector<std::filesystem::path> searchPathsAfter(const std::filesystem::path& first) {
    std::vector<std::filesystem::path> paths;
    if (!first.empty()) paths.push_back(first);
    const std::filesystem::path config = configDirectory();
    if (!config.empty()) paths.push_back(config / ServiceConfig::kFileName);
    const std::filesystem::path root(ResourceBundle::mainBundle().resourcePath());
    if (!root.empty()) paths.push_back(root.parent_path() / ServiceConfig::kFileName);
    return paths;
}

} // namespace

const ServiceConfig& ServiceConfig::shared() {
    std::lock_guard lock(gMutex);
    if (!gSharedConfig) {
        std::optional<std::filesystem::path> found;
        const std::vector<std::filesystem::path> paths = searchPathsAfter(gSharedConfigPath);
        for (const auto& p : paths) {
            std::error_code ec;
            // A path whose existence cannot be checked counts as absent. A path that exists but
            // then fails in load() ends the search with an empty configuration; later paths are
            // not tried.
            if (std::filesystem::exists(p, ec)) {
                found = p;
                break;
            }
        }
        if (found) {
            gSharedConfig = std::make_unique<ServiceConfig>(load(*found));
        } else {
            // With no file found, every value() reads kMissing.
            serviceLog(ServiceLogItem::CONFIG_NOT_FOUND);
            gSharedConfig = std::make_unique<ServiceConfig>();
        }
    }
    return *gSharedConfig;
}

void ServiceConfig::setShared(ServiceConfig config) {
    std::lock_guard lock(gMutex);
    gSharedConfig = std::make_unique<ServiceConfig>(std::move(config));
}

void ServiceConfig::resetShared() {
    std::lock_guard lock(gMutex);
    gSharedConfig.reset();
}

void ServiceConfig::setSharedPath(std::filesystem::path file) {
    std::lock_guard lock(gMutex);
    gSharedConfigPath = std::move(file);
    // The cache is dropped so the next shared() searches with the new path.
    gSharedConfig.reset();
}

std::vector<std::filesystem::path> ServiceConfig::searchPaths() {
    std::lock_guard lock(gMutex);
    return searchPathsAfter(gSharedConfigPath);
}

ServiceConfig ServiceConfig::parse(std::string_view text, std::string_view source) {
    ServiceConfig config;
    std::size_t number = 0;
    while (!text.empty()) {
        // When there is no final newline, end is npos and the rest of the text is the last line; a
        // trailing "\n" does not add an empty extra line, because the loop stops once text is
        // empty.
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines are counted too, so a logged number matches the line in the
        // file.
        ++number;
        line = trim(line);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        // A line without '=' gets an empty key and so is bad; "a=b=c" splits at the first '=',
        // giving key "a" and value "b=c".
        const std::string_view key =
            eq == std::string_view::npos ? std::string_view{} : trim(line.substr(0, eq));
        const std::string_view value =
            eq == std::string_view::npos ? std::string_view{} : trim(line.substr(eq + 1));
        bool good = !key.empty();
        for (char c : key)
            good = good && isKeyChar(c);
        // Fails on any byte below 0x20, which includes an inner tab, or on 0x7F; bytes of 0x80 and
        // above, as in UTF-8 text, pass.
        for (unsigned char c : value)
            good = good && c >= 0x20 && c != 0x7F;
        if (!good) {
            // Only the source and the line number are logged, never the line itself.
            serviceLog(ServiceLogItem::CONFIG_BAD_LINE,
                       std::string(source) + " line " + std::to_string(number));
            continue;
        }
        // An empty value ("key =") is stored as an empty string, and has() reports it as present.
        config.values_[std::string(key)] = std::string(value);
    }
    return config;
}

ServiceConfig ServiceConfig::load(const std::filesystem::path& file) {
    std::error_code ec;
    const bool regular = std::filesystem::is_regular_file(file, ec);
    const std::uintmax_t size = regular ? std::filesystem::file_size(file, ec) : 0;
    if (!regular || ec || size > kMaxConfigSize) {
        serviceLog(ServiceLogItem::CONFIG_UNREADABLE, file.string());
        return {};
    }
    // Read through the descriptor that was checked to be a regular file:
    // something swapped in at the name since the look above (a FIFO) is
    // refused rather than waited on.
    const auto data = readWholeFile(file.string());
    // The size is checked again because the file can grow between the size check and the read.
    if (!data || data->size() > kMaxConfigSize) {
        serviceLog(ServiceLogItem::CONFIG_UNREADABLE, file.string());
        return {};
    }
    return parse(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()), file.string());
}

std::string ServiceConfig::value(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? std::string(kMissing) : it->second;
}

bool ServiceConfig::has(std::string_view key) const {
    return values_.find(key) != values_.end();
}

} // namespace platform
