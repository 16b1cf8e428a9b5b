/*
 * Tests the image codecs. encodePNG and encodeJPEG turn an ImageView (pixels, width, height, row
 * stride, premultiplied flag) into file bytes, and imageFileType tells the two formats apart.
 * decodeImage, decodePNG and decodeImageFile return an RGBA image with a hasAlpha flag, or fail
 * with an error text. PNG must round-trip exactly and JPEG within a small error, with every layout
 * widened to four bytes per pixel. Broken, truncated and oversized files must fail with a message,
 * and the size limits come from the caller's options.
 */
#include "platform/image/Image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

namespace {

using platform::Image;
using platform::ImageView;
using Bytes = std::vector<std::uint8_t>;

// A smooth RGBA picture with alpha falling from left to right.
Bytes picture(std::uint32_t w, std::uint32_t h) {
    Bytes p(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* q = &p[(std::size_t{y} * w + x) * 4];
            // Red runs 0 to 255 across and green 0 to 255 down. The divisions by w - 1 and h - 1
            // need both sides to be at least 2; with w 37, x 36 gives 36*255/36 = 255.
            q[0] = static_cast<std::uint8_t>(x * 255 / (w - 1));
            q[1] = static_cast<std::uint8_t>(y * 255 / (h - 1));
            q[2] = 128;
            // Alpha falls from 255 at x 0 to 55 in the last column.
            q[3] = static_cast<std::uint8_t>(255 - x * 200 / (w - 1));
        }
    return p;
}

ImageView view(const Bytes& pixels, std::uint32_t w, std::uint32_t h, bool premultiplied = false) {
    // The stride is exactly w * 4, so the view is tightly packed.
    return {pixels.data(), w, h, std::size_t{w} * 4, premultiplied};
}

// A PNG in any of libpng's simple formats, written by the fixture itself.
Bytes writePNG(const void* pixels, std::uint32_t w, std::uint32_t h, png_uint_32 format,
               const void* colormap = nullptr, png_uint_32 colormapEntries = 0) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = w;
    png.height = h;
    png.format = format;
    png.colormap_entries = colormapEntries;
    png_alloc_size_t size = 0;
    // The first call, with a null buffer, only reports the size needed; the second writes into a
    // buffer of that size. A row stride of 0 lets libpng derive the stride from the width and
    // format.
    EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, pixels, 0, colormap));
    Bytes out(size);
    EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, pixels, 0, colormap));
    // The vector is trimmed to the size reported by the second write.
    out.resize(size);
    return out;
}

// Writes v big-endian, the byte order PNG uses for its integers.
void put32BE(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

TEST(ImageTest, PngRoundTripKeepsEveryPixel) {
    const Bytes pixels = picture(37, 23);
    const auto png = platform::encodePNG(view(pixels, 37, 23));
    ASSERT_TRUE(png);
    EXPECT_EQ(platform::imageFileType(*png), platform::ImageFileType::PNG);
    const auto image = platform::decodeImage(*png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 37u);
    EXPECT_EQ(image->height, 23u);
    // picture's alpha drops below 255, so hasAlpha must be true.
    EXPECT_TRUE(image->hasAlpha);
    EXPECT_EQ(image->pixels, pixels);
}

TEST(ImageTest, PngLayoutsExpandToRGBAAndReportTransparency) {
    const std::uint8_t rgb[] = {10, 20, 30, 40, 50, 60};
    const std::uint8_t grey[] = {7, 200};
    const std::uint8_t greyAlpha[] = {7, 100, 200, 255};
    // Each colormap entry is four bytes of RGBA.
    const std::uint8_t colormap[] = {255, 0, 0, 255, 0, 0, 255, 0}; // red opaque, blue transparent
    const std::uint8_t indices[] = {0, 1};
    const struct {
        const char* name;
        Bytes file;
        bool hasAlpha;
        Bytes pixels;
    } cases[] = {
        {"RGB", writePNG(rgb, 2, 1, PNG_FORMAT_RGB), false, {10, 20, 30, 255, 40, 50, 60, 255}},
        {"grey", writePNG(grey, 2, 1, PNG_FORMAT_GRAY), false, {7, 7, 7, 255, 200, 200, 200, 255}},
        {"grey and alpha",
         writePNG(greyAlpha, 2, 1, PNG_FORMAT_GA),
         true,
         {7, 7, 7, 100, 200, 200, 200, 255}},
        {"palette with a transparent entry",
         writePNG(indices, 2, 1, PNG_FORMAT_RGBA_COLORMAP, colormap, 2),
         true,
         {255, 0, 0, 255, 0, 0, 255, 0}},
    };
    // Opaque layouts report hasAlpha false and get alpha 255, and a grey value is copied into all
    // three colour channels.
    for (const auto& c : cases) {
        const auto image = platform::decodePNG(c.file);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->hasAlpha, c.hasAlpha) << c.name;
        EXPECT_EQ(image->pixels, c.pixels) << c.name;
    }
}

