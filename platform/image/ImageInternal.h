#pragma once
// Shared by the PNG and JPEG codecs.

#include "platform/image/Image.h"

namespace platform::image_detail {

inline std::nullopt_t fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
}

// An error message when width x height breaks the limits, else empty.
std::string checkSize(std::uint64_t width, std::uint64_t height, const ImageLimits& limits);

bool validView(const ImageView& image, std::string* error);

} // namespace platform::image_detail
