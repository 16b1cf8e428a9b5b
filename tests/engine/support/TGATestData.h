#pragma once
// TGA files written from code: a header, an optional image ID and colour map,
// then pixels stored raw or run-length encoded.

#include <cstdint>
#include <vector>

namespace tgatest {

using Bytes = std::vector<std::uint8_t>;

struct Header {
    std::uint8_t type = 2;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t depth = 24;
    bool topFirst = false;
    std::uint8_t idLength = 0;
    std::uint16_t colourMapLength = 0; // entries of 3 bytes, colour-map type 1 when not 0
};

inline Bytes header(const Header& h) {
    Bytes b(18, 0);
    b[0] = h.idLength;
    b[1] = h.colourMapLength ? 1 : 0;
    b[2] = h.type;
    b[5] = static_cast<std::uint8_t>(h.colourMapLength);
    b[6] = static_cast<std::uint8_t>(h.colourMapLength >> 8);
    b[7] = h.colourMapLength ? 24 : 0;
    b[12] = static_cast<std::uint8_t>(h.width);
    b[13] = static_cast<std::uint8_t>(h.width >> 8);
    b[14] = static_cast<std::uint8_t>(h.height);
    b[15] = static_cast<std::uint8_t>(h.height >> 8);
    b[16] = h.depth;
    b[17] = h.topFirst ? 0x20 : 0;
    for (int i = 0; i < h.idLength; ++i)
        b.push_back(0xEE);
    for (int i = 0; i < h.colourMapLength * 3; ++i)
        b.push_back(0xDD);
    return b;
}

// `pixels` as stored (blue-green-red(-alpha) for true colour), `bpp` bytes
// each, rows in the header's order. Run-length encoded: runs of equal pixels
// become run packets, the rest raw packets, each at most `maxPacket` long,
// packets crossing row ends.
inline Bytes encoded(const Header& h, const Bytes& pixels, int maxPacket = 128) {
    Bytes b = header(h);
    const int bpp = h.depth / 8;
    if (h.type != 10) {
        b.insert(b.end(), pixels.begin(), pixels.end());
        return b;
    }
    const std::size_t count = pixels.size() / std::size_t(bpp);
    const auto same = [&](std::size_t i, std::size_t j) {
        for (int k = 0; k < bpp; ++k)
            if (pixels[i * bpp + k] != pixels[j * bpp + k]) return false;
        return true;
    };
    std::size_t i = 0;
    while (i < count) {
        std::size_t run = 1;
        while (i + run < count && run < std::size_t(maxPacket) && same(i, i + run))
            ++run;
        std::size_t n = run;
        if (run == 1) // raw up to the start of the next run
            while (i + n < count && n < std::size_t(maxPacket) &&
                   !(i + n + 1 < count && same(i + n, i + n + 1)))
                ++n;
        b.push_back(static_cast<std::uint8_t>((run > 1 ? 0x80 : 0) | (n - 1)));
        const std::size_t stored = run > 1 ? 1 : n;
        b.insert(b.end(), pixels.begin() + long(i * bpp), pixels.begin() + long((i + stored) * bpp));
        i += n;
    }
    return b;
}

} // namespace tgatest