TEST(ImageTest, PngEncoderDividesOutPremultipliedAlpha) {
    // The first pixel is RGB 128, 64, 0 at alpha 128. Dividing out alpha gives 128*255/128 = 255
    // and 64*255/128 = 127.5, which rounds to 128. The pixel with zero alpha stays all zero.
    const Bytes premultiplied = {128, 64, 0, 128, 0, 0, 0, 0};
    const auto image = platform::decodePNG(*platform::encodePNG(view(premultiplied, 2, 1, true)));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, (Bytes{255, 128, 0, 128, 0, 0, 0, 0}));
}

TEST(ImageTest, JpegRoundTripIsCloseAndOpaque) {
    const Bytes pixels = picture(64, 48);
    const auto jpeg = platform::encodeJPEG(view(pixels, 64, 48), 95);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(platform::imageFileType(*jpeg), platform::ImageFileType::JPEG);
    const auto image = platform::decodeImage(*jpeg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 64u);
    EXPECT_EQ(image->height, 48u);
    EXPECT_FALSE(image->hasAlpha);
    int worst = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // JPEG carries no alpha, so decoded alpha is checked against 255 instead of the source
        // value.
        const int expected = i % 4 == 3 ? 255 : pixels[i];
        worst = std::max(worst, std::abs(image->pixels[i] - expected));
    }
    // 12 is the largest difference allowed on any channel at quality 95.
    EXPECT_LE(worst, 12);
}

// Stray bytes before a marker (a common fault of writers) cost libjpeg a
// warning and nothing else: the pixels are those of the clean file.
TEST(ImageTest, JpegWithExtraneousBytesBeforeAMarkerDecodes) {
    const Bytes pixels = picture(40, 30);
    const Bytes jpeg = *platform::encodeJPEG(view(pixels, 40, 30), 90);
    const auto clean = platform::decodeImage(jpeg);
    ASSERT_TRUE(clean);
    // The offsets of the markers up to the start of the scan, and of the end marker.
    std::vector<std::pair<std::string, std::size_t>> markers;
    // Walks the segments starting just after the start marker. Each segment is FF, a type byte and
    // a big-endian length that counts its own two bytes, so the next marker sits at at + 2 +
    // length.
    for (std::size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF;) {
        char name[8];
        std::snprintf(name, sizeof name, "FF%02X", jpeg[at + 1]);
        // Not right after the start marker, where the file would no longer
        // look like a JPEG at all.
        if (at > 2) markers.emplace_back(name, at);
        // The walk stops at the start of scan, because entropy-coded data follows it rather than
        // further segments.
        if (jpeg[at + 1] == 0xDA) break;
        at += 2 + (std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    }
    ASSERT_GE(markers.size(), 3u); // DQT, SOF, DHT..., SOS
    // The end marker is the file's last two bytes.
    markers.emplace_back("end", jpeg.size() - 2);
    for (const auto& [name, at] : markers) {
        for (const Bytes& stray : {Bytes{0x00}, Bytes{0x12, 0x34, 0x56, 0x00, 0xAB}}) {
            SCOPED_TRACE(name + " after " + std::to_string(stray.size()) + " stray bytes");
            // Builds a copy of the file with the stray bytes spliced in directly before the marker
            // at offset at.
            Bytes damaged(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(at));
            damaged.insert(damaged.end(), stray.begin(), stray.end());
            damaged.insert(damaged.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at), jpeg.end());
            std::string error;
            const auto image = platform::decodeImage(damaged, &error);
            ASSERT_TRUE(image) << error;
            EXPECT_EQ(image->pixels, clean->pixels);
        }
    }
}

