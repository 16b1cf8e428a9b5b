/*
 * Parses version 2 and 3 PVR textures held in memory into a PVRData record whose level entries
 * point into the caller's buffer, which must therefore outlive the record. Each parser reads
 * header fields at fixed byte offsets and maps the stored pixel code through a lookup table to a
 * kLayouts row. It then lets readLevels walk the levels with levelSize, halving the sides each
 * step and refusing any level that reaches past the data's end. pvrFileSize and pvrHeadProblem
 * apply the same header rules to the first kPVRHeaderSize bytes alone, and unpackPVRData tries
 * version 2, then version 3.
 */
#include "engine/support/PVRData.h"
#include "engine/support/ReadFailure.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using support::kPVRHeaderSize;
using support::kPVRNoGLEnum;
using support::PVRCapabilities;
using support::PVRData;

// GL enums by value, so that this file needs no GL headers.
constexpr std::uint32_t kGLAlpha = 0x1906, kGLRGB = 0x1907, kGLRGBA = 0x1908, kGLLuminance = 0x1909,
                        kGLLuminanceAlpha = 0x190A, kGLUnsignedByte = 0x1401, kGLUnsignedShort4444 = 0x8033,
                        kGLUnsignedShort5551 = 0x8034, kGLUnsignedShort565 = 0x8363, kGLBGRA = 0x80E1,
                        kGLRGBPVRTC4 = 0x8C00, kGLRGBPVRTC2 = 0x8C01, kGLRGBAPVRTC4 = 0x8C02,
                        kGLRGBAPVRTC2 = 0x8C03;

// Each enumerator is the index of its row in kLayouts, so the two lists must stay in the same
// order.
enum Layout {
    kBGRA8888,
    kRGBA8888,
    kRGBA4444,
    kRGBA5551,
    kRGB565,
    kRGB888,
    kA8,
    kI8,
    kAI88,
    kPVRTC2RGB,
    kPVRTC2RGBA,
    kPVRTC4RGB,
    kPVRTC4RGBA,
};

// Columns follow _ccPVRTexturePixelFormatInfo. Only the BGRA row pairs internal format RGBA with
// format BGRA, and readLevels recognises it by that pair.
constexpr _ccPVRTexturePixelFormatInfo kLayouts[] = {
    {kGLRGBA, kGLBGRA, kGLUnsignedByte, 32, false, true, CCPixelFormatRGBA8888},
    {kGLRGBA, kGLRGBA, kGLUnsignedByte, 32, false, true, CCPixelFormatRGBA8888},
    {kGLRGBA, kGLRGBA, kGLUnsignedShort4444, 16, false, true, CCPixelFormatRGBA4444},
    {kGLRGBA, kGLRGBA, kGLUnsignedShort5551, 16, false, true, CCPixelFormatRGB5A1},
    {kGLRGB, kGLRGB, kGLUnsignedShort565, 16, false, false, CCPixelFormatRGB565},
    {kGLRGB, kGLRGB, kGLUnsignedByte, 24, false, false, CCPixelFormatRGB888},
    {kGLAlpha, kGLAlpha, kGLUnsignedByte, 8, false, false, CCPixelFormatA8},
    {kGLLuminance, kGLLuminance, kGLUnsignedByte, 8, false, false, CCPixelFormatI8},
    {kGLLuminanceAlpha, kGLLuminanceAlpha, kGLUnsignedByte, 16, false, true, CCPixelFormatAI88},
    {kGLRGBPVRTC2, kPVRNoGLEnum, kPVRNoGLEnum, 2, true, false, CCPixelFormatPVRTC2},
    {kGLRGBAPVRTC2, kPVRNoGLEnum, kPVRNoGLEnum, 2, true, true, CCPixelFormatPVRTC2},
    {kGLRGBPVRTC4, kPVRNoGLEnum, kPVRNoGLEnum, 4, true, false, CCPixelFormatPVRTC4},
    {kGLRGBAPVRTC4, kPVRNoGLEnum, kPVRNoGLEnum, 4, true, true, CCPixelFormatPVRTC4},
};

struct Code2 {
    std::uint32_t type;
    Layout layout;
};
// Matched against the low byte of the header word at byte 16. Only the alpha PVRTC rows can be
// reached from version 2.
constexpr Code2 kVersion2Types[] = {
    {0x1A, kBGRA8888}, {0x12, kRGBA8888},   {0x10, kRGBA4444},   {0x11, kRGBA5551},
    {0x13, kRGB565},   {0x15, kRGB888},     {0x1B, kA8},         {0x16, kI8},
    {0x17, kAI88},     {0x18, kPVRTC2RGBA}, {0x19, kPVRTC4RGBA},
};

