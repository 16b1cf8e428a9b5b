#include "platform/core/ReadFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <sys/stat.h>

namespace platform {

namespace {
std::nullopt_t fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
}
} // namespace

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::string* error) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return fail(error, "cannot open " + path + ": " + std::strerror(errno));
    std::vector<std::uint8_t> data;
    try {
        struct stat st {};
        if (fstat(fileno(file.get()), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            data.reserve(static_cast<std::size_t>(st.st_size));
        // Read until the end rather than trusting the size: the file may be a
        // pipe or change while it is read.
        std::uint8_t chunk[65536];
        for (;;) {
            const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
            data.insert(data.end(), chunk, chunk + n);
            if (n < sizeof chunk) break;
        }
    } catch (const std::bad_alloc&) {
        return fail(error, "out of memory reading " + path);
    }
    if (std::ferror(file.get())) return fail(error, "cannot read " + path);
    return data;
}

} // namespace platform
