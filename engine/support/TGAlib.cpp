/*
 * Reads a TGA image from a path or an open stream into an sImageTGA whose status reports the
 * outcome. tgaReadStream runs the steps in order. First tgaReadHeader parses the 18-byte header
 * and seeks past the ID and colour map, and the type and depth are checked. The claimed size is
 * then bounded by the bytes left in the stream before the pixels are allocated. Finally the pixels
 * are read raw or run-length decoded with red and blue swapped, and are flipped if the rows were
 * stored top to bottom.
 */
#include "engine/support/TGAlib.h"
#include "platform/core/ReadFile.h"

#include <algorithm>
#include <new>

#include <unistd.h>

namespace {

// Bytes the stream still holds from its current position, or -1 when it
// cannot say.
long remainingBytes(std::FILE* file) {
    const long here = std::ftell(file);
    // Measures by seeking to the end and then back to the starting position, so later reads begin
    // where they would have. A stream that cannot tell or seek yields -1.
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
    return end - here;
}

// Lets each step set the status and return false in one statement.
bool fail(sImageTGA* info, int status) {
    info->status = status;
    return false;
}

// Blue-green-red as stored, red-green-blue as used.
void swapRedAndBlue(std::uint8_t* pixel, int bytesPerPixel) {
    // Only pixels of 3 or 4 bytes are swapped; 8- and 16-bit pixels stay as stored.
    if (bytesPerPixel >= 3) std::swap(pixel[0], pixel[2]);
}

// Allocates the pixels of a checked image; false (status 4) when memory fails.
bool allocatePixels(sImageTGA* info) {
    try {
        // The size is computed in size_t and the buffer is zero-filled. std::bad_alloc becomes
        // status 4 instead of escaping.
        info->imageData.assign(
            std::size_t(info->width) * std::size_t(info->height) * std::size_t(info->bytesPerPixel()), 0);
    } catch (const std::bad_alloc&) {
        return fail(info, TGA_ERROR_MEMORY);
    }
    return true;
}

} // namespace

bool tgaReadHeader(std::FILE* file, sImageTGA* info) {
    std::uint8_t h[18];
    if (std::fread(h, 1, sizeof h, file) != sizeof h) return fail(info, TGA_ERROR_READING_FILE);
    // Header numbers are little-endian 16-bit values, so width and height stay within 0 to 65535.
    const auto u16 = [&](int at) { return int(h[at]) | int(h[at + 1]) << 8; };
    const int idLength = h[0];
    const int colourMapType = h[1];
    info->type = h[2];
    const int colourMapLength = u16(5);
    const int colourMapEntryBits = h[7];
    info->width = u16(12);
    info->height = u16(14);
    info->pixelDepth = h[16];
    info->flipped = (h[17] & 0x20) ? 1 : 0;
    // The pixels start after the image ID and the colour map, which a
    // true-colour image may carry too.
    long skip = idLength;
    // Entry bits round up to whole bytes, so 256 entries of 15 bits take 256 * 2 = 512 bytes.
    if (colourMapType == 1) skip += long(colourMapLength) * ((colourMapEntryBits + 7) / 8);
    if (skip > 0 && std::fseek(file, skip, SEEK_CUR) != 0) return fail(info, TGA_ERROR_READING_FILE);
    return true;
}

bool tgaReadPixels(std::FILE* file, sImageTGA* info) {
    const std::size_t size = info->imageData.size();
    // Reads exactly the allocated size, so allocatePixels must run first.
    if (std::fread(info->imageData.data(), 1, size, file) != size) return fail(info, TGA_ERROR_READING_FILE);
    const int bpp = info->bytesPerPixel();
    if (bpp >= 3)
        for (std::size_t i = 0; i + std::size_t(bpp) <= size; i += std::size_t(bpp))
            swapRedAndBlue(&info->imageData[i], bpp);
    return true;
}

bool tgaReadRlePixels(std::FILE* file, sImageTGA* info) {
    const int bpp = info->bytesPerPixel();
    const std::size_t total = std::size_t(info->width) * std::size_t(info->height);
    std::uint8_t pixel[4] = {0, 0, 0, 0};
    int packetLeft = 0;
    bool run = false;
    for (std::size_t i = 0; i < total; ++i) {
        // In a raw packet every pixel is read. In a run only the first is read, and the kept pixel
        // buffer repeats it. A new header forces a read either way.
        bool readPixel = !run;
        if (packetLeft == 0) {
            const int header = std::fgetc(file);
            if (header == EOF) return fail(info, TGA_ERROR_READING_FILE);
            run = (header & 0x80) != 0;
            // The low seven bits hold the count minus one, so a packet covers 1 to 128 pixels.
            packetLeft = (header & 0x7F) + 1;
            readPixel = true;
        }
        if (readPixel) {
            if (std::fread(pixel, 1, std::size_t(bpp), file) != std::size_t(bpp))
                return fail(info, TGA_ERROR_READING_FILE);
            swapRedAndBlue(pixel, bpp);
        }
        // imageData must already hold width × height × bpp bytes. A packet that runs past the last
        // pixel is simply not finished.
        std::copy_n(pixel, bpp, &info->imageData[i * std::size_t(bpp)]);
        --packetLeft;
    }
    return true;
}

