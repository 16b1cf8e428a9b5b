#include "platform/core/ReadFile.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/UniqueFd.h"

namespace platform {

namespace {

FileError::Kind kindOfErrno(int code) {
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        return FileError::Kind::Missing;
    case EACCES:
    case EPERM:
        return FileError::Kind::Denied;
    default:
        return FileError::Kind::Unreadable;
    }
}

std::nullopt_t fail(FileError* error, FileError::Kind kind, int code, std::string text) {
    if (error) *error = FileError{kind, code, std::move(text)};
    return std::nullopt;
}

void keepText(std::string* error, const FileError& why) {
    if (error) *error = why.text;
}

} // namespace

std::string FileError::reason() const {
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::NotRegular:
        return "not a regular file";
    case Kind::OutOfMemory:
        return "out of memory";
    default:
        return code != 0 ? std::strerror(code) : "cannot be read";
    }
}

int openRegularFile(const std::string& path, FileError* error) {
    // Non-blocking, so that a FIFO's open returns at once; fstat then looks
    // at what was really opened (no race with a file swapped in after a stat).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int code = errno;
        // A socket's open fails as a device without a driver does: either is
        // there, but holds no file to read.
        if (code == ENXIO)
            fail(error, FileError::Kind::NotRegular, 0, "cannot read " + path + ": not a regular file");
        else
            fail(error, kindOfErrno(code), code, "cannot open " + path + ": " + std::strerror(code));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        fail(error, FileError::Kind::Unreadable, code, "cannot read " + path + ": " + std::strerror(code));
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(error, FileError::Kind::NotRegular, 0, "cannot read " + path + ": not a regular file");
        return -1;
    }
    // A regular file never blocks; the flag only matters to whoever reads on.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int openRegularFile(const std::string& path, std::string* error) {
    FileError why;
    const int fd = openRegularFile(path, &why);
    if (fd < 0) keepText(error, why);
    return fd;
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, FileError* error) {
    const UniqueFd file{openRegularFile(path, error)};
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
            if (n < 0) {
                const int code = errno;
                return fail(error, FileError::Kind::Unreadable, code,
                            "cannot read " + path + ": " + std::strerror(code));
            }
            if (n == 0) break;
            data.insert(data.end(), chunk, chunk + n);
        }
    } catch (const std::bad_alloc&) {
        return fail(error, FileError::Kind::OutOfMemory, 0, "out of memory reading " + path);
    }
    return data;
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::string* error) {
    FileError why;
    auto data = readWholeFile(path, &why);
    if (!data) keepText(error, why);
    return data;
}

} // namespace platform
