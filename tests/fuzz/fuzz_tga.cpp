// TGA tile-map images: the header, the skipped ID and colour map, raw and
// run-length pixels and the row flip; then every pixel read the way the tile
// map reads them.
#include "engine/support/TGAlib.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!file) return 0;
    const auto info = tgaReadStream(file);
    std::fclose(file);
    if (!info) __builtin_trap();
    if (info->status != TGA_OK) {
        if (!info->imageData.empty()) __builtin_trap();
        return 0;
    }
    const std::size_t bpp = std::size_t(info->bytesPerPixel());
    if (info->imageData.size() != std::size_t(info->width) * std::size_t(info->height) * bpp || info->flipped)
        __builtin_trap();
    volatile unsigned sink = 0;
    for (std::size_t i = 0; i + bpp <= info->imageData.size(); i += bpp)
        sink = sink + info->imageData[i];
    return 0;
}
