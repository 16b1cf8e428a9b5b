/*
 * Turns a decoded RGBA image into the bytes a texture upload takes. drawImage copies the image, or
 * premultiplies it, into a bitmap of the texture's size; convertRGBA8888 packs those 32-bit pixels
 * into a smaller format; coverageToAI88 widens 8-bit coverage into luminance-alpha pairs. The
 * rvalue drawImage reuses the image's own buffer when it can and otherwise hands over to the
 * copying one. No GL is called here.
 */
#include "engine/textures/ccTexturePixels.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/image/Image.h"

namespace textures {

namespace {

// memcpy stores the value in host byte order and does not need out to be 2-byte aligned.
void put16(std::uint8_t* out, std::uint16_t v) {
    std::memcpy(out, &v, sizeof v);
}

} // namespace

std::vector<std::uint8_t> drawImage(const platform::Image& image, std::uint32_t width, std::uint32_t height,
                                    bool alphaOnly) {
    const std::size_t bytesPerPixel = alphaOnly ? 1 : 4;
    // The size is computed in size_t so that a large texture does not wrap: 40000 × 40000 × 4 is
    // over 6 billion, past 32 bits.
    std::vector<std::uint8_t> bitmap(std::size_t{width} * height * bytesPerPixel, 0);
    // Clipping to the smaller of the two sizes keeps the loops inside both buffers; the rows and
    // columns past it stay zero.
    const std::uint32_t w = std::min(image.width, width), h = std::min(image.height, height);
    for (std::uint32_t y = 0; y < h; ++y) {
        // Source rows step by the image's width and destination rows by the bitmap's: a 100-pixel
        // image in a 128-pixel bitmap moves 400 and 512 bytes per row.
        const std::uint8_t* in = image.pixels.data() + std::size_t{y} * image.width * 4;
        std::uint8_t* out = bitmap.data() + std::size_t{y} * width * bytesPerPixel;
        if (alphaOnly) {
            for (std::uint32_t x = 0; x < w; ++x)
                out[x] = in[4 * x + 3];
        } else if (!image.hasAlpha) {
            // An opaque image needs no premultiplying, so each row is copied whole.
            std::memcpy(out, in, std::size_t{w} * 4);
        } else {
            for (std::uint32_t x = 0; x < w; ++x, in += 4, out += 4) {
                const unsigned a = in[3];
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<std::uint8_t>((in[c] * a + 127) / 255);
                out[3] = static_cast<std::uint8_t>(a);
            }
        }
    }
    return bitmap;
}

std::vector<std::uint8_t> drawImage(platform::Image&& image, std::uint32_t width, std::uint32_t height,
                                    bool alphaOnly) {
    const std::size_t bytes = std::size_t{width} * height * 4;
    // The buffer can be taken only when it already has the bitmap's exact layout; alpha-only
    // output, a different size or too short a pixel buffer go through the copying version.
    if (alphaOnly || width != image.width || height != image.height || image.pixels.size() < bytes)
        return drawImage(static_cast<const platform::Image&>(image), width, height, alphaOnly);
    std::vector<std::uint8_t> bitmap = std::move(image.pixels);
    // The moved-from vector is cleared so that the image is definitely left empty.
    image.pixels.clear();
    // Any bytes past width × height × 4 are cut off.
    bitmap.resize(bytes);
    if (image.hasAlpha) {
        for (std::uint8_t* p = bitmap.data(); p != bitmap.data() + bytes; p += 4) {
            const unsigned a = p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
        }
    }
    return bitmap;
}

std::vector<std::uint8_t> convertRGBA8888(std::span<const std::uint8_t> rgba, CCPixelFormat format) {
    // A trailing partial pixel, when the size is not a multiple of 4, is ignored.
    const std::size_t pixels = rgba.size() / 4;
    const std::uint8_t* in = rgba.data();
    std::vector<std::uint8_t> out;
    switch (format) {
    case CCPixelFormatRGBA8888:
        out.assign(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(pixels * 4));
        break;
    case CCPixelFormatRGB888:
        out.resize(pixels * 3);
        for (std::size_t i = 0; i < pixels; ++i)
            std::memcpy(&out[3 * i], in + 4 * i, 3);
        break;
    case CCPixelFormatRGB565:
        out.resize(pixels * 2);
        for (std::size_t i = 0; i < pixels; ++i, in += 4)
            put16(&out[2 * i],
                  static_cast<std::uint16_t>((in[0] >> 3) << 11 | (in[1] >> 2) << 5 | in[2] >> 3));
        break;
    case CCPixelFormatRGBA4444:
        out.resize(pixels * 2);
        for (std::size_t i = 0; i < pixels; ++i, in += 4)
            put16(&out[2 * i], static_cast<std::uint16_t>((in[0] >> 4) << 12 | (in[1] >> 4) << 8 |
                                                          (in[2] >> 4) << 4 | in[3] >> 4));
        break;
    case CCPixelFormatRGB5A1:
        out.resize(pixels * 2);
        for (std::size_t i = 0; i < pixels; ++i, in += 4) {
            // A pixel under half opacity is dropped whole, colour included.
            const std::uint16_t v = in[3] >= 128
                                        ? static_cast<std::uint16_t>((in[0] >> 3) << 11 | (in[1] >> 3) << 6 |
                                                                     (in[2] >> 3) << 1 | 1)
                                        : 0;
            put16(&out[2 * i], v);
        }
        break;
    default:
        break;
    }
    return out;
}

std::vector<std::uint8_t> coverageToAI88(std::span<const std::uint8_t> coverage) {
    std::vector<std::uint8_t> out(coverage.size() * 2);
    for (std::size_t i = 0; i < coverage.size(); ++i) {
        // Luminance is fixed at 255, so the shape lives only in the alpha byte.
        out[2 * i] = 255;
        out[2 * i + 1] = coverage[i];
    }
    return out;
}

} // namespace textures
