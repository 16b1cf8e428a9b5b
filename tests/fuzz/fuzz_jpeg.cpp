// JPEG decoding.
#include "platform/image/Image.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Sides over 4096 or more than 2^22 pixels are refused; only crashes count.
    const platform::ImageLimits limits{.maxSide = 4096, .maxPixels = std::uint64_t{1} << 22};
    (void)platform::decodeImage({data, size}, nullptr, limits);
    return 0;
}
