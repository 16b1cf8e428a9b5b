// PNG decoding; what decodes must survive a round trip through the encoder.
#include "platform/image/Image.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Sides over 4096 or more than 2^22 pixels are refused by the decoder.
    const platform::ImageLimits limits{.maxSide = 4096, .maxPixels = std::uint64_t{1} << 22};
    const std::optional<platform::Image> image = platform::decodePNG({data, size}, nullptr, limits);
    // Only images of at most 65536 bytes, 16384 RGBA pixels, go through the round trip.
    if (!image || image->pixels.size() > 65536) return 0;
    const auto png = platform::encodePNG(
        {image->pixels.data(), image->width, image->height, std::size_t{image->width} * 4, false});
    if (!png) std::abort();
    const std::optional<platform::Image> again = platform::decodePNG(*png, nullptr, limits);
    // Re-decoding the encoded image must give exactly the same bytes.
    if (!again || again->pixels != image->pixels) std::abort();
    return 0;
}
