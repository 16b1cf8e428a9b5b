#pragma once
// Tile maps written from code: layer data encoded as a map file stores it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/plist/PropertyListWriter.h"

namespace tmxtest {

// GIDs as little-endian bytes.
inline std::vector<std::uint8_t> gidBytes(std::span<const std::uint32_t> gids) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t g : gids)
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<std::uint8_t>(g >> (8 * i)));
    return bytes;
}

// zlib (windowBits 15) or gzip (31) stream of `in`.
inline std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& in, int windowBits) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&z, in.size()) + 32);
    z.next_in = const_cast<std::uint8_t*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

enum class Compression { None, Zlib, Gzip };

// A "data" element holding `gids`.
inline std::string dataElement(std::span<const std::uint32_t> gids, Compression c = Compression::None) {
    std::vector<std::uint8_t> bytes = gidBytes(gids);
    const char* attr = "";
    if (c == Compression::Zlib) {
        bytes = deflated(bytes, 15);
        attr = " compression=\"zlib\"";
    } else if (c == Compression::Gzip) {
        bytes = deflated(bytes, 31);
        attr = " compression=\"gzip\"";
    }
    return std::string("<data encoding=\"base64\"") + attr + ">\n   " + platform::plist::base64Encode(bytes) +
           "\n  </data>";
}

} // namespace tmxtest
