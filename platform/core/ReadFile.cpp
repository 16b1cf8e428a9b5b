#include "platform/core/ReadFile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
std::nullopt_t fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};
} // namespace

int openRegularFile(const std::string& path, std::string* error) {
    // Non-blocking, so that a FIFO's open returns at once; fstat then looks
    // at what was really opened (no race with a file swapped in after a stat).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        fail(error, "cannot open " + path + ": " + std::strerror(errno));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(error, "cannot read " + path + ": not a regular file");
        return -1;
    }
    // A regular file never blocks; the flag only matters to whoever reads on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::string* error) {
    const Fd file{openRegularFile(path, error)};
    if (file.fd < 0) return std::nullopt;
    std::vector<std::uint8_t> data;
    try {
        struct stat st {};
        if (::fstat(file.fd, &st) == 0 && st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
        // Read until the end rather than trusting the size: the file may
        // change while it is read.
        std::uint8_t chunk[65536];
        for (;;) {
            const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return fail(error, "cannot read " + path + ": " + std::strerror(errno));
            if (n == 0) break;
            data.insert(data.end(), chunk, chunk + n);
        }
    } catch (const std::bad_alloc&) {
        return fail(error, "out of memory reading " + path);
    }
    return data;
}

} // namespace platform
