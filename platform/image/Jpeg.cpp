// JPEG through libjpeg-turbo. libjpeg reports errors by calling an exit hook
// that must not return; ours longjmps back to the setjmp of the step that
// called libjpeg. Each such step is a function of its own whose frame holds
// nothing with a destructor, and every object that outlives a jump lives in the
// caller's codec record, so a jump never skips a destructor.

#include "platform/image/Image.h"
#include "platform/image/ImageInternal.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace platform {

using image_detail::fail;

namespace {

// Progressive files can hold any number of scans, each a full pass over the
// coefficients; real encoders write about ten.
constexpr int kMaxScans = 256;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (level -1) that mean pixels are missing or made up: the file or a
// scan cut short, or entropy-coded data that does not decode. libjpeg would
// fill the rest with grey and call it a success. Every other warning (stray
// bytes before a marker, an unknown JFIF revision or Adobe transform, a bad
// ICC chunk, an odd progression) leaves the pixels whole; libjpeg recovers
// from it and so does every image viewer.
bool isFatalWarning(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
    default:
        return false;
    }
}

void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && isFatalWarning(cinfo->err->msg_code)) onError(cinfo);
}

void installErrors(ErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.message[0] = '\0';
}

struct Decoder {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    bool created = false;
    ~Decoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

void onProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor) return;
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "more than %d scans", kMaxScans);
        std::longjmp(err->jump, 1);
    }
}

bool readHeader(Decoder& d, const std::uint8_t* data, std::size_t size) {
    if (setjmp(d.err.jump)) return false;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.progress = &d.progress;
    jpeg_mem_src(&d.cinfo, data, size);
    jpeg_read_header(&d.cinfo, TRUE);
    return true;
}

// Writes RGBA rows, or CMYK rows when the file is CMYK or YCCK (libjpeg
// converts those to nothing else).
bool readPixels(Decoder& d, std::uint8_t* out, std::size_t rowBytes) {
    if (setjmp(d.err.jump)) return false;
    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&d.cinfo);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        JSAMPROW row = out + std::size_t{d.cinfo.output_scanline} * rowBytes;
        jpeg_read_scanlines(&d.cinfo, &row, 1);
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

struct Encoder {
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    unsigned char* memory = nullptr; // owned by us once libjpeg made it
    unsigned long memorySize = 0;
    bool created = false;
    ~Encoder() {
        if (created) jpeg_destroy_compress(&cinfo);
        std::free(memory);
    }
};

bool writePixels(Encoder& e, const ImageView& view, int quality) {
    if (setjmp(e.err.jump)) return false;
    jpeg_create_compress(&e.cinfo);
    e.created = true;
    jpeg_mem_dest(&e.cinfo, &e.memory, &e.memorySize);
    e.cinfo.image_width = view.width;
    e.cinfo.image_height = view.height;
    e.cinfo.input_components = 4;
    e.cinfo.in_color_space = JCS_EXT_RGBX; // alpha ignored
    jpeg_set_defaults(&e.cinfo);
    jpeg_set_quality(&e.cinfo, quality, TRUE);
    jpeg_start_compress(&e.cinfo, TRUE);
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        JSAMPROW row =
            const_cast<std::uint8_t*>(view.pixels + std::size_t{e.cinfo.next_scanline} * view.stride);
        jpeg_write_scanlines(&e.cinfo, &row, 1);
    }
    jpeg_finish_compress(&e.cinfo);
    return true;
}

} // namespace

std::optional<Image> decodeJPEG(std::span<const std::uint8_t> data, std::string* error,
                                const ImageLimits& limits) {
    if (data.empty()) return fail(error, "JPEG: no data");
    Decoder d;
    installErrors(d.err);
    d.cinfo.err = &d.err.pub;
    d.progress.progress_monitor = onProgress;
    if (!readHeader(d, data.data(), data.size())) return fail(error, std::string("JPEG: ") + d.err.message);

    const std::string tooLarge = image_detail::checkSize(d.cinfo.image_width, d.cinfo.image_height, limits);
    if (!tooLarge.empty()) return fail(error, "JPEG: " + tooLarge);

    Image image;
    image.width = d.cinfo.image_width;
    image.height = d.cinfo.image_height;
    try {
        image.pixels.resize(std::size_t{image.width} * image.height * 4);
    } catch (const std::bad_alloc&) {
        return fail(error, "JPEG: out of memory");
    }
    if (!readPixels(d, image.pixels.data(), std::size_t{image.width} * 4))
        return fail(error, std::string("JPEG: ") + d.err.message);
    if (d.cinfo.output_width != image.width || d.cinfo.output_height != image.height)
        return fail(error, "JPEG: unexpected output size");

    if (d.cinfo.out_color_space == JCS_CMYK) {
        // Adobe's files store CMYK inverted, which is the common case.
        const bool inverted = d.cinfo.saw_Adobe_marker;
        for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
            std::uint8_t* p = &image.pixels[i];
            unsigned c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            p[0] = static_cast<std::uint8_t>((c * k + 127) / 255);
            p[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            p[2] = static_cast<std::uint8_t>((y * k + 127) / 255);
            p[3] = 255;
        }
    }
    return image;
}

std::optional<std::vector<std::uint8_t>> encodeJPEG(const ImageView& view, int quality, std::string* error) {
    if (!image_detail::validView(view, error)) return std::nullopt;
    if (view.width > JPEG_MAX_DIMENSION || view.height > JPEG_MAX_DIMENSION)
        return fail(error, "JPEG: image too large");
    Encoder e;
    installErrors(e.err);
    e.cinfo.err = &e.err.pub;
    if (!writePixels(e, view, std::clamp(quality, 0, 100)))
        return fail(error, std::string("JPEG: ") + e.err.message);
    return std::vector<std::uint8_t>(e.memory, e.memory + e.memorySize);
}

} // namespace platform
