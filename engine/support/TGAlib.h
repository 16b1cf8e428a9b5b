#pragma once
// A small TGA reader for tile maps stored as images: uncompressed and
// run-length-encoded true-colour images (types 2 and 10) and uncompressed
// greyscale ones (type 3), 8, 16, 24 or 32 bits per pixel.
//
//     auto tga = tgaReadFile(path);
//     if (tga->status != TGA_OK) ...      // the reason is a status code
//     tga->imageData                       // rows from the bottom, RGB(A) bytes
//
// Every file is untrusted: sizes are read unsigned, the image must fit into
// the file (or, run-length encoded, into kTGAMaxPixels), a file cut short is
// a read error, and the image ID and colour map before the pixels are skipped.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

enum {
    TGA_OK = 0,
    TGA_ERROR_FILE_OPEN = 1,
    TGA_ERROR_READING_FILE = 2,
    TGA_ERROR_INDEXED_COLOR = 3,
    TGA_ERROR_MEMORY = 4,
    TGA_ERROR_COMPRESSED_FILE = 5,
    // A type this reader takes (2, 3, 10) with a depth it does not (not 8,
    // 16, 24 or 32 bits): the file is not compressed, so 5 would mislead.
    TGA_ERROR_PIXEL_DEPTH = 6,
    // Something is at the path, but no file to read: a FIFO, a folder or a
    // device (refused without waiting on it).
    TGA_ERROR_NOT_REGULAR_FILE = 7,
};

// What a status means, for a message ("an unsupported pixel depth").
const char* tgaStatusText(int status) noexcept;

// Largest run-length encoded image read, in pixels (the size of an image the
// engine's other readers accept).
inline constexpr std::uint64_t kTGAMaxPixels = std::uint64_t{1} << 26;

struct sImageTGA {
    int status = TGA_OK;
    std::uint8_t type = 0;
    std::uint8_t pixelDepth = 0;
    // Pixels; the file stores them as unsigned 16-bit numbers.
    int width = 0;
    int height = 0;
    // width × height × (pixelDepth ÷ 8) bytes, rows from the bottom, colour
    // bytes red-green-blue(-alpha) for depths of 24 and more; empty until read.
    std::vector<std::uint8_t> imageData;
    // 1 while the rows still run top to bottom.
    int flipped = 0;

    int bytesPerPixel() const noexcept { return pixelDepth / 8; }
};

// Never null; check `status`.
std::unique_ptr<sImageTGA> tgaReadFile(const std::string& path);
// The same from an open stream (read from its current position to its end).
std::unique_ptr<sImageTGA> tgaReadStream(std::FILE* file);
// Frees the record (null ignored).
void tgaFree(sImageTGA* info);

// The steps. Each sets `status` on failure and answers whether it succeeded.
bool tgaReadHeader(std::FILE* file, sImageTGA* info);
bool tgaReadPixels(std::FILE* file, sImageTGA* info);
bool tgaReadRlePixels(std::FILE* file, sImageTGA* info);
void tgaFlipRows(sImageTGA* info);
