#pragma once
// The pixel work behind image textures, apart from GL so that it can be
// checked byte by byte: an image drawn into a 32-bit or alpha-only bitmap
// the size of the texture, the 32-bit pixels converted into the 16- and
// 24-bit formats, and text coverage widened to luminance-alpha.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/support/CCPixelFormat.h"

namespace platform {
struct Image;
}

namespace textures {

// The image in the top-left corner of a width × height bitmap, the rest
// transparent black. `alphaOnly`: one byte per pixel, the image's alpha.
// Otherwise R, G, B, A bytes with the colours premultiplied by alpha (an
// opaque image is copied as it is). The bitmap must be at least as large as
// the image.
std::vector<std::uint8_t> drawImage(const platform::Image& image, std::uint32_t width, std::uint32_t height,
                                    bool alphaOnly);
// The same, taking the image's pixels as the bitmap (premultiplied in place)
// when the bitmap is 32-bit and exactly the image's size; the image is left
// without pixels then.
std::vector<std::uint8_t> drawImage(platform::Image&& image, std::uint32_t width, std::uint32_t height,
                                    bool alphaOnly);

// 32-bit R, G, B, A pixels in `format`: RGB565, RGBA4444 and RGB5A1 as 16-bit
// values in host order, RGB888 as three bytes, RGBA8888 unchanged. Any other
// format is not a conversion of 32-bit pixels (empty result).
std::vector<std::uint8_t> convertRGBA8888(std::span<const std::uint8_t> rgba, CCPixelFormat format);

// 8-bit coverage as luminance-alpha pairs: luminance 255, alpha the coverage.
std::vector<std::uint8_t> coverageToAI88(std::span<const std::uint8_t> coverage);

} // namespace textures
