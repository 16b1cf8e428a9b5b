/*
 * Tests the TGA reader on images built in memory by tgatest::encoded and on files on disk. Every
 * supported layout must decode to the same pixels, rows from the bottom and colours in red, green,
 * blue order. Malformed input must give a status with no pixel data. readBytes wraps a byte buffer
 * in a stdio stream so tgaReadStream runs without files, while tgaReadFile is checked against what
 * stands at a path.
 */
#include "engine/support/TGAlib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/engine/support/TGATestData.h"

namespace {

using tgatest::Bytes;
using tgatest::Header;

std::unique_ptr<sImageTGA> readBytes(const Bytes& bytes) {
    // Opened in read mode, so the buffer is not written through the const_cast; the stream is
    // closed once tgaReadStream has returned its result.
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
    auto info = tgaReadStream(f);
    std::fclose(f);
    return info;
}

// A 5 × 3 picture, rows from the bottom, red = x + 10 y, green = 100, blue =
// 200 (stored blue first); the middle row repeats a pixel, so run packets
// and raw ones both cross row ends.
Bytes storedPixels(int bpp, bool topFirst) {
    Bytes out;
    for (int r = 0; r < 3; ++r) {
        const int y = topFirst ? 2 - r : r;
        for (int x = 0; x < 5; ++x) {
            // Every pixel of the middle row has red 7, so its five equal pixels form a run, while
            // the other rows hold distinct values.
            const std::uint8_t red = y == 1 ? 7 : static_cast<std::uint8_t>(x + 10 * y);
            if (bpp == 1) {
                out.push_back(red);
                continue;
            }
            // Stored blue first; the reader must swap to red, green, blue, as expectedPixels lists
            // them.
            out.push_back(200);
            out.push_back(100);
            out.push_back(red);
            if (bpp == 4) out.push_back(255);
        }
    }
    return out;
}

// Always bottom row first and red first, whatever order the file used; greyscale keeps its single
// byte and alpha stays last.
Bytes expectedPixels(int bpp) {
    Bytes out;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t red = y == 1 ? 7 : static_cast<std::uint8_t>(x + 10 * y);
            out.push_back(red);
            if (bpp == 1) continue;
            out.push_back(100);
            out.push_back(200);
            if (bpp == 4) out.push_back(255);
        }
    return out;
}

