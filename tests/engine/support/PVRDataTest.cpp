/*
 * Tests the PVR texture parsers on files built byte by byte in memory. pvr2 and pvr3 lay out
 * version 2 and version 3 headers followed by filler payloads. Each test feeds them to
 * unpackPVRData, to the version-specific unpackers, or to the size helpers, then checks the
 * format, the flags, the level lengths and the level addresses. Addresses are compared with
 * pointers into the test's own buffer, so the parsed levels must point into the bytes passed in.
 * Broken inputs must give no result and a non-empty error.
 */
#include "engine/support/PVRData.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using support::PVRCapabilities;
using support::PVRData;

// Writes v little-endian, least significant byte first; at + 4 must not exceed b.size().
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A version 2 file: header, then `payload` bytes of pixel data (the stated
// length may differ from what is there).
Bytes pvr2(std::uint32_t w, std::uint32_t h, std::uint32_t type, std::uint32_t dataLength,
           std::size_t payload, std::uint32_t alphaMask = 0) {
    // The buffer is always 52 header bytes plus `payload`, whatever dataLength states, so the two
    // can differ and model files that are cut short.
    Bytes b(52 + payload, 0xAB);
    put32(b, 0, 52);
    put32(b, 4, h);
    put32(b, 8, w);
    // Offset 12 stays 0, yet an 8x8 RGBA file with 340 stated bytes is expected to yield four
    // levels, so the count follows from the sides and the stated length.
    put32(b, 12, 0);
    put32(b, 16, 0x8000 | type); // the high flag bits must not matter
    put32(b, 20, dataLength);
    put32(b, 24, 32);
    for (std::size_t at : {28, 32, 36})
        put32(b, at, 0);
    put32(b, 40, alphaMask);
    put32(b, 44, 0x21525650);
    put32(b, 48, 1);
    return b;
}

Bytes pvr3(std::uint64_t format, std::uint32_t flags, std::uint32_t w, std::uint32_t h, std::uint32_t mipmaps,
           std::uint32_t metadata, std::size_t payload) {
    // Layout is the 52-byte header, then `metadata` bytes, then `payload`; the flags test expects
    // level 0 to begin right after the metadata.
    Bytes b(52 + metadata + payload, 0xCD);
    put32(b, 0, 0x03525650);
    put32(b, 4, flags);
    // The 64-bit format is split into its low word at offset 8 and its high word at offset 12.
    put32(b, 8, static_cast<std::uint32_t>(format));
    put32(b, 12, static_cast<std::uint32_t>(format >> 32));
    put32(b, 16, 0);
    put32(b, 20, 0);
    // Height is written before width, as in pvr2, where height sits at offset 4 and width at
    // offset 8.
    put32(b, 24, h);
    put32(b, 28, w);
    put32(b, 32, 1);
    put32(b, 36, 1);
    put32(b, 40, 1);
    put32(b, 44, mipmaps);
    put32(b, 48, metadata);
    return b;
}

// Changes only the stated metadata length and leaves the buffer's size as it is, so a header can
// claim far more metadata than the file holds.
Bytes withMetadataLength(Bytes b, std::uint32_t length) {
    put32(b, 48, length);
    return b;
}

constexpr std::uint32_t kV2RGBA8888 = 0x12, kV2BGRA8888 = 0x1A, kV2PVRTC4 = 0x19, kV2PVRTC2 = 0x18,
                        kV2A8 = 0x1B;
constexpr std::uint64_t kV3RGBA8888 = 0x0808080861626772ULL, kV3RGB565 = 0x0005060500626772ULL;

// Reads len from the first numberOfMipmaps entries only; any entries past that count are ignored.
std::vector<std::uint32_t> levelLengths(const PVRData& pvr) {
    std::vector<std::uint32_t> out;
    for (unsigned long i = 0; i < pvr.numberOfMipmaps; ++i)
        out.push_back(pvr.mipmaps[i].len);
    return out;
}

TEST(PVRDataTest, TheHeaderGivesTheLengthOfTheFile) {
    // What compressed texture files stop inflating at: what the parsers read,
    // or, for a head they refuse, their reason, said before any pixel is read.
    const struct {
        const char* what;
        Bytes head;
        // The whole file length implied by the head alone, or nullopt when the head is refused.
        std::optional<std::size_t> size;
        const char* problem; // nullptr: the head may begin a PVR file
    } cases[] = {
        {"version 2", pvr2(8, 8, kV2RGBA8888, 340, 0), 52 + 340, nullptr},
        {"version 3, four levels and metadata", pvr3(kV3RGBA8888, 0, 8, 8, 4, 10, 0),
         52 + 10 + 256 + 64 + 16 + 4, nullptr},
        {"version 3, no level", pvr3(kV3RGB565, 0, 8, 8, 0, 0, 0), 52, nullptr},
        {"version 3, unknown layout", pvr3(0x1234, 0, 8, 8, 1, 0, 0), std::nullopt,
         "unknown version 3 pixel format"},
        {"version 3, too many levels", pvr3(kV3RGBA8888, 0, 8, 8, 17, 0, 0), std::nullopt,
         "more than 16 mipmap levels"},
        {"shorter than a header", Bytes(51, 0), std::nullopt, "shorter than a PVR header"},
        {"not a PVR file", Bytes(64, 0), std::nullopt, "not a PVR file"},
    };
    // The heads carry no payload, so sizes come from the header alone: version 3 with four levels
    // gives 52 + 10 metadata + 256 + 64 + 16 + 4 = 402, all derived from the format and sides.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(support::pvrFileSize(c.head), c.size);
        EXPECT_EQ(support::pvrHeadProblem(c.head),
                  c.problem ? std::optional<std::string>(c.problem) : std::nullopt);
        // Only refused heads go to the full parser, and its error text must match pvrHeadProblem
        // word for word.
        if (!c.problem) continue;
        std::string error;
        EXPECT_FALSE(support::unpackPVRData(c.head, {}, &error));
        EXPECT_EQ(error, c.problem) << "the parsers' own words";
    }
    // pvrExpectedSize bundles how many head bytes it needs with the same two checks done above.
    const auto expected = support::pvrExpectedSize();
    EXPECT_EQ(expected.headBytes, support::kPVRHeaderSize);
    // 392 is the 52-byte header plus the 340 data bytes that the header states.
    EXPECT_EQ(expected.fromHead(pvr2(8, 8, kV2RGBA8888, 340, 0)), std::optional<std::size_t>(392));
    EXPECT_EQ(expected.refuses(Bytes(64, 0)), std::optional<std::string>("not a PVR file"));
}

