/*
 * Builds PVR version 2 and version 3 files, and CCZ and gzip containers around any bytes, in
 * memory, so that tests can write exact files to disk, broken ones included. Each PVR header is a
 * 52-byte block filled in with little-endian words by putLE32, followed by the caller's pixel
 * bytes unchanged. Nothing checks that the sizes in a header match the bytes that follow, so a
 * test can make the header claim more or less data than the file holds. ccz and gzip both compress
 * with zlib at level 9.
 */
#pragma once
// PVR files and the containers they come in, made by the tests themselves.

#include <cstdint>
#include <vector>

#include <zlib.h>

namespace texturetest {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first: 0x12 at offset 16 becomes 12 00 00 00. b must already hold at least
// at + 4 bytes, because indexing does not grow it.
inline void putLE32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline constexpr std::uint32_t kPVR2RGBA8888 = 0x12, kPVR2RGB565 = 0x13, kPVR2BGRA8888 = 0x1A;
inline constexpr std::uint64_t kPVR3RGBA8888 = 0x0808080861626772ULL, kPVR3PVRTC4RGBA = 3;

// A version 2 file: the header, then `pixels`; `dataLength` is what the
// header claims.
inline Bytes pvr2(std::uint32_t w, std::uint32_t h, std::uint32_t type, const Bytes& pixels,
                  std::uint32_t dataLength, std::uint32_t alphaMask = 0) {
    // The first word holds the header size, 52. Height comes before width. The word at 44 is the
    // magic the reader checks, and every field not set here stays zero.
    Bytes b(52, 0);
    putLE32(b, 0, 52);
    putLE32(b, 4, h);
    putLE32(b, 8, w);
    putLE32(b, 16, type);
    putLE32(b, 20, dataLength);
    putLE32(b, 40, alphaMask);
    putLE32(b, 44, 0x21525650);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// The header claims exactly the bytes appended, with alpha mask 0; tests that need a lying length
// or a mask call the five-argument form.
inline Bytes pvr2(std::uint32_t w, std::uint32_t h, std::uint32_t type, const Bytes& pixels) {
    return pvr2(w, h, type, pixels, static_cast<std::uint32_t>(pixels.size()));
}

inline Bytes pvr3(std::uint64_t format, std::uint32_t flags, std::uint32_t w, std::uint32_t h,
                  std::uint32_t mipmaps, const Bytes& pixels) {
    Bytes b(52, 0);
    // The 64-bit format is split across two words, low half first; the three words set to 1 are
    // left as the fixture has them.
    putLE32(b, 0, 0x03525650);
    putLE32(b, 4, flags);
    putLE32(b, 8, static_cast<std::uint32_t>(format));
    putLE32(b, 12, static_cast<std::uint32_t>(format >> 32));
    putLE32(b, 24, h);
    putLE32(b, 28, w);
    putLE32(b, 32, 1);
    putLE32(b, 36, 1);
    putLE32(b, 40, 1);
    putLE32(b, 44, mipmaps);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// The "CCZ!" container around one zlib stream of `body`.
inline Bytes ccz(const Bytes& body, std::uint16_t version = 2) {
    // compressBound gives room for the worst case; the buffer is then cut to the size compress2
    // reports, and its return code is not checked.
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    Bytes packed(size);
    compress2(packed.data(), &size, body.data(), static_cast<uLong>(body.size()), 9);
    packed.resize(size);
    // A 16-byte header: the "CCZ!" magic, two zero bytes, the version big-endian (2 gives 0, 2),
    // four zero bytes, then the uncompressed length big-endian, e.g. 4,000,000 gives 00 3D 09 00.
    Bytes b = {
        'C', 'C', 'Z', '!', 0, 0, static_cast<std::uint8_t>(version >> 8), static_cast<std::uint8_t>(version),
        0,   0,   0,   0};
    const auto n = static_cast<std::uint32_t>(body.size());
    for (int shift : {24, 16, 8, 0})
        b.push_back(static_cast<std::uint8_t>(n >> shift));
    b.insert(b.end(), packed.begin(), packed.end());
    return b;
}

// One gzip member holding `body`.
inline Bytes gzip(const Bytes& body) {
    z_stream s{};
    // windowBits 15 + 16 makes zlib write a gzip wrapper in place of a zlib one. The 32 spare
    // bytes are for its header and trailer, so that one deflate call with Z_FINISH completes.
    deflateInit2(&s, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&s, static_cast<uLong>(body.size())) + 32);
    s.next_in = const_cast<Bytef*>(body.data());
    s.avail_in = static_cast<uInt>(body.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

} // namespace texturetest