struct Code3 {
    std::uint64_t format;
    Layout layout;
};
// Matched against the whole 64-bit word at byte 8. The last four rows use the small values 0 to 3
// to select the PVRTC layouts.
constexpr Code3 kVersion3Formats[] = {
    {0x0808080861726762ULL, kBGRA8888},
    {0x0808080861626772ULL, kRGBA8888},
    {0x0404040461626772ULL, kRGBA4444},
    {0x0105050561626772ULL, kRGBA5551},
    {0x0005060500626772ULL, kRGB565},
    {0x0008080800626772ULL, kRGB888},
    {0x0000000800000061ULL, kA8},
    {0x000000080000006CULL, kI8},
    {0x000008080000616CULL, kAI88},
    {0, kPVRTC2RGB},
    {1, kPVRTC2RGBA},
    {2, kPVRTC4RGB},
    {3, kPVRTC4RGBA},
};

constexpr std::uint32_t kVersion2Tag = 0x21525650;     // "PVR!"
constexpr std::uint32_t kVersion3Version = 0x03525650; // "PVR" 3
constexpr std::uint32_t kVersion3Premultiplied = 2;

// Builds the value byte by byte, so the result depends neither on the host's byte order nor on p
// being aligned.
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::uint64_t le64(const unsigned char* p) {
    return std::uint64_t{le32(p)} | std::uint64_t{le32(p + 4)} << 32;
}

bool isPowerOfTwo(std::uint32_t v) {
    // v & (v - 1) clears the lowest set bit, so 8 & 7 is 0 but 6 & 5 is 4. Zero is excluded first
    // because 0 & (0 - 1) is also 0.
    return v != 0 && (v & (v - 1)) == 0;
}

using support::fail;

// Bytes of one w x h level. PVRTC data comes in blocks (4 x 4 pixels at
// 4 bpp, 8 x 4 at 2 bpp) with at least 2 x 2 blocks per level; other layouts
// are plain rows. nullopt when the size does not fit 64 bits.
std::optional<std::uint64_t> levelSize(const _ccPVRTexturePixelFormatInfo& info, std::uint32_t w,
                                       std::uint32_t h) {
    // Plain layouts count pixels of bpp / 8 bytes each, so a 256 x 256 RGBA4444 level takes 256 *
    // 256 * 2 = 131072 bytes.
    std::uint64_t blocksW = w, blocksH = h, blockBytes = info.bpp / 8;
    if (info.ccPixelFormat == CCPixelFormatPVRTC4 || info.ccPixelFormat == CCPixelFormatPVRTC2) {
        const std::uint32_t blockPixels = info.ccPixelFormat == CCPixelFormatPVRTC4 ? 16 : 32;
        // A 64 x 64 PVRTC4 level is 16 x 16 blocks of 16 * 4 / 8 = 8 bytes, which is 2048 bytes.
        // At 4 x 4 or smaller, the floor of 2 x 2 blocks still gives 32 bytes.
        blocksW = std::max<std::uint64_t>(info.ccPixelFormat == CCPixelFormatPVRTC4 ? w / 4 : w / 8, 2);
        blocksH = std::max<std::uint64_t>(h / 4, 2);
        blockBytes = blockPixels * info.bpp / 8;
    }
    std::uint64_t size = 0;
    // The compiler builtin returns true when the product does not fit, so an absurd header size
    // becomes nullopt instead of a wrapped small number.
    if (__builtin_mul_overflow(blocksW, blocksH, &size) || __builtin_mul_overflow(size, blockBytes, &size))
        return std::nullopt;
    return size;
}

