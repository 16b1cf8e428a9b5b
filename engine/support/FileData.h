#pragma once
// Whole-file reads and zlib inflation: PVR textures (plain, gzip or the
// engine's "CCZ!" container), tile-map data and images embedded in property
// lists. Every input is treated as hostile: a failure gives std::nullopt (and a
// message when the caller asks for one), and no output grows beyond `limit`
// bytes, so a small file can never claim gigabytes.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace support {

using Bytes = std::vector<unsigned char>;

// Largest output any inflating reader produces unless told otherwise: far
// above any texture the GL can hold, far below what would exhaust memory.
inline constexpr std::size_t kInflateLimit = std::size_t{256} << 20;

// What a caller that knows its format can tell from the first `headBytes`
// inflated bytes: how long the whole is to be (a texture's size from its
// header). Inflation stops there, so a small file that claims a small image
// cannot make the reader inflate hundreds of megabytes of padding first; the
// bytes past it are never read. nullopt from `fromHead`: no size known, the
// absolute limit holds.
//
// `refuses` says why a head is not of the format at all (nullopt: it is, as
// far as the head shows). The reading stops there with that message, so a
// file that is not what its name claims costs its head, not its padding.
// `inflated`, when set, receives how many bytes the reading produced.
struct ExpectedSize {
    std::size_t headBytes = 0;
    std::function<std::optional<std::size_t>(std::span<const unsigned char> head)> fromHead;
    std::function<std::optional<std::string>(std::span<const unsigned char> head)> refuses = {};
    std::size_t* inflated = nullptr;
    explicit operator bool() const { return static_cast<bool>(fromHead); }
};

// The "CCZ!" container's fixed header; the zlib body follows it.
inline constexpr std::size_t kCCZHeaderSize = 16;

// The body of a "CCZ!" file held in memory (header included); the file reader
// below reads the file and hands it here.
std::optional<Bytes> inflateCCZBuffer(std::span<const unsigned char> file, std::string* error = nullptr,
                                      std::size_t limit = kInflateLimit, const ExpectedSize& expected = {});

// The bytes of a texture file, unpacked by its name: ".ccz" through
// inflateCCZFile, ".gz" through inflateGzipFile, anything else read as it is
// (suffixes compared without regard to case).
std::optional<Bytes> readTextureFile(const std::string& path, std::string* error = nullptr,
                                     std::size_t limit = kInflateLimit, const ExpectedSize& expected = {});

} // namespace support

// The whole file, unconverted; nullopt when it cannot be opened or fully read.
std::optional<support::Bytes> readFileToBuffer(const std::string& path, std::string* error = nullptr);

// Inflates one zlib or gzip stream (the wrapper is detected), starting with a
// buffer of `firstSize` bytes that doubles as needed. nullopt for corrupt or
// truncated data and for output beyond `limit`.
std::optional<support::Bytes> inflateBufferWithHint(std::span<const unsigned char> in, std::size_t firstSize,
                                                    std::string* error = nullptr,
                                                    std::size_t limit = support::kInflateLimit,
                                                    const support::ExpectedSize& expected = {});

// inflateBufferWithHint with a first buffer of 256 KiB.
std::optional<support::Bytes> inflateBuffer(std::span<const unsigned char> in, std::string* error = nullptr,
                                            std::size_t limit = support::kInflateLimit);

// The whole gzip file inflated (zlib's gzip reader: concatenated members are
// joined, a file without the gzip header is read as it is).
std::optional<support::Bytes> inflateGzipFile(const std::string& path, std::string* error = nullptr,
                                              std::size_t limit = support::kInflateLimit,
                                              const support::ExpectedSize& expected = {});

// The body of a "CCZ!" file inflated to exactly the length its header states.
std::optional<support::Bytes> inflateCCZFile(const std::string& path, std::string* error = nullptr,
                                             std::size_t limit = support::kInflateLimit,
                                             const support::ExpectedSize& expected = {});
