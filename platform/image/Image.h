#pragma once
// Decoding PNG and JPEG files into 8-bit RGBA pixels, and encoding pixels
// back into either format. Decoding stops at the header when the image is
// larger than the limits allow, so no file can make us allocate without bound.
// Everything the texture code decides (premultiplication, pixel format,
// padding, GL size limits) is left to it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

// A decoded image: width x height pixels of R, G, B, A bytes, rows top first
// and tightly packed, colours not premultiplied.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The file carries transparency (an alpha channel or a transparent
    // colour); opaque images have alpha 255 everywhere.
    bool hasAlpha = false;
    std::vector<std::uint8_t> pixels;
};

enum class ImageFileType { Unknown, PNG, JPEG };

// Checked against the header before any pixel is decoded.
struct ImageLimits {
    std::uint32_t maxSide = 32768;
    std::uint64_t maxPixels = std::uint64_t{1} << 26; // 256 MiB of RGBA
};

// The type by the file's signature.
ImageFileType imageFileType(std::span<const std::uint8_t> data);

// Every decoder answers nullopt, with a message in `error` when given, for
// data it cannot read: wrong type, truncated, corrupt or too large.
std::optional<Image> decodeImage(std::span<const std::uint8_t> data, std::string* error = nullptr,
                                 const ImageLimits& limits = {});
std::optional<Image> decodePNG(std::span<const std::uint8_t> data, std::string* error = nullptr,
                               const ImageLimits& limits = {});
std::optional<Image> decodeJPEG(std::span<const std::uint8_t> data, std::string* error = nullptr,
                                const ImageLimits& limits = {});
std::optional<Image> decodeImageFile(const std::string& path, std::string* error = nullptr,
                                     const ImageLimits& limits = {});

// Pixels to encode: R, G, B, A bytes, rows top first, `stride` bytes apart.
struct ImageView {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;
    // Colours are premultiplied by alpha (as read back from GL); the PNG
    // encoder divides them out, JPEG (which has no alpha) keeps them as they
    // are, which shows them over black.
    bool premultiplied = false;
};

std::optional<std::vector<std::uint8_t>> encodePNG(const ImageView& image, std::string* error = nullptr);
// `quality` from 0 to 100.
std::optional<std::vector<std::uint8_t>> encodeJPEG(const ImageView& image, int quality,
                                                    std::string* error = nullptr);

} // namespace platform