// Header fields go in order: type, width, height, depth, topFirst, idLength, colourMapLength.
// Packet limits of 2 and 3 split the five-pixel stretches into several packets, and the image ID
// and colour map must be skipped.
TEST(TGAReader, EveryLayoutGivesRowsFromTheBottomInColourOrder) {
    const struct {
        const char* what;
        Header h;
        int maxPacket;
    } cases[] = {
        {"24-bit", {2, 5, 3, 24, false}, 128},
        {"24-bit stored top first", {2, 5, 3, 24, true}, 128},
        {"32-bit", {2, 5, 3, 32, false}, 128},
        {"greyscale", {3, 5, 3, 8, false}, 128},
        {"run-length", {10, 5, 3, 24, false}, 128},
        {"run-length, short packets", {10, 5, 3, 24, true}, 2},
        {"run-length 32-bit", {10, 5, 3, 32, false}, 3},
        {"with an image ID", {2, 5, 3, 24, false, 9}, 128},
        {"with a colour map", {10, 5, 3, 24, false, 2, 4}, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int bpp = c.h.depth / 8;
        const auto info = readBytes(tgatest::encoded(c.h, storedPixels(bpp, c.h.topFirst), c.maxPacket));
        ASSERT_EQ(info->status, TGA_OK);
        EXPECT_EQ(info->type, c.h.type);
        EXPECT_EQ(info->width, 5);
        EXPECT_EQ(info->height, 3);
        // Even a file stored top first reports flipped 0, since the expected rows are always
        // bottom first.
        EXPECT_EQ(info->flipped, 0);
        EXPECT_EQ(info->imageData, expectedPixels(bpp));
    }
}

// Worked sizes: a 65535 x 65535 32-bit run-length image needs about 17 GB and gives
// TGA_ERROR_MEMORY. 4096 x 4096 x 4 is 64 MiB, but the single packet 0xFF covers only 128 pixels.
// A raw 40000-wide 8-bit image needs 40000 bytes against a file of a few dozen.
TEST(TGAReader, MalformedFilesGiveAStatusNeverACrash) {
    const Bytes picture = storedPixels(3, false);
    const auto cut = [](Bytes b, std::size_t drop) {
        b.resize(b.size() - drop);
        return b;
    };
    const struct {
        const char* what;
        Bytes file;
        int status;
    } cases[] = {
        {"empty", {}, TGA_ERROR_READING_FILE},
        {"header cut short", Bytes(10, 0), TGA_ERROR_READING_FILE},
        {"colour-mapped", tgatest::encoded({1, 5, 3, 8}, Bytes(15, 0)), TGA_ERROR_INDEXED_COLOR},
        {"run-length colour-mapped", tgatest::encoded({9, 5, 3, 8}, Bytes(15, 0)), TGA_ERROR_COMPRESSED_FILE},
        {"unknown type", tgatest::encoded({42, 5, 3, 24}, picture), TGA_ERROR_COMPRESSED_FILE},
        {"depth 0", tgatest::encoded({2, 5, 3, 0}, picture), TGA_ERROR_PIXEL_DEPTH},
        {"depth 7", tgatest::encoded({2, 5, 3, 7}, picture), TGA_ERROR_PIXEL_DEPTH},
        {"depth 12", tgatest::encoded({10, 5, 3, 12}, picture), TGA_ERROR_PIXEL_DEPTH},
        {"pixels cut short", cut(tgatest::encoded({2, 5, 3, 24}, picture), 1), TGA_ERROR_READING_FILE},
        {"run-length cut short", cut(tgatest::encoded({10, 5, 3, 24}, picture), 2), TGA_ERROR_READING_FILE},
        {"image ID longer than the file", tgatest::header({2, 1, 1, 24, false, 255}), TGA_ERROR_READING_FILE},
        {"huge raw image in a small file", tgatest::encoded({2, 65535, 65535, 32}, picture),
         TGA_ERROR_READING_FILE},
        {"sizes above 32767 are not negative", tgatest::encoded({2, 40000, 1, 8}, picture),
         TGA_ERROR_READING_FILE},
        {"huge run-length image", tgatest::encoded({10, 65535, 65535, 32}, Bytes{0xFF, 0, 0, 0, 0}),
         TGA_ERROR_MEMORY},
        {"run-length image larger than its packets can give",
         tgatest::encoded({10, 4096, 4096, 32}, Bytes{0xFF, 0, 0, 0, 0}), TGA_ERROR_READING_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto info = readBytes(c.file);
        // Every failure still returns an sImageTGA carrying the status, so a null result is itself
        // a failure.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->status, c.status);
        EXPECT_TRUE(info->imageData.empty());
    }
}

TEST(TGAReader, FilesFromDisk) {
    std::string pattern = (std::filesystem::temp_directory_path() / "star-tga-XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(pattern.data());
    const Bytes file = tgatest::encoded({2, 5, 3, 24}, storedPixels(3, false));
    std::ofstream(dir / "map.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    // release hands ownership to tgaFree, which must also accept nullptr, as the next line checks.
    sImageTGA* info = tgaReadFile((dir / "map.tga").string()).release();
    EXPECT_EQ(info->status, TGA_OK);
    EXPECT_EQ(info->imageData, expectedPixels(3));
    tgaFree(info);
    tgaFree(nullptr);

    // What stands at the path decides the status; each status says its own
    // reason (a file cut short is no "not a regular file").
    std::ofstream(dir / "short.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size() - 4));
    // A named pipe at the path must be reported as not a regular file rather than waited on for a
    // writer.
    ASSERT_EQ(::mkfifo((dir / "pipe.tga").c_str(), 0600), 0);
    const struct {
        std::string path;
        int status;
        const char* says;
    } cases[] = {
        {"/nonexistent/map.tga", TGA_ERROR_FILE_OPEN, "cannot be opened"},
        {(dir / "short.tga").string(), TGA_ERROR_READING_FILE, "cut short"},
        {dir.string(), TGA_ERROR_NOT_REGULAR_FILE, "not a regular file"},                // a folder
        {(dir / "pipe.tga").string(), TGA_ERROR_NOT_REGULAR_FILE, "not a regular file"}, // never waited on
        {"/dev/null", TGA_ERROR_NOT_REGULAR_FILE, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // tgaReadFile returns an object even on failure, so status is read straight from the
        // temporary.
        const int status = tgaReadFile(c.path)->status;
        EXPECT_EQ(status, c.status);
        const std::string text = tgaStatusText(status);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        // Only the not-regular status may mention "regular", so a cut-short or unopenable file is
        // never described that way.
        if (c.status != TGA_ERROR_NOT_REGULAR_FILE) {
            EXPECT_EQ(text.find("regular"), std::string::npos) << text;
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