void tgaFlipRows(sImageTGA* info) {
    const std::size_t row = std::size_t(info->width) * std::size_t(info->bytesPerPixel());
    auto* data = info->imageData.data();
    // Swaps row y with row height - 1 - y. For height 5 that pairs 0 with 4 and 1 with 3, and
    // leaves the middle row alone.
    for (int y = 0; y < info->height / 2; ++y)
        std::swap_ranges(data + std::size_t(y) * row, data + std::size_t(y + 1) * row,
                         data + std::size_t(info->height - 1 - y) * row);
    info->flipped = 0;
}

std::unique_ptr<sImageTGA> tgaReadStream(std::FILE* file) {
    auto info = std::make_unique<sImageTGA>();
    if (!tgaReadHeader(file, info.get())) return info;
    // Type 1 is tested before the general type check so that colour-mapped files get status 3
    // rather than 5. The type check also comes before the depth check.
    if (info->type == 1) {
        info->status = TGA_ERROR_INDEXED_COLOR;
        return info;
    }
    const bool supportedDepth =
        info->pixelDepth == 8 || info->pixelDepth == 16 || info->pixelDepth == 24 || info->pixelDepth == 32;
    if (info->type != 2 && info->type != 3 && info->type != 10) {
        info->status = TGA_ERROR_COMPRESSED_FILE;
        return info;
    }
    if (!supportedDepth) {
        info->status = TGA_ERROR_PIXEL_DEPTH;
        return info;
    }
    // Computed in 64 bits, because the product of two sides up to 65535 and 4 bytes could overflow
    // int.
    const std::uint64_t bytes =
        std::uint64_t(info->width) * std::uint64_t(info->height) * std::uint64_t(info->bytesPerPixel());
    const std::uint64_t pixels = std::uint64_t(info->width) * std::uint64_t(info->height);
    if (info->type == 10) {
        if (pixels > kTGAMaxPixels) {
            info->status = TGA_ERROR_MEMORY;
            return info;
        }
        // A run packet (a byte and a pixel) gives at most 128 pixels: a header
        // that asks for more than the file can give is a file cut short, found
        // before the pixels are allocated.
        const long left = remainingBytes(file);
        // Each packet takes at least 1 + bpp bytes and yields at most 128 pixels. With 100 bytes
        // left at 4 bytes per pixel, that allows (100 / 5 + 1) * 128 = 2688 pixels.
        if (left >= 0 && pixels > (std::uint64_t(left) / (1 + info->bytesPerPixel()) + 1) * 128) {
            info->status = TGA_ERROR_READING_FILE;
            return info;
        }
    } else {
        // Raw pixels must all be in the file: a header cannot claim more.
        const long left = remainingBytes(file);
        if (left >= 0 && bytes > std::uint64_t(left)) {
            info->status = TGA_ERROR_READING_FILE;
            return info;
        }
        // A stream that cannot report its length gets the same pixel cap as run-length images.
        if (left < 0 && pixels > kTGAMaxPixels) {
            info->status = TGA_ERROR_MEMORY;
            return info;
        }
    }
    if (!allocatePixels(info.get())) return info;
    const bool read = info->type == 10 ? tgaReadRlePixels(file, info.get()) : tgaReadPixels(file, info.get());
    if (!read) {
        // A failed read returns no partly filled pixels.
        info->imageData.clear();
        return info;
    }
    info->status = TGA_OK;
    if (info->flipped) tgaFlipRows(info.get());
    return info;
}

std::unique_ptr<sImageTGA> tgaReadFile(const std::string& path) {
    // A FIFO, a folder or a device at the path is refused without a blocking
    // open: it is there, but holds no file to read.
    platform::FileError why;
    const int fd = platform::openRegularFile(path, &why);
    // If fdopen fails, no stream owns the descriptor, so it is closed here.
    std::FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (fd >= 0 && !file) ::close(fd);
    if (!file) {
        auto info = std::make_unique<sImageTGA>();
        info->status = why.kind == platform::FileError::Kind::NotRegular ? TGA_ERROR_NOT_REGULAR_FILE
                                                                         : TGA_ERROR_FILE_OPEN;
        return info;
    }
    auto info = tgaReadStream(file);
    std::fclose(file);
    return info;
}

const char* tgaStatusText(int status) noexcept {
    switch (status) {
    case TGA_OK:
        return "read";
    case TGA_ERROR_FILE_OPEN:
        return "the file cannot be opened";
    case TGA_ERROR_READING_FILE:
        return "the file is cut short or cannot be read";
    case TGA_ERROR_INDEXED_COLOR:
        return "a colour-mapped image (not read)";
    case TGA_ERROR_MEMORY:
        return "the image is too large";
    case TGA_ERROR_COMPRESSED_FILE:
        return "an image type this reader does not take (only 2, 3 and 10)";
    case TGA_ERROR_PIXEL_DEPTH:
        return "a pixel depth this reader does not take (only 8, 16, 24 and 32 bits)";
    case TGA_ERROR_NOT_REGULAR_FILE:
        return "not a regular file";
    default:
        return "an unknown status";
    }
}

void tgaFree(sImageTGA* info) {
    // Deleting null does nothing, which is why a null record is ignored.
    delete info;
}
