#include "platform/services/ServiceSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "platform/core/RunLoop.h"

namespace platform {

namespace {
std::mutex gLogMutex;
ScopedServiceLogCapture* gCapture = nullptr;

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}
} // namespace

void deliverOnMain(std::function<void()> answer) {
    if (RunLoop* loop = RunLoop::mainRunLoop()) {
        loop->post(std::move(answer));
    } else {
        answer();
    }
}

const char* serviceLogText(ServiceLogItem item) {
    switch (item) {
#define STAR_SERVICE_LOG_CASE(name, text)                                                                    \
    case ServiceLogItem::name:                                                                               \
        return text;
        STAR_SERVICE_LOG_ITEMS(STAR_SERVICE_LOG_CASE)
#undef STAR_SERVICE_LOG_CASE
    }
    return "?";
}

void serviceLog(ServiceLogItem item, std::string_view detail) {
    std::lock_guard lock(gLogMutex);
    if (gCapture) {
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
    auto fail = [&](const std::string& what, int err) {
        if (error) *error = what + " " + file + " (" + std::strerror(err) + ")";
        return false;
    };
    const std::filesystem::path path(file);
    const std::filesystem::path dir = path.parent_path();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    std::string tmp = file + ".XXXXXX";
    std::vector<char> tmpName(tmp.begin(), tmp.end());
    tmpName.push_back('\0');
    const int fd = ::mkostemp(tmpName.data(), O_CLOEXEC);
    if (fd < 0) return fail("cannot create a temporary file beside", errno);
    int err = 0;
    if (!writeAll(fd, data)) err = errno;
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    if (!err && ::rename(tmpName.data(), file.c_str()) != 0) err = errno;
    if (err) {
        ::unlink(tmpName.data());
        return fail("cannot write", err);
    }
    const int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

std::string escapeField(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<std::string> unescapeField(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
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
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hex(text[i + 1]);
            const int lo = hex(text[i + 2]);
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

} // namespace platform
