/*
 * Picks a decoder by the first bytes of the data and holds the size and view checks that the PNG
 * and JPEG codecs share. decodeImageFile reads the whole file, decodeImage sends the bytes to
 * decodePNG or decodeJPEG by their signature, and a failed decode gets the path put in front of
 * its message.
 */
#include "platform/image/Image.h"

#include "platform/core/ReadFile.h"

#include "platform/image/ImageInternal.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace platform {

namespace image_detail {

std::string checkSize(std::uint64_t width, std::uint64_t height, const ImageLimits& limits) {
    if (width == 0 || height == 0) return "image has no pixels";
    // The sides are tested first, so with the default limits the product is at most 2^30 and
    // cannot wrap; 10000 x 10000 passes the side test but its 10^8 pixels exceed 2^26.
    if (width > limits.maxSide || height > limits.maxSide || width * height > limits.maxPixels)
        return "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is too large";
    return {};
}

bool validView(const ImageView& image, std::string* error) {
    if (!image.pixels || image.width == 0 || image.height == 0) {
        fail(error, "no pixels to encode");
        return false;
    }
    // Rows may be padded but not short: a 3-pixel row needs a stride of at least 12 bytes.
    if (image.stride < std::size_t{image.width} * 4) {
        fail(error, "row stride shorter than a row");
        return false;
    }
    return true;
}

} // namespace image_detail

ImageFileType imageFileType(std::span<const std::uint8_t> data) {
    static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.size() >= sizeof png && std::memcmp(data.data(), png, sizeof png) == 0)
        return ImageFileType::PNG;
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFileType::JPEG;
    return ImageFileType::Unknown;
}

std::optional<Image> decodeImage(std::span<const std::uint8_t> data, std::string* error,
                                 const ImageLimits& limits) {
    switch (imageFileType(data)) {
    case ImageFileType::PNG:
        return decodePNG(data, error, limits);
    case ImageFileType::JPEG:
        return decodeJPEG(data, error, limits);
    case ImageFileType::Unknown:
        break;
    }
    return image_detail::fail(error, "not a PNG or JPEG image");
}

std::optional<Image> decodeImageFile(const std::string& path, std::string* error, const ImageLimits& limits) {
    auto data = readWholeFile(path, error);
    if (!data) return std::nullopt;
    std::optional<Image> image = decodeImage(*data, error, limits);
    // Only decode errors get the path here; a failed read has already returned with whatever
    // message readWholeFile left.
    if (!image && error) *error = path + ": " + *error;
    return image;
}

} // namespace platform
