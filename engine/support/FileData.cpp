#include "engine/support/FileData.h"
#include "engine/support/ReadFailure.h"

#include "platform/core/ReadFile.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using support::Bytes;

using support::fail;

bool endsWithNoCase(const std::string& s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    return std::equal(
        suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
        [](char a, char b) { return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b))); });
}

// Deflate cannot expand its input by more than this factor (one 258-byte match
// per two bits at best), so a stated length beyond it is a lie.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

std::uint32_t readBigEndian32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint16_t readBigEndian16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Output grows here, uninitialised, so that a large first buffer costs only the
// pages actually written; the result is copied out once at the end.
struct GrowingBuffer {
    unsigned char* data = nullptr;
    std::size_t size = 0;
    GrowingBuffer() = default;
    GrowingBuffer(const GrowingBuffer&) = delete;
    GrowingBuffer& operator=(const GrowingBuffer&) = delete;
    ~GrowingBuffer() { std::free(data); }
    bool resize(std::size_t n) {
        void* p = std::realloc(data, std::max<std::size_t>(n, 1));
        if (!p) return false;
        data = static_cast<unsigned char*>(p);
        size = n;
        return true;
    }
    Bytes take(std::size_t used) const { return Bytes(data, data + used); }
};

// Tracks the expected size of an output as its first bytes arrive.
struct ExpectedLimit {
    const support::ExpectedSize& expected;
    std::size_t limit;
    bool known = false; // the head has been seen (a size may or may not follow)
    bool stops = false; // output ends at `limit` without complaint

    // Why the head is not of the format; the output ends there with it.
    std::optional<std::string> refused = {};

    // How many more bytes may be produced before the head must be looked at.
    std::size_t room(std::size_t produced, std::size_t room) const {
        if (stops) return std::min(room, limit - std::min(limit, produced));
        if (!expected || known || produced >= expected.headBytes) return room;
        return std::min(room, expected.headBytes - produced);
    }
    // Called after each step with what is produced so far.
    void look(const unsigned char* data, std::size_t produced) {
        if (expected.inflated) *expected.inflated = produced;
        if (!expected || known || produced < expected.headBytes) return;
        known = true;
        if (expected.refuses && (refused = expected.refuses({data, produced}))) return;
        const std::optional<std::size_t> size = expected.fromHead({data, produced});
        if (size && *size < limit) {
            limit = std::max(*size, produced);
            stops = true;
        }
    }
};

struct InflateStream {
    z_stream z{};
    bool open = false;
    ~InflateStream() {
        if (open) inflateEnd(&z);
    }
};

struct GzFile {
    gzFile f = nullptr;
    ~GzFile() {
        if (f) gzclose_r(f);
    }
};

} // namespace

std::optional<Bytes> readFileToBuffer(const std::string& path, std::string* error) {
    return platform::readWholeFile(path, error);
}