TEST(ImageTest, BrokenFilesGiveAnErrorAndNoImage) {
    const Bytes pixels = picture(40, 30);
    const Bytes png = *platform::encodePNG(view(pixels, 40, 30));
    const Bytes jpeg = *platform::encodeJPEG(view(pixels, 40, 30), 90);
    Bytes badCrc = png;
    // Flipping bits in the middle of the file breaks the CRC of the chunk there.
    badCrc[png.size() / 2] ^= 0x55;
    // An ancillary chunk right after the header claiming about 2 GB: the
    // decoder must not allocate what a 100-byte file claims.
    const std::uint8_t claim[] = {0x7E, 0x00, 0x08, 0x01, 's', 'P', 'L', 'T', 'x', 0, 0, 0, 0};
    Bytes hugeChunk(png.size() + sizeof claim);
    // The first 33 bytes are the 8-byte signature plus the 25-byte header chunk (4 length, 4 type,
    // 13 data, 4 CRC); the claim goes right after them.
    std::copy_n(png.begin(), 33, hugeChunk.begin());
    std::copy(std::begin(claim), std::end(claim), hugeChunk.begin() + 33);
    std::copy(png.begin() + 33, png.end(), hugeChunk.begin() + 33 + sizeof claim);
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"not an image", Bytes(64, 'x')},
        {"PNG signature only", Bytes(png.begin(), png.begin() + 8)},
        {"PNG with corrupt data", badCrc},
        {"PNG chunk longer than the file", hugeChunk},
        {"JPEG markers only", Bytes(jpeg.begin(), jpeg.begin() + 4)},
    };
    // Cuts all through the files, header and pixel data alike (a PNG missing
    // only its 12-byte end chunk still holds the whole image).
    for (std::size_t cut = 1; cut < png.size() - 12; cut += 7)
        cases.emplace_back("PNG cut at " + std::to_string(cut), Bytes(png.begin(), png.begin() + cut));
    // JPEG is cut the same way, always stopping before its 2-byte end marker.
    for (std::size_t cut = 1; cut < jpeg.size() - 2; cut += 7)
        cases.emplace_back("JPEG cut at " + std::to_string(cut), Bytes(jpeg.begin(), jpeg.begin() + cut));
    for (const auto& [name, data] : cases) {
        std::string error;
        // Every case must both fail and fill in the error string.
        EXPECT_FALSE(platform::decodeImage(data, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    // Refused from its length alone, before libpng sizes a buffer by it.
    std::string error;
    EXPECT_FALSE(platform::decodeImage(hugeChunk, &error));
    // The message must name the chunk that runs past the end, which shows the length check caught
    // it.
    EXPECT_NE(error.find("runs past the end"), std::string::npos) << error;
}

TEST(ImageTest, OversizedHeadersAreRejectedBeforeDecoding) {
    const Bytes pixels = picture(16, 16);
    // A PNG whose header claims 30000 x 30000 pixels (CRC made valid).
    Bytes png = *platform::encodePNG(view(pixels, 16, 16));
    // The header's width and height sit at offsets 16 and 20. The CRC at 29 is recomputed over the
    // 17 bytes from offset 12 (type plus data), so only the size limit can reject this file.
    put32BE(png, 16, 30000);
    put32BE(png, 20, 30000);
    put32BE(png, 29, static_cast<std::uint32_t>(crc32(0, &png[12], 17)));
    // A JPEG whose frame header claims 60000 x 60000.
    Bytes jpeg = *platform::encodeJPEG(view(pixels, 16, 16), 90);
    std::size_t sof = 2;
    // Searches for the baseline frame marker FF C0. Its segment holds the length at +2, the
    // precision at +4, the height at +5 and the width at +7.
    while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0))
        ++sof;
    ASSERT_LT(sof + 9, jpeg.size());
    // 60000 is written big-endian as the bytes 234 and 96, into both the height and the width.
    jpeg[sof + 5] = jpeg[sof + 7] = 60000 >> 8;
    jpeg[sof + 6] = jpeg[sof + 8] = 60000 & 0xFF;

    for (const Bytes* file : {&png, &jpeg}) {
        std::string error;
        EXPECT_FALSE(platform::decodeImage(*file, &error));
        EXPECT_NE(error.find("too large"), std::string::npos) << error;
    }
    // The limits are the caller's.
    std::string error;
    const Bytes small = *platform::encodePNG(view(pixels, 16, 16));
    EXPECT_FALSE(platform::decodeImage(small, &error, {.maxSide = 15, .maxPixels = 1 << 20}));
    EXPECT_FALSE(platform::decodeImage(small, &error, {.maxSide = 100, .maxPixels = 255}));
    // The limits are inclusive: the 16x16 image passes with maxSide 16 and maxPixels 256, but
    // fails with 15 or with 255.
    EXPECT_TRUE(platform::decodeImage(small, &error, {.maxSide = 16, .maxPixels = 256}));
}

TEST(ImageTest, DecodesFilesAndReportsMissingOnes) {
    std::string error;
    EXPECT_FALSE(platform::decodeImageFile("/nonexistent/picture.png", &error));
    // The error text names the missing file.
    EXPECT_NE(error.find("picture.png"), std::string::npos);
}

TEST(ImageTest, EncodersRejectEmptyViews) {
    const Bytes pixels(16, 0);
    // A default view has no pixels and must be refused.
    EXPECT_FALSE(platform::encodePNG({}));
    // A stride of 4 is shorter than a row of two pixels, which takes 8 bytes.
    EXPECT_FALSE(platform::encodeJPEG({pixels.data(), 2, 2, 4, false}, 90)); // stride shorter than a row
}

} // namespace
