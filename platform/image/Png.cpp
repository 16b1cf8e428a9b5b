// PNG through libpng's simplified interface, which catches libpng's errors
// itself and reports them in the image record: no longjmp crosses our frames.

#include "platform/image/Image.h"
#include "platform/image/ImageInternal.h"

#include <png.h>

#include <algorithm>
#include <new>

namespace platform {

using image_detail::fail;

namespace {

// libpng allocates a chunk's buffer from the length the chunk claims before it
// reads the data, and this build sets no limit: a few bytes claiming a
// two-gigabyte ancillary chunk would be honoured. The whole file is in memory,
// so no chunk up to IEND can be longer than what is left of it.
std::string checkChunkLengths(std::span<const std::uint8_t> data) {
    constexpr std::size_t kSignature = 8, kChunkOverhead = 12; // length, type, CRC
    std::size_t at = kSignature;
    while (data.size() - at >= kChunkOverhead) {
        const std::uint32_t length = std::uint32_t{data[at]} << 24 | std::uint32_t{data[at + 1]} << 16 |
                                     std::uint32_t{data[at + 2]} << 8 | std::uint32_t{data[at + 3]};
        if (length > data.size() - at - kChunkOverhead) return "a chunk runs past the end of the file";
        if (std::equal(data.begin() + static_cast<std::ptrdiff_t>(at + 4),
                       data.begin() + static_cast<std::ptrdiff_t>(at + 8), "IEND"))
            break;
        at += kChunkOverhead + length;
    }
    return {};
}

} // namespace

std::optional<Image> decodePNG(std::span<const std::uint8_t> data, std::string* error,
                               const ImageLimits& limits) {
    if (data.size() >= 8 && png_sig_cmp(data.data(), 0, 8) == 0) {
        const std::string bad = checkChunkLengths(data);
        if (!bad.empty()) return fail(error, "PNG: " + bad);
    }

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), data.size()))
        return fail(error, std::string("PNG: ") + png.message);

    // From here on the record owns libpng state: it is freed on every path.
    struct Release {
        png_image* p;
        ~Release() { png_image_free(p); }
    } release{&png};

    const std::string tooLarge = image_detail::checkSize(png.width, png.height, limits);
    if (!tooLarge.empty()) return fail(error, "PNG: " + tooLarge);

    Image image;
    image.width = png.width;
    image.height = png.height;
    image.hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // 16-bit samples are taken as sRGB like 8-bit ones, not as linear light.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    png.format = PNG_FORMAT_RGBA;
    try {
        image.pixels.resize(std::size_t{png.width} * png.height * 4);
    } catch (const std::bad_alloc&) {
        return fail(error, "PNG: out of memory");
    }
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr))
        return fail(error, std::string("PNG: ") + png.message);
    return image;
}

std::optional<std::vector<std::uint8_t>> encodePNG(const ImageView& view, std::string* error) {
    if (!image_detail::validView(view, error)) return std::nullopt;
    const std::uint8_t* rows = view.pixels;
    std::size_t stride = view.stride;
    std::vector<std::uint8_t> straight;
    if (view.premultiplied) {
        straight.resize(std::size_t{view.width} * view.height * 4);
        for (std::uint32_t y = 0; y < view.height; ++y) {
            const std::uint8_t* s = view.pixels + y * view.stride;
            std::uint8_t* d = straight.data() + std::size_t{y} * view.width * 4;
            for (std::uint32_t x = 0; x < view.width; ++x, s += 4, d += 4) {
                const unsigned a = s[3];
                for (int c = 0; c < 3; ++c)
                    d[c] = a ? static_cast<std::uint8_t>(std::min(255u, (s[c] * 255u + a / 2) / a)) : 0;
                d[3] = s[3];
            }
        }
        rows = straight.data();
        stride = std::size_t{view.width} * 4;
    }

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = view.width;
    png.height = view.height;
    png.format = PNG_FORMAT_RGBA;
    if (stride > PNG_SIZE_MAX / 2 || stride > 0x7FFFFFFF) return fail(error, "PNG: rows too long");
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, rows, static_cast<png_int_32>(stride), nullptr))
        return fail(error, std::string("PNG: ") + png.message);
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, rows, static_cast<png_int_32>(stride),
                                   nullptr))
        return fail(error, std::string("PNG: ") + png.message);
    out.resize(size);
    return out;
}

} // namespace platform