std::optional<Bytes> inflateBufferWithHint(std::span<const unsigned char> in, std::size_t firstSize,
                                           std::string* error, std::size_t absoluteLimit,
                                           const support::ExpectedSize& expected) {
    ExpectedLimit bound{expected, absoluteLimit};
    const std::size_t& limit = bound.limit;
    InflateStream stream;
    // 15 + 32: the largest window, with automatic detection of a zlib or gzip wrapper.
    if (inflateInit2(&stream.z, 15 + 32) != Z_OK) return fail(error, "cannot start inflating");
    stream.open = true;

    GrowingBuffer out;
    if (!out.resize(std::clamp<std::size_t>(firstSize, 1, std::max<std::size_t>(limit, 1))))
        return fail(error, "out of memory inflating");
    std::size_t inPos = 0;
    std::size_t outPos = 0;
    for (;;) {
        // zlib counts in 32 bits; larger inputs and outputs are fed in slices.
        if (stream.z.avail_in == 0 && inPos < in.size()) {
            const std::size_t n = std::min<std::size_t>(in.size() - inPos, UINT_MAX);
            stream.z.next_in = const_cast<unsigned char*>(in.data() + inPos);
            stream.z.avail_in = static_cast<uInt>(n);
            inPos += n;
        }
        const std::size_t room = bound.room(outPos, std::min<std::size_t>(out.size - outPos, UINT_MAX));
        stream.z.next_out = out.data + outPos;
        stream.z.avail_out = static_cast<uInt>(room);

        const int ret = inflate(&stream.z, Z_NO_FLUSH);
        outPos += room - stream.z.avail_out;
        bound.look(out.data, outPos);
        if (ret == Z_STREAM_END) return out.take(outPos);
        if (bound.refused) return fail(error, *bound.refused);
        if (bound.stops && outPos >= limit) return out.take(limit);
        if (ret == Z_DATA_ERROR) return fail(error, "corrupt compressed data");
        if (ret == Z_NEED_DICT) return fail(error, "compressed data needs a preset dictionary");
        if (ret == Z_MEM_ERROR) return fail(error, "out of memory inflating");
        if (ret != Z_OK && ret != Z_BUF_ERROR) return fail(error, "inflate failed");

        if (outPos == out.size) {
            if (out.size >= limit)
                return fail(error, "inflated data exceeds " + std::to_string(limit) + " bytes");
            if (!out.resize(out.size > limit / 2 ? limit : out.size * 2))
                return fail(error, "out of memory inflating");
        } else if (stream.z.avail_out > 0 && stream.z.avail_in == 0 && inPos == in.size()) {
            // Room left and nothing more to read: the stream ends before its end marker.
            return fail(error, "compressed data is truncated");
        }
    }
}

std::optional<Bytes> inflateBuffer(std::span<const unsigned char> in, std::string* error, std::size_t limit) {
    return inflateBufferWithHint(in, 256 * 1024, error, limit);
}

namespace {

// The first buffer for a gzip file: its trailer's length (the size modulo
// 2^32 of the last member), bounded by what its compressed bytes can hold,
// plus the one byte that lets the first read see the end; a plain file (which
// zlib reads as it is) by its own size. Only a hint: a wrong one costs a
// realloc, never a wrong result.
std::size_t gzipFirstBufferSize(int fd, std::size_t limit) {
    constexpr std::uint64_t kSmallest = 64;
    constexpr std::uint64_t kFallback = 512 * 1024;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return kFallback;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t hint = fileSize;
    unsigned char head[2] = {};
    unsigned char tail[4] = {};
    if (fileSize >= 18 && ::pread(fd, head, 2, 0) == 2 && head[0] == 0x1f && head[1] == 0x8b &&
        ::pread(fd, tail, 4, static_cast<off_t>(fileSize - 4)) == 4) {
        const std::uint64_t stated = std::uint64_t{tail[0]} | std::uint64_t{tail[1]} << 8 |
                                     std::uint64_t{tail[2]} << 16 | std::uint64_t{tail[3]} << 24;
        hint = std::min(stated, fileSize * kMaxDeflateRatio);
    }
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(hint + 1, kSmallest, std::uint64_t{limit} + 1));
}

} // namespace

std::optional<Bytes> inflateGzipFile(const std::string& path, std::string* error, std::size_t absoluteLimit,
                                     const support::ExpectedSize& expected) {
    ExpectedLimit bound{expected, absoluteLimit};
    const std::size_t& limit = bound.limit;
    const int fd = platform::openRegularFile(path, error);
    if (fd < 0) return std::nullopt;
    std::size_t chunk = gzipFirstBufferSize(fd, limit);
    GzFile file;
    file.f = gzdopen(fd, "rb"); // owns fd from here on
    if (!file.f) {
        ::close(fd);
        return fail(error, "cannot open " + path);
    }

    GrowingBuffer out;
    std::size_t used = 0;
    for (;;) {
        // One byte beyond the limit tells a file that exceeds it from one that
        // fills it; a size known from the head ends the reading there.
        const std::size_t ask =
            bound.room(used, std::min({chunk, limit + (bound.stops ? 0 : 1) - std::min(used, limit + 1),
                                       std::size_t{INT_MAX}}));
        if (ask == 0 && bound.stops) return out.take(limit);
        if (ask == 0) return fail(error, path + " inflates to more than " + std::to_string(limit) + " bytes");
        if (out.size < used + ask && !out.resize(used + ask))
            return fail(error, "out of memory reading " + path);
        const int n = gzread(file.f, out.data + used, static_cast<unsigned>(ask));
        if (n < 0) return fail(error, "cannot inflate " + path);
        used += static_cast<std::size_t>(n);
        if (expected.inflated) *expected.inflated = used;
        if (static_cast<std::size_t>(n) < ask) break;
        bound.look(out.data, used);
        if (bound.refused) return fail(error, path + ": " + *bound.refused);
        if (chunk < (std::size_t{1} << 30)) chunk *= 2;
    }
    // zlib's reader reports a file cut short as a plain end of file; only its
    // error state tells the two apart.
    int code = Z_OK;
    const char* message = gzerror(file.f, &code);
    if (code != Z_OK) return fail(error, path + ": " + (message ? message : "inflate failed"));
    if (used > limit) return fail(error, path + " inflates to more than " + std::to_string(limit) + " bytes");
    return out.take(used);
}