// Four RGBA levels of 8x8, 4x4, 2x2 and 1x1 take 256, 64, 16 and 4 bytes, 340 in all, each
// starting where the one before ends.
TEST(PVRDataTest, Version2LevelsFollowEachOtherInTheFile) {
    const Bytes file = pvr2(8, 8, kV2RGBA8888, 340, 340, 0xFF);
    const auto pvr = support::unpackPVRData(file, {});
    ASSERT_TRUE(pvr);
    EXPECT_EQ(pvr->width, 8u);
    EXPECT_EQ(pvr->height, 8u);
    EXPECT_EQ(pvr->format, CCPixelFormatRGBA8888);
    EXPECT_TRUE(pvr->hasAlpha);
    EXPECT_FALSE(pvr->forcePremultipliedAlpha);
    EXPECT_EQ(levelLengths(*pvr), (std::vector<std::uint32_t>{256, 64, 16, 4}));
    EXPECT_EQ(pvr->mipmaps[0].address, file.data() + 52);
    // Level 3 starts 256 + 64 + 16 = 336 bytes into the data.
    EXPECT_EQ(pvr->mipmaps[3].address, file.data() + 52 + 336);
}

// In the RGBA 8x2 chain the levels are 8x2, 4x1, 2x1 and 1x1, so 64, 16, 8 and 4 bytes. PVRTC4 at
// 16x16 is 128 bytes at four bits a pixel, and every smaller level drops to the 32-byte floor.
TEST(PVRDataTest, LevelSizesByLayout) {
    const struct {
        const char* name;
        Bytes file;
        std::vector<std::uint32_t> lengths;
    } cases[] = {
        // Plain rows: a level two pixels wide and one high is 8 bytes, not two blocks.
        {"RGBA 8x2 chain", pvr2(8, 2, kV2RGBA8888, 92, 92), {64, 16, 8, 4}},
        {"A8 3x5", pvr2(3, 5, kV2A8, 15, 15), {15}},
        // PVRTC levels never hold fewer than 2 x 2 blocks of 8 bytes.
        {"PVRTC4 1x1", pvr2(1, 1, kV2PVRTC4, 32, 32), {32}},
        {"PVRTC4 16x16 chain", pvr2(16, 16, kV2PVRTC4, 128 + 4 * 32, 256), {128, 32, 32, 32, 32}},
        {"PVRTC2 32x8", pvr2(32, 8, kV2PVRTC2, 64, 64), {64}},
        {"v3 RGB565 4x4 with metadata", pvr3(kV3RGB565, 0, 4, 4, 3, 20, 32 + 8 + 2), {32, 8, 2}},
        {"v3 PVRTC2 RGB 8x8", pvr3(0, 0, 8, 8, 1, 0, 32), {32}},
    };
    // Each payload is the sum of the expected lengths. For example, version 3 RGB565 at 4x4 gives
    // 32, 8 and 2 bytes after its 20 metadata bytes, so a miscount shows up as a refusal or a
    // wrong list.
    for (const auto& c : cases) {
        const auto pvr = support::unpackPVRData(c.file, {});
        ASSERT_TRUE(pvr) << c.name;
        EXPECT_EQ(levelLengths(*pvr), c.lengths) << c.name;
    }
}

