#pragma once
// PVR texture files, versions 2 and 3: header, pixel layout and the byte
// range of every mipmap level, parsed in place with no GL. The texture class
// uploads the levels from these ranges while the file buffer lives.

#include "engine/support/CCPixelFormat.h"
#include "engine/support/FileData.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// One pixel layout a PVR file may hold, with its GL upload parameters.
struct _ccPVRTexturePixelFormatInfo {
    std::uint32_t internalFormat;
    std::uint32_t format; // unused (kPVRNoGLEnum) for compressed layouts
    std::uint32_t type;   // unused (kPVRNoGLEnum) for compressed layouts
    std::uint32_t bpp;
    bool compressed;
    bool alpha;
    CCPixelFormat ccPixelFormat;
};
using ccPVRTexturePixelFormatInfo = _ccPVRTexturePixelFormatInfo;

// One mipmap level: its bytes inside the file buffer.
struct CCPVRMipmap {
    const unsigned char* address;
    std::uint32_t len;
};

inline constexpr int CC_PVRMIPMAP_MAX = 16;

namespace support {

inline constexpr std::uint32_t kPVRNoGLEnum = 0xFFFFFFFF;
inline constexpr std::size_t kPVRHeaderSize = 52;

// What the GL can take; decides whether some files are usable at all.
struct PVRCapabilities {
    bool supportsNPOT = true;
    bool supportsBGRA8888 = false;
};

struct PVRData {
    std::array<CCPVRMipmap, CC_PVRMIPMAP_MAX> mipmaps{};
    unsigned long numberOfMipmaps = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool hasAlpha = false;
    bool hasPremultipliedAlpha = false;
    // The file itself states whether colours are premultiplied (version 3).
    bool forcePremultipliedAlpha = false;
    CCPixelFormat format = CCPixelFormatRGBA8888;
    const _ccPVRTexturePixelFormatInfo* pixelFormatInfo = nullptr;
};

// Each parser answers nullopt when the data is not of its version or cannot be
// used; every level lies wholly inside `data` and holds exactly the bytes its
// upload reads.
std::optional<PVRData> unpackPVRv2Data(std::span<const unsigned char> data, const PVRCapabilities& caps,
                                       std::string* error = nullptr);
std::optional<PVRData> unpackPVRv3Data(std::span<const unsigned char> data, const PVRCapabilities& caps,
                                       std::string* error = nullptr);
// The length of the PVR file whose header is `head` (kPVRHeaderSize bytes or
// more), as far as the parsers read it: the header, version 3's metadata and
// the levels its header states. nullopt when `head` is no PVR header of a
// known layout. Compressed texture files stop inflating there
// (pvrExpectedSize(), for readTextureFile).
std::optional<std::size_t> pvrFileSize(std::span<const unsigned char> head);
// Why `head` cannot begin a PVR file the parsers take, in their words;
// nullopt when it may. Compressed texture files stop inflating there.
std::optional<std::string> pvrHeadProblem(std::span<const unsigned char> head);
ExpectedSize pvrExpectedSize();

// Version 2 first, then version 3.
std::optional<PVRData> unpackPVRData(std::span<const unsigned char> data, const PVRCapabilities& caps,
                                     std::string* error = nullptr);

} // namespace support
