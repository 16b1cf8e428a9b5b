// zlib and gzip inflation, in memory and through the gzip file reader.
#include "engine/support/FileData.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kLimit = std::size_t{16} << 20;

// One in-memory file, rewritten for every input.
struct MemoryFile {
    int fd = memfd_create("fuzz-gzip", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Small first buffers make every input exercise the doubling; the large
    // default hint only costs time here.
    const auto a = inflateBufferWithHint({data, size}, 1 + size % 61, nullptr, kLimit);
    const auto b = inflateBufferWithHint({data, size}, 4096, nullptr, kLimit);
    if (a.has_value() != b.has_value() || (a && *a != *b)) std::abort();

    // The file reader passes anything without the gzip magic through as it is.
    if (size < 2 || data[0] != 0x1F || data[1] != 0x8B) return 0;
    static const MemoryFile file;
    if (file.fd < 0 || ftruncate(file.fd, 0) != 0 ||
        pwrite(file.fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    const auto c = inflateGzipFile(file.path, nullptr, kLimit);
    // A single member reads the same both ways.
    if (a && c && a->size() > c->size()) std::abort();
    return 0;
}