namespace support {

std::optional<Bytes> inflateCCZBuffer(std::span<const unsigned char> file, std::string* error,
                                      std::size_t limit, const ExpectedSize& expected) {
    if (file.size() < kCCZHeaderSize) return fail(error, "compressed container is shorter than its header");
    if (std::memcmp(file.data(), "CCZ!", 4) != 0) return fail(error, "not a compressed container");
    if (readBigEndian16(file.data() + 4) != 0) return fail(error, "unknown container compression type");
    if (readBigEndian16(file.data() + 6) >= 3) return fail(error, "unsupported container version");

    const std::uint64_t length = readBigEndian32(file.data() + 12);
    const std::span<const unsigned char> body = file.subspan(kCCZHeaderSize);
    if (length > limit)
        return fail(error, "container states " + std::to_string(length) + " bytes, over the limit");
    if (length > body.size() * kMaxDeflateRatio + 64)
        return fail(error, "container states more bytes than its body can hold");

    if (expected) {
        // Inflated as a stream, so that it can stop where the head says the
        // data ends; the stated length still bounds it.
        std::optional<Bytes> out = inflateBufferWithHint(body, std::min<std::size_t>(length, 256 * 1024),
                                                         error, static_cast<std::size_t>(length), expected);
        if (!out) return std::nullopt;
        const std::optional<std::size_t> wanted =
            out->size() >= expected.headBytes ? expected.fromHead(*out) : std::nullopt;
        if (out->size() != length && !(wanted && out->size() >= *wanted))
            return fail(error, "container body is shorter than its stated length");
        return out;
    }
    Bytes out;
    try {
        out.resize(static_cast<std::size_t>(length));
    } catch (const std::bad_alloc&) {
        return fail(error, "out of memory inflating container");
    }
    uLongf written = static_cast<uLongf>(length);
    // uncompress needs a real buffer even for an empty result.
    unsigned char dummy = 0;
    const int ret = uncompress(length ? out.data() : &dummy, &written, body.data(), body.size());
    if (ret != Z_OK) return fail(error, "corrupt container body");
    // The stated length is only a promise; the data decides.
    if (written != length) return fail(error, "container body is shorter than its stated length");
    return out;
}

std::optional<Bytes> readTextureFile(const std::string& path, std::string* error, std::size_t limit,
                                     const ExpectedSize& expected) {
    if (endsWithNoCase(path, ".ccz")) return inflateCCZFile(path, error, limit, expected);
    if (endsWithNoCase(path, ".gz")) return inflateGzipFile(path, error, limit, expected);
    return readFileToBuffer(path, error);
}

} // namespace support

std::optional<Bytes> inflateCCZFile(const std::string& path, std::string* error, std::size_t limit,
                                    const support::ExpectedSize& expected) {
    std::optional<Bytes> file = readFileToBuffer(path, error);
    if (!file) return std::nullopt;
    std::optional<Bytes> body = support::inflateCCZBuffer(*file, error, limit, expected);
    if (!body && error) *error = path + ": " + *error;
    return body;
}