// Records the levels found from `offset` on: `count` levels, or (count 0) as
// many as fill `dataLength` bytes. Every level must lie wholly in the data.
bool readLevels(PVRData& pvr, std::span<const unsigned char> data, std::size_t offset,
                std::uint64_t dataLength, unsigned long count, const PVRCapabilities& caps,
                std::string* error) {
    const _ccPVRTexturePixelFormatInfo& info = *pvr.pixelFormatInfo;
    if (info.internalFormat == kGLRGBA && info.format == kGLBGRA && !caps.supportsBGRA8888) {
        fail(error, "BGRA8888 textures are not supported by this GL");
        return false;
    }
    if (pvr.width == 0 || pvr.height == 0) {
        fail(error, "texture has a zero side");
        return false;
    }
    std::uint32_t w = pvr.width, h = pvr.height;
    std::uint64_t consumed = 0;
    const bool byLength = count == 0;
    // A walk by length ends with the levels exactly filling dataLength, because any level that
    // would pass it fails below. A walk by count stops after count levels and leaves any trailing
    // bytes unused.
    for (unsigned long i = 0; byLength ? consumed < dataLength : i < count; ++i) {
        // This is checked before mipmaps[i] is written, which keeps the index inside the array.
        // Only a walk by length can reach it, since unpackPVRv3Data limits count first.
        if (i == CC_PVRMIPMAP_MAX) {
            fail(error, "more than " + std::to_string(CC_PVRMIPMAP_MAX) + " mipmap levels");
            return false;
        }
        const std::optional<std::uint64_t> size = levelSize(info, w, h);
        // This cannot wrap, because each size added to consumed was no larger than what remained.
        const std::uint64_t remaining = dataLength - consumed;
        // The UINT32_MAX limit exists because CCPVRMipmap stores the length in 32 bits.
        if (!size || *size > remaining || *size > UINT32_MAX) {
            fail(error, "mipmap level " + std::to_string(i) + " is larger than the data left for it");
            return false;
        }
        // Points into the caller's buffer; no bytes are copied.
        pvr.mipmaps[i] = {data.data() + offset + consumed, static_cast<std::uint32_t>(*size)};
        pvr.numberOfMipmaps = i + 1;
        consumed += *size;
        // Sides halve but never drop below 1: 8 x 2 becomes 4 x 1, then 2 x 1, then 1 x 1.
        w = std::max<std::uint32_t>(w / 2, 1);
        h = std::max<std::uint32_t>(h / 2, 1);
    }
    return true;
}

} // namespace

namespace support {

std::optional<PVRData> unpackPVRv2Data(std::span<const unsigned char> data, const PVRCapabilities& caps,
                                       std::string* error) {
    if (data.size() < kPVRHeaderSize) return fail(error, "shorter than a PVR header");
    const unsigned char* p = data.data();
    if (le32(p + 44) != kVersion2Tag) return fail(error, "not a version 2 PVR file");

    PVRData pvr;
    pvr.height = le32(p + 4);
    pvr.width = le32(p + 8);
    // This is enforced only when the GL lacks non-power-of-two support. Otherwise any side passes
    // here, and zero sides are caught in readLevels.
    if (!caps.supportsNPOT && (!isPowerOfTwo(pvr.width) || !isPowerOfTwo(pvr.height)))
        return fail(error, "texture sides are not powers of two");

    const std::uint32_t type = le32(p + 16) & 0xFF;
    const auto row = std::find_if(std::begin(kVersion2Types), std::end(kVersion2Types),
                                  [type](const Code2& c) { return c.type == type; });
    if (row == std::end(kVersion2Types)) return fail(error, "unknown version 2 pixel type");
    pvr.pixelFormatInfo = &kLayouts[row->layout];
    pvr.format = pvr.pixelFormatInfo->ccPixelFormat;
    // Version 2 takes alpha from the header word at byte 40, not from the layout row's alpha flag.
    pvr.hasAlpha = le32(p + 40) != 0;

    const std::uint32_t dataLength = le32(p + 20);
    if (dataLength > data.size() - kPVRHeaderSize)
        return fail(error, "header claims more data than the file holds");
    // With no data, the record is returned with zero levels, and readLevels, with its capability
    // and zero-side checks, is skipped.
    if (dataLength == 0) return pvr;
    if (!readLevels(pvr, data, kPVRHeaderSize, dataLength, 0, caps, error)) return std::nullopt;
    return pvr;
}

std::optional<PVRData> unpackPVRv3Data(std::span<const unsigned char> data, const PVRCapabilities& caps,
                                       std::string* error) {
    if (data.size() < kPVRHeaderSize) return fail(error, "shorter than a PVR header");
    const unsigned char* p = data.data();
    if (le32(p) != kVersion3Version) return fail(error, "not a version 3 PVR file");

    const std::uint64_t code = le64(p + 8);
    const auto row = std::find_if(std::begin(kVersion3Formats), std::end(kVersion3Formats),
                                  [code](const Code3& c) { return c.format == code; });
    if (row == std::end(kVersion3Formats)) return fail(error, "unknown version 3 pixel format");

    PVRData pvr;
    pvr.pixelFormatInfo = &kLayouts[row->layout];
    pvr.format = pvr.pixelFormatInfo->ccPixelFormat;
    pvr.hasAlpha = pvr.pixelFormatInfo->alpha;
    pvr.forcePremultipliedAlpha = true;
    pvr.hasPremultipliedAlpha = (le32(p + 4) & kVersion3Premultiplied) != 0;
    pvr.height = le32(p + 24);
    pvr.width = le32(p + 28);

    const std::uint32_t count = le32(p + 44);
    // Rejecting this here means that readLevels, walking by count, never needs more entries than
    // the array holds.
    if (count > CC_PVRMIPMAP_MAX)
        return fail(error, "more than " + std::to_string(CC_PVRMIPMAP_MAX) + " mipmap levels");
    // Metadata of the length given at byte 48 lies between the header and the levels. The sum is
    // taken in 64 bits, so a large length cannot wrap.
    const std::uint64_t offset = std::uint64_t{kPVRHeaderSize} + le32(p + 48);
    if (offset > data.size()) return fail(error, "metadata runs past the end of the file");
    if (count == 0) return pvr;
    if (!readLevels(pvr, data, static_cast<std::size_t>(offset), data.size() - offset, count, caps, error))
        return std::nullopt;
    return pvr;
}

// Repeats the parsers' arithmetic using header fields only. A version 3 PVRTC4 64 x 64 file with
// three levels and no metadata comes to 52 + 2048 + 512 + 128 = 2740 bytes.
std::optional<std::size_t> pvrFileSize(std::span<const unsigned char> head) {
    if (head.size() < kPVRHeaderSize) return std::nullopt;
    const unsigned char* p = head.data();
    std::uint64_t size = 0;
    if (le32(p + 44) == kVersion2Tag) {
        size = std::uint64_t{kPVRHeaderSize} + le32(p + 20);
    } else if (le32(p) == kVersion3Version) {
        const std::uint64_t code = le64(p + 8);
        const auto row = std::find_if(std::begin(kVersion3Formats), std::end(kVersion3Formats),
                                      [code](const Code3& c) { return c.format == code; });
        const std::uint32_t count = le32(p + 44);
        if (row == std::end(kVersion3Formats) || count > CC_PVRMIPMAP_MAX) return std::nullopt;
        size = std::uint64_t{kPVRHeaderSize} + le32(p + 48);
        std::uint32_t w = le32(p + 28), h = le32(p + 24);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::optional<std::uint64_t> level = levelSize(kLayouts[row->layout], w, h);
            if (!level || __builtin_add_overflow(size, *level, &size)) return std::nullopt;
            w = std::max<std::uint32_t>(w / 2, 1);
            h = std::max<std::uint32_t>(h / 2, 1);
        }
    } else {
        return std::nullopt;
    }
    if (size > SIZE_MAX) return std::nullopt;
    return static_cast<std::size_t>(size);
}

