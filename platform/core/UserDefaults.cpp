#include "platform/core/UserDefaults.h"
#include "platform/core/ccLog.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <pwd.h>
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

std::string errnoText(int err) {
    return std::strerror(err);
}

void appendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
        case '\\':
            out += '\\';
            break;
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'x': {
            if (text.size() - i < 3) return std::nullopt;
            int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return out;
}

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

bool writeAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::filesystem::path UserDefaults::standardUserDefaultsPath() {
    {
        std::lock_guard lock(gSharedMutex);
        if (!gSharedPath.empty()) return gSharedPath;
    }
    // XDG says to ignore a relative XDG_CONFIG_HOME.
    std::filesystem::path config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        config = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        config = std::filesystem::path(home) / ".config";
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        config = std::filesystem::path(pw->pw_dir) / ".config";
    }
    return config.empty() ? config : config / "star-capture" / "user-defaults";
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

UserDefaults::UserDefaults(std::filesystem::path file) : path_(std::move(file)) {
    load();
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

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    if (values_.erase(key)) save();
}

void UserDefaults::set(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = values_.try_emplace(key, value);
    if (!inserted) {
        if (it->second == value &&
            !(std::holds_alternative<double>(value) && std::isnan(std::get<double>(value))))
            return;
        it->second = std::move(value);
    }
    save();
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
    const std::string where = path_.string();
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT)
            complain("cannot read " + where + " (" + errnoText(errno) + "); the settings start empty");
        return;
    }
    std::string data;
    std::string problem;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        problem = errnoText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = "not a regular file";
    } else if (st.st_size > kMaxFileSize) {
        problem = "larger than any settings file";
    } else {
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = errnoText(errno);
                break;
            }
            if (n == 0) break;
            data.append(buf, static_cast<size_t>(n));
            if (data.size() > static_cast<size_t>(kMaxFileSize)) {
                problem = "larger than any settings file";
                break;
            }
        }
    }
    ::close(fd);
    if (!problem.empty()) {
        complain("cannot read " + where + " (" + problem + "); the settings start empty");
        return;
    }

    std::map<std::string, Value> values;
    std::string_view rest(data);
    size_t lineNo = 1;
    auto damaged = [&](const char* why) {
        complain(where + " is damaged at line " + std::to_string(lineNo) + " (" + why +
                 "); the settings start empty");
    };
    if (rest.substr(0, kHeader.size()) != kHeader) return damaged("not a settings file");
    rest.remove_prefix(kHeader.size());
    while (!rest.empty()) {
        ++lineNo;
        size_t nl = rest.find('\n');
        if (nl == std::string_view::npos) return damaged("cut short");
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl + 1);
        size_t tab1 = line.find('\t');
        size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab1 != 1 || tab2 == std::string_view::npos) return damaged("malformed line");
        auto key = unescape(line.substr(2, tab2 - 2));
        std::string_view text = line.substr(tab2 + 1);
        if (!key) return damaged("malformed key");
        Value value;
        switch (line[0]) {
        case 'i': {
            auto v = parseNumber<long>(text);
            if (!v) return damaged("bad integer");
            value = *v;
            break;
        }
        case 'b':
            if (text != "0" && text != "1") return damaged("bad boolean");
            value = text == "1";
            break;
        case 'd': {
            auto v = parseNumber<double>(text);
            if (!v) return damaged("bad number");
            value = *v;
            break;
        }
        case 's': {
            auto v = unescape(text);
            if (!v) return damaged("malformed text");
            value = std::move(*v);
            break;
        }
        default:
            return damaged("unknown type");
        }
        values[std::move(*key)] = std::move(value);
    }
    values_ = std::move(values);
}

bool UserDefaults::save() const {
    if (path_.empty()) {
        complainAboutSaving("no home directory; settings are kept for this run only");
        return false;
    }
    std::string data(kHeader);
    for (const auto& [key, value] : values_) {
        std::visit(
            [&](const auto& v) {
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
                appendEscaped(data, key);
                data += '\t';
                if constexpr (std::is_same_v<T, std::string>)
                    appendEscaped(data, v);
                else if constexpr (std::is_same_v<T, double>)
                    data += formatDouble(v);
                else if constexpr (std::is_same_v<T, bool>)
                    data += v ? '1' : '0';
                else
                    data += std::to_string(v);
                data += '\n';
            },
            value);
    }

    const std::filesystem::path dir = path_.parent_path();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    std::string tmp = path_.string() + ".XXXXXX";
    std::vector<char> tmpName(tmp.begin(), tmp.end());
    tmpName.push_back('\0');
    int fd = ::mkostemp(tmpName.data(), O_CLOEXEC);
    if (fd < 0) {
        complainAboutSaving("cannot save " + path_.string() + " (" + errnoText(errno) + ")");
        return false;
    }
    int err = 0;
    if (!writeAll(fd, data)) err = errno;
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmpName.data(), path_.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmpName.data());
        complainAboutSaving("cannot save " + path_.string() + " (" + errnoText(err) + ")");
        return false;
    }
    // The rename itself lives in the folder: make it durable too.
    int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace platform
