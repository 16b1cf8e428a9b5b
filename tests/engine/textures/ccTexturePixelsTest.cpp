// The pixel work behind image textures, byte by byte: drawing an image into a
// texture-sized bitmap and converting 32-bit pixels into the smaller formats.

#include "engine/textures/ccTexturePixels.h"

#include <gtest/gtest.h>

#include "platform/image/Image.h"
#include "tests/engine/textures/TextureTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using texturetest::makeImage;
using texturetest::Rgba;

struct Conversion {
    CCPixelFormat format;
    Bytes expected; // for the two pixels below
};

// Premultiplied R, G, B, A of two pixels: one at alpha 192, one at alpha 127.
const Bytes kTwoPixels = {0xFF, 0x80, 0x40, 0xC0, 0x12, 0x34, 0x56, 0x7F};

class ConvertRGBA8888 : public ::testing::TestWithParam<Conversion> {};

TEST_P(ConvertRGBA8888, PacksEachPixel) {
    EXPECT_EQ(textures::convertRGBA8888(kTwoPixels, GetParam().format), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ConvertRGBA8888,
    ::testing::Values(
        // Unchanged.
        Conversion{CCPixelFormatRGBA8888, kTwoPixels},
        // The first three bytes of every pixel.
        Conversion{CCPixelFormatRGB888, {0xFF, 0x80, 0x40, 0x12, 0x34, 0x56}},
        // 5-6-5 in a little-endian word: 31 << 11 | 32 << 5 | 8 = 0xFC08; 2 << 11 | 13 << 5 | 10 = 0x11AA.
        Conversion{CCPixelFormatRGB565, {0x08, 0xFC, 0xAA, 0x11}},
        // The top nibble of each channel: 0xF84C; 0x1357.
        Conversion{CCPixelFormatRGBA4444, {0x4C, 0xF8, 0x57, 0x13}},
        // 5-5-5 and a set alpha bit at alpha ≥ 128: 31 << 11 | 16 << 6 | 8 << 1 | 1 = 0xFC11;
        // under 128 the whole pixel is dropped.
        Conversion{CCPixelFormatRGB5A1, {0x11, 0xFC, 0x00, 0x00}},
        // Not conversions of 32-bit pixels.
        Conversion{CCPixelFormatA8, {}}, Conversion{CCPixelFormatI8, {}}, Conversion{CCPixelFormatAI88, {}},
        Conversion{CCPixelFormatPVRTC4, {}}),
    [](const ::testing::TestParamInfo<Conversion>& instance) {
        return std::to_string(static_cast<int>(instance.param.format));
    });

TEST(ConvertRGBA8888, RGB5A1AlphaBitStartsAtHalfOpacity) {
    const Bytes belowHalf = {0xFF, 0xFF, 0xFF, 127};
    const Bytes atHalf = {0, 0, 0, 128};
    EXPECT_EQ(textures::convertRGBA8888(belowHalf, CCPixelFormatRGB5A1), (Bytes{0x00, 0x00}));
    EXPECT_EQ(textures::convertRGBA8888(atHalf, CCPixelFormatRGB5A1), (Bytes{0x01, 0x00}));
}

// A 2 × 2 image: a red, green, blue and white pixel at alpha 255, 128, 64 and 0.
platform::Image translucentQuad() {
    return makeImage(2, 2, true, [](std::uint32_t x, std::uint32_t y) -> Rgba {
        const Rgba colours[] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 64}, {255, 255, 255, 0}};
        return colours[y * 2 + x];
    });
}

TEST(DrawImage, PremultipliesIntoTheTopLeftAndLeavesTheRestTransparent) {
    const Bytes bitmap = textures::drawImage(translucentQuad(), 3, 3, false);
    const Bytes expected = {
        255, 0, 0,  255, 0, 128, 0, 128, 0, 0, 0, 0, //
        0,   0, 64, 64,  0, 0,   0, 0,   0, 0, 0, 0, //
        0,   0, 0,  0,   0, 0,   0, 0,   0, 0, 0, 0,
    };
    EXPECT_EQ(bitmap, expected);
}

TEST(DrawImage, AlphaOnlyKeepsTheAlphaChannel) {
    const Bytes bitmap = textures::drawImage(translucentQuad(), 4, 2, true);
    EXPECT_EQ(bitmap, (Bytes{255, 128, 0, 0, 64, 0, 0, 0}));
}

TEST(DrawImage, OpaqueImageIsCopiedAsItIs) {
    const platform::Image image = makeImage(2, 1, false, [](std::uint32_t x, std::uint32_t) -> Rgba {
        return {static_cast<std::uint8_t>(10 + x), 20, 30, 255};
    });
    EXPECT_EQ(textures::drawImage(image, 2, 1, false), (Bytes{10, 20, 30, 255, 11, 20, 30, 255}));
}

// Drawing an image the caller gives up gives the same bitmap as drawing a
// copy; the pixels are taken over only when the bitmap is 32-bit and exactly
// the image's size.
TEST(DrawImage, AnImageGivenUpDrawsTheSameAndIsTakenOnlyWhenItFits) {
    const platform::Image opaque = makeImage(2, 1, false, [](std::uint32_t x, std::uint32_t) -> Rgba {
        return {static_cast<std::uint8_t>(10 + x), 20, 30, 255};
    });
    const struct {
        const char* name;
        platform::Image image;
        std::uint32_t width, height;
        bool alphaOnly;
        bool taken;
    } cases[] = {
        {"translucent, same size", translucentQuad(), 2, 2, false, true},
        {"opaque, same size", opaque, 2, 1, false, true},
        {"translucent, padded", translucentQuad(), 3, 3, false, false},
        {"alpha only", translucentQuad(), 2, 2, true, false},
    };
    for (const auto& c : cases) {
        platform::Image given = c.image;
        const Bytes bitmap = textures::drawImage(std::move(given), c.width, c.height, c.alphaOnly);
        EXPECT_EQ(bitmap, textures::drawImage(c.image, c.width, c.height, c.alphaOnly)) << c.name;
        EXPECT_EQ(given.pixels.empty(), c.taken) << c.name;
    }
}

TEST(CoverageToAI88, WhiteLuminanceWithCoverageAsAlpha) {
    EXPECT_EQ(textures::coverageToAI88(Bytes{0, 7, 255}), (Bytes{255, 0, 255, 7, 255, 255}));
}

} // namespace