// Uses the same messages the parsers give for the same faults, so a refusal made before the whole
// file is present reads as it would afterwards.
std::optional<std::string> pvrHeadProblem(std::span<const unsigned char> head) {
    if (head.size() < kPVRHeaderSize) return "shorter than a PVR header";
    const unsigned char* p = head.data();
    if (le32(p + 44) == kVersion2Tag) return std::nullopt;
    if (le32(p) != kVersion3Version) return "not a PVR file";
    const std::uint64_t code = le64(p + 8);
    if (std::none_of(std::begin(kVersion3Formats), std::end(kVersion3Formats),
                     [code](const Code3& c) { return c.format == code; }))
        return "unknown version 3 pixel format";
    if (le32(p + 44) > CC_PVRMIPMAP_MAX)
        return "more than " + std::to_string(CC_PVRMIPMAP_MAX) + " mipmap levels";
    return std::nullopt;
}

// Bundles the header length with the two checks above, each wrapped in a lambda.
ExpectedSize pvrExpectedSize() {
    return {kPVRHeaderSize, [](std::span<const unsigned char> head) { return pvrFileSize(head); },
            [](std::span<const unsigned char> head) { return pvrHeadProblem(head); }};
}

std::optional<PVRData> unpackPVRData(std::span<const unsigned char> data, const PVRCapabilities& caps,
                                     std::string* error) {
    // Each parser writes to its own string, so the message can be chosen afterwards by which
    // version the data claims to be.
    std::string error2, error3;
    if (std::optional<PVRData> pvr = unpackPVRv2Data(data, caps, &error2)) return pvr;
    if (std::optional<PVRData> pvr = unpackPVRv3Data(data, caps, &error3)) return pvr;
    if (data.size() < kPVRHeaderSize) return fail(error, "shorter than a PVR header");
    // A file that carries a tag gets the reason from its own version's parser, not the other
    // parser's message that it is not that version.
    if (le32(data.data() + 44) == kVersion2Tag) return fail(error, std::move(error2));
    if (le32(data.data()) == kVersion3Version) return fail(error, std::move(error3));
    return fail(error, "not a PVR file");
}

} // namespace support