// A stated data length of zero is accepted and gives zero levels, not an error.
TEST(PVRDataTest, Version2WithoutDataHasNoLevels) {
    const auto pvr = support::unpackPVRv2Data(pvr2(4, 4, kV2RGBA8888, 0, 0), {});
    ASSERT_TRUE(pvr);
    EXPECT_EQ(pvr->numberOfMipmaps, 0u);
}

// Flags value 2 marks premultiplied alpha; the level starts at 52 + 12 metadata bytes = 64.
TEST(PVRDataTest, Version3FlagsAndMetadata) {
    const Bytes file = pvr3(kV3RGBA8888, 2, 2, 2, 1, 12, 16);
    const auto premultiplied = support::unpackPVRData(file, {});
    ASSERT_TRUE(premultiplied);
    EXPECT_TRUE(premultiplied->hasPremultipliedAlpha);
    EXPECT_TRUE(premultiplied->forcePremultipliedAlpha);
    EXPECT_TRUE(premultiplied->hasAlpha);
    EXPECT_EQ(premultiplied->mipmaps[0].address, file.data() + 64);

    // Both version 3 files expect forcePremultipliedAlpha whatever the flag; RGB565 has no alpha
    // channel, so hasAlpha is false.
    const auto straight = support::unpackPVRv3Data(pvr3(kV3RGB565, 0, 2, 2, 1, 0, 8), {});
    ASSERT_TRUE(straight);
    EXPECT_FALSE(straight->hasPremultipliedAlpha);
    EXPECT_TRUE(straight->forcePremultipliedAlpha);
    EXPECT_FALSE(straight->hasAlpha);
    EXPECT_EQ(straight->format, CCPixelFormatRGB565);
}

// BGRA8888 is refused unless the capabilities allow it. A 3x4 image is refused with NPOT support
// off and accepted with default capabilities.
TEST(PVRDataTest, CapabilitiesDecide) {
    const Bytes bgra = pvr2(2, 2, kV2BGRA8888, 16, 16);
    EXPECT_FALSE(support::unpackPVRData(bgra, {.supportsNPOT = true, .supportsBGRA8888 = false}));
    EXPECT_TRUE(support::unpackPVRData(bgra, {.supportsNPOT = true, .supportsBGRA8888 = true}));
    const Bytes npot = pvr2(3, 4, kV2RGBA8888, 48, 48);
    EXPECT_FALSE(support::unpackPVRData(npot, {.supportsNPOT = false, .supportsBGRA8888 = false}));
    EXPECT_TRUE(support::unpackPVRData(npot, {}));
}

// Worked limits: 8x8 RGBA level 0 needs 256 bytes but gets 100, and 338 leaves the 1x1 level 2
// bytes short of 340. 68 bytes of 1x1 would be 17 four-byte levels, 4x4 RGBA needs 64 but has 63,
// and three levels need 64 + 16 + 4 = 84 against 80.
TEST(PVRDataTest, RejectsBrokenFilesWithoutReadingPastThem) {
    // Cut to 51 bytes, one short of the 52-byte header.
    Bytes shortV2 = pvr2(4, 4, kV2RGBA8888, 64, 64);
    shortV2.resize(51);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", shortV2},
        {"not a PVR file", Bytes(100, 0x11)},
        {"v2 unknown pixel type", pvr2(4, 4, 0x42, 64, 64)},
        {"v2 claims more data than the file holds", pvr2(4, 4, kV2RGBA8888, 64, 63)},
        {"v2 data too short for level 0", pvr2(8, 8, kV2RGBA8888, 100, 100)},
        {"v2 data too short for the last level", pvr2(8, 8, kV2RGBA8888, 338, 338)},
        {"v2 more than 16 levels", pvr2(1, 1, kV2RGBA8888, 17 * 4, 17 * 4)},
        {"v2 zero width", pvr2(0, 4, kV2RGBA8888, 16, 16)},
        {"v2 sides overflow", pvr2(0xFFFFFFFF, 0xFFFFFFFF, kV2RGBA8888, 16, 16)},
        {"v3 unknown pixel format", pvr3(0x0808080861626773ULL, 0, 2, 2, 1, 0, 16)},
        {"v3 metadata past the end", withMetadataLength(pvr3(kV3RGBA8888, 0, 2, 2, 1, 0, 16), 0xFFFFFFF0)},
        {"v3 more than 16 levels", pvr3(kV3RGBA8888, 0, 1, 1, 17, 0, 17 * 4)},
        {"v3 level past the end", pvr3(kV3RGBA8888, 0, 4, 4, 1, 0, 63)},
        {"v3 chain past the end", pvr3(kV3RGBA8888, 0, 4, 4, 3, 0, 64 + 16)},
        {"v3 sides overflow", pvr3(kV3RGBA8888, 0, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0, 16)},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(support::unpackPVRData(c.file, {}, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

} // namespace
