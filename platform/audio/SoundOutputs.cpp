#include "platform/audio/SoundOutputs.h"

#include "platform/core/ListEntries.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kLeftOutOutputs[] = {"jack", "port"};
constexpr std::string_view kBlanks = " \t\n\v\f\r";

// The library's own order without JACK and PortAudio.
constexpr const char* kOwnOrderWithoutShared = "-jack,-port,";

// A configuration file is read whole up to this; the library's are a few
// kilobytes.
constexpr off_t kMaxConfigurationSize = 1 << 20;

std::string_view strip(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(
        a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// With more rights than the user whose folders the files may be in (root,
// or a set-user-id start), a name is never opened as it stands: a link
// there to a device would have the device opened. The name is held without
// opening (O_PATH), and only a regular file is opened again through the
// descriptor. Without /proc that cannot be done, and the file is not read.
bool moreRightsThanTheFiles() {
    return ::geteuid() == 0 || ::getauxval(AT_SECURE) != 0;
}

// A regular file's text, or nothing: missing, not a regular file (a FIFO,
// which would hold the reader, a device), too large, unreadable.
std::optional<std::string> readConfiguration(const std::string& path) {
    const int held = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (held < 0) return std::nullopt;
    struct stat st {};
    int fd = -1;
    if (::fstat(held, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxConfigurationSize) {
        const std::string again = "/proc/self/fd/" + std::to_string(held);
        fd = ::open(again.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT && !moreRightsThanTheFiles())
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    ::close(held);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxConfigurationSize) {
        text.emplace();
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) text.reset();
            if (n <= 0 || !text) break;
            text->append(buffer, static_cast<std::size_t>(n));
            if (text->size() > static_cast<std::size_t>(kMaxConfigurationSize)) {
                text.reset();
                break;
            }
        }
    }
    ::close(fd);
    return text;
}

// The value this process set itself (holdSoundOutputs), to tell it from
// one it was given.
std::string& heldValue() {
    static std::string held;
    return held;
}

} // namespace

std::vector<std::string_view> soundOutputItems(std::string_view list) {
    std::vector<std::string_view> items = listEntries(list, ',');
    for (std::string_view& item : items)
        item = strip(item);
    return items;
}

std::optional<std::string> configuredDrivers(std::string_view text, std::optional<std::string> current) {
    // The library's reading: a line's blanks around it dropped; "[name]"
    // starts a section ("general" in any case is the top one, where
    // `drivers` is), a line with more after the ']' than a comment is
    // skipped; '#' starts a comment anywhere; "key = value", the value
    // maybe in quotes, "" or '' (or nothing) for an empty one.
    bool general = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = strip(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty()) continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos || close == 1) continue;
            const std::string_view after = strip(line.substr(close + 1));
            if (!after.empty() && after.front() != '#') continue;
            general = equalsIgnoringCase(line.substr(1, close - 1), "general");
            continue;
        }
        line = line.substr(0, line.find('#'));
        const std::size_t equals = line.find('=');
        if (equals == 0 || equals == std::string_view::npos) continue;
        if (!general || strip(line.substr(0, equals)) != "drivers") continue;
        std::string_view value = line.substr(equals + 1);
        value.remove_prefix(std::min(value.find_first_not_of(kBlanks), value.size()));
        // "value" or 'value' (the closing quote may be missing); "" and ''
        // are empty.
        if (value == "\"\"" || value == "''") value = {};
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value[1] != value.front())
            value = value.substr(1, value.find(value.front(), 1) - 1);
        if (value.empty())
            current.reset();
        else
            current = std::string(value);
    }
    return current;
}

std::vector<std::string> soundConfigurationFiles() {
    std::vector<std::string> files{"/etc/openal/alsoft.conf"};
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view list = dirs && *dirs ? dirs : "/etc/xdg";
    while (!list.empty()) {
        const std::size_t colon = list.rfind(':');
        const std::string_view dir = colon == std::string_view::npos ? list : list.substr(colon + 1);
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(0, colon);
        if (dir.starts_with('/')) files.push_back(std::string(dir) + "/alsoft.conf");
    }
    const char* home = std::getenv("HOME");
    if (home && *home) files.push_back(std::string(home) + "/.alsoftrc");
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        files.push_back(std::string(config) + "/alsoft.conf");
    else if (home && *home)
        files.push_back(std::string(home) + "/.config/alsoft.conf");
    char exe[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length > 0) {
        const std::string path(exe, static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos) files.push_back(path.substr(0, slash) + "/alsoft.conf");
    }
    if (const char* named = std::getenv("ALSOFT_CONF"); named && *named) files.emplace_back(named);
    return files;
}

std::optional<std::string> namedSoundOutputs() {
    if (const char* asked = std::getenv("ALSOFT_DRIVERS"); asked && *asked) return std::string(asked);
    std::optional<std::string> drivers;
    for (const std::string& file : soundConfigurationFiles())
        if (const std::optional<std::string> text = readConfiguration(file))
            drivers = configuredDrivers(*text, std::move(drivers));
    return drivers;
}

std::optional<std::string> soundOutputs(const char* asked, const std::optional<std::string>& configured,
                                        bool staysRoot) {
    // An empty value names nothing: the library reads it as unset.
    const bool givenEmpty = asked && !*asked;
    if (givenEmpty) asked = nullptr;
    if (staysRoot) {
        std::string out;
        // A view of the files' list itself: value_or would copy it into a
        // temporary that ends with the statement.
        std::string_view named = asked ? asked : "";
        if (!asked && configured) named = *configured;
        for (const std::string_view item : soundOutputItems(named))
            if (item == "oss" || item == "null") out += (out.empty() ? "" : ",") + std::string(item);
        return out.empty() ? "oss" : out;
    }
    if (asked) return std::nullopt;
    // The files' list holds as it is; an empty variable would not let it.
    if (configured) return givenEmpty ? configured : std::nullopt;
    return kOwnOrderWithoutShared;
}

void holdSoundOutputs(bool staysRoot) {
    const char* asked = std::getenv("ALSOFT_DRIVERS");
    // The files are read only when the variable leaves them a say.
    const std::optional<std::string> configured =
        staysRoot || !asked || !*asked ? namedSoundOutputs() : std::nullopt;
    const std::optional<std::string> outputs = soundOutputs(asked, configured, staysRoot);
    if (!outputs || (asked && *outputs == asked)) return;
    ::setenv("ALSOFT_DRIVERS", outputs->c_str(), 1);
    heldValue() = *outputs;
}

void forgetHeldSoundOutputs() {
    const char* now = std::getenv("ALSOFT_DRIVERS");
    if (!heldValue().empty() && now && heldValue() == now) ::unsetenv("ALSOFT_DRIVERS");
    heldValue().clear();
}

bool isOutputLeftOut(std::string_view output) {
    return std::ranges::find(kLeftOutOutputs, output) != std::end(kLeftOutOutputs);
}

} // namespace platform
