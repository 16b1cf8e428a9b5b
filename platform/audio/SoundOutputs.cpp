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
// kilobytes. The library reads a larger one whole too: what it names is then
// not told (NamedOutputs::cannotTell), never guessed.
constexpr off_t kMaxConfigurationSize = 1 << 20;

// The most the library takes of a line's key and of its value: it scans them
// into buffers of this size, and drops what does not fit.
constexpr std::size_t kMaxScanned = 255;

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

struct Configuration {
    std::optional<std::string> text{}; // none: not read, as the library reads none
    bool tooLarge = false;             // a regular file over the cap
};

// A regular file's text, or nothing: missing, not a regular file (a FIFO,
// which would hold the reader, a device), unreadable; or, opened, too large
// to read whole.
Configuration readConfiguration(const std::string& path) {
    const int held = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (held < 0) return {};
    struct stat st {};
    int fd = -1;
    if (::fstat(held, &st) == 0 && S_ISREG(st.st_mode)) {
        const std::string again = "/proc/self/fd/" + std::to_string(held);
        fd = ::open(again.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT && !moreRightsThanTheFiles())
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    }
    ::close(held);
    // One the library could not open either names nothing.
    if (fd < 0) return {};
    Configuration out;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular && st.st_size > kMaxConfigurationSize) {
        out.tooLarge = true;
    } else if (regular) {
        out.text.emplace();
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) out.text.reset();
            if (n <= 0 || !out.text) break;
            out.text->append(buffer, static_cast<std::size_t>(n));
            // It grew since it was looked at, or was larger from the start.
            if (out.text->size() > static_cast<std::size_t>(kMaxConfigurationSize)) {
                out = {.tooLarge = true};
                break;
            }
        }
    }
    ::close(fd);
    return out;
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A value as the library expands it: $NAME and ${NAME} take the variable's
// value (nothing when unset), a "${NAME" left open is dropped, and so is a
// '$' before anything but a name. "$$" gives a '$' and the text after it up
// to the next '$' as it stands.
std::string expanded(std::string_view value) {
    constexpr std::size_t npos = std::string_view::npos;
    std::string out;
    for (std::size_t at = 0; at < value.size();) {
        const std::size_t dollar = value.find('$', at);
        out.append(value.substr(at, dollar == npos ? npos : dollar - at));
        if (dollar == npos) break;
        at = dollar + 1;
        if (at < value.size() && value[at] == '$') {
            const std::size_t next = value.find('$', at + 1);
            out += '$';
            out.append(value.substr(at + 1, next == npos ? npos : next - at - 1));
            at = next == npos ? value.size() : next;
            continue;
        }
        const bool braced = at < value.size() && value[at] == '{';
        std::size_t end = at + braced;
        while (end < value.size() && isNameCharacter(value[end]))
            ++end;
        const std::string name(value.substr(at + braced, end - at - braced));
        at = end;
        if (braced) {
            if (end == value.size() || value[end] != '}') continue;
            ++at;
        }
        if (const char* set = name.empty() ? nullptr : std::getenv(name.c_str())) out += set;
    }
    return out;
}

// A "key = value" line (the comment cut off) as the library's scan reads it;
// nothing for a line it calls malformed. The key is what comes before the
// first '=', blanks after it dropped; at most kMaxScanned characters of it
// are taken, and only blanks may follow them. The value, past the blanks
// after '=', is "text" or 'text' (the closing quote may be missing, the
// rest after it is dropped; an empty pair is the value as it stands), or the
// rest of the line; at most kMaxScanned characters either way, and a value
// that is then "" or '' is empty.
std::optional<std::pair<std::string_view, std::string_view>> keyAndValue(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == 0 || equals == std::string_view::npos) return std::nullopt;
    std::string_view key = line.substr(0, equals);
    if (key.size() > kMaxScanned) {
        if (key.substr(kMaxScanned).find_first_not_of(kBlanks) != std::string_view::npos) return std::nullopt;
        key = key.substr(0, kMaxScanned);
    }
    key = key.substr(0, key.find_last_not_of(kBlanks) + 1);
    std::string_view value = line.substr(equals + 1);
    value.remove_prefix(std::min(value.find_first_not_of(kBlanks), value.size()));
    const char quote = value.empty() ? '\0' : value.front();
    if ((quote == '"' || quote == '\'') && value.size() >= 2 && value[1] != quote)
        value = value.substr(1, value.find(quote, 1) - 1);
    value = value.substr(0, kMaxScanned);
    if (value == "\"\"" || value == "''") value = {};
    return std::pair{key, value};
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

std::optional<DriversEntry> configuredDrivers(std::string_view text, std::optional<DriversEntry> current) {
    // The library's reading: lines end at '\r' or '\n', and a NUL ends a
    // line's text; a line's blanks around it dropped; "[name]" starts a
    // section ("general" in any case is the top one, where `drivers` is,
    // and so is a name that decodes to nothing, "%00..."), a line with more
    // after the first ']' than a comment is skipped; elsewhere '#' starts a
    // comment anywhere.
    bool top = true;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        line = strip(line.substr(0, line.find('\0')));
        if (line.empty()) continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close == std::string_view::npos || close == 1) continue;
            const std::string_view after = strip(line.substr(close + 1));
            if (!after.empty() && after.front() != '#') continue;
            const std::string_view name = line.substr(1, close - 1);
            top = equalsIgnoringCase(name, "general") || name.starts_with("%00");
            continue;
        }
        const auto option = keyAndValue(line.substr(0, line.find('#')));
        if (!top || !option || !equalsIgnoringCase(option->first, "drivers")) continue;
        const std::string value = expanded(option->second);
        if (current)
            current->value = value;
        else
            current = DriversEntry{std::string(option->first), value};
    }
    return current;
}

std::optional<std::string> driversNamed(const std::optional<DriversEntry>& entry) {
    if (!entry || entry->key != "drivers" || entry->value.empty()) return std::nullopt;
    return entry->value;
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

NamedOutputs namedSoundOutputs() {
    if (const char* asked = std::getenv("ALSOFT_DRIVERS"); asked && *asked) return {.list = asked};
    std::optional<DriversEntry> entry;
    for (const std::string& file : soundConfigurationFiles()) {
        Configuration read = readConfiguration(file);
        if (read.tooLarge) return {.cannotTell = true};
        if (read.text) entry = configuredDrivers(*read.text, std::move(entry));
    }
    return {.list = driversNamed(entry)};
}

std::optional<std::string> soundOutputs(const char* asked, const NamedOutputs& configured, bool staysRoot) {
    // An empty value names nothing: the library reads it as unset, and its
    // files then.
    if (asked && !*asked) asked = nullptr;
    if (staysRoot) {
        std::string out;
        // A view of the files' list itself: value_or would copy it into a
        // temporary that ends with the statement.
        std::string_view named = asked ? asked : "";
        if (!asked && !configured.cannotTell && configured.list) named = *configured.list;
        for (const std::string_view item : soundOutputItems(named))
            if (item == "oss" || item == "null") out += (out.empty() ? "" : ",") + std::string(item);
        return out.empty() ? "oss" : out;
    }
    // What the user named holds, and so does what they may have named.
    if (asked || configured.list || configured.cannotTell) return std::nullopt;
    return kOwnOrderWithoutShared;
}

void holdSoundOutputs(bool staysRoot) {
    const char* asked = std::getenv("ALSOFT_DRIVERS");
    // The files are read only when the variable leaves them a say.
    const NamedOutputs configured = staysRoot || !asked || !*asked ? namedSoundOutputs() : NamedOutputs{};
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
