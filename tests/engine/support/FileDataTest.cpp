/*
 * Tests whole-file reading, zlib and gzip inflation into a growing buffer, gzip files, CCZ
 * containers and texture files chosen by suffix. Inputs are built here: seeded compressible bytes,
 * deflate streams with a zlib or gzip wrapper, and containers whose header fields the test picks.
 * A failed read tests as false and, when given a string, fills it with a message. A byte limit
 * caps inflation, and an ExpectedSize reads the first bytes of the output either to stop at the
 * length they state or to refuse a foreign header. Each test writes into its own temporary
 * directory, which TearDown removes.
 */
#include "engine/support/FileData.h"
#include "engine/support/PVRData.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <unistd.h>

namespace {

using support::Bytes;

// Picks each byte from 'a' to 'd' with a Mersenne Twister, so the same n and seed always give the
// same bytes.
Bytes pattern(std::size_t n, std::uint32_t seed = 7) {
    // Compressible but not trivially so: runs of a few symbols.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<unsigned char>('a' + rng() % 4);
    return b;
}

Bytes zlibCompress(const Bytes& in, int windowBits) {
    z_stream z{};
    // Level 1 deflate. A windowBits of 15 gives a zlib wrapper, and zlib makes 15 + 16 a gzip
    // wrapper.
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound plus a margin lets the single Z_FINISH call finish the stream.
    Bytes out(deflateBound(&z, in.size()) + 32);
    z.next_in = const_cast<unsigned char*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Trims the buffer to the bytes actually produced.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
Bytes zlibData(const Bytes& in) {
    return zlibCompress(in, 15);
}
Bytes gzipData(const Bytes& in) {
    return zlibCompress(in, 15 + 16);
}

// Builds a 16-byte header followed by the body: "CCZ!", a 16-bit type, a 16-bit version, four zero
// bytes, then the stated uncompressed length, all big-endian.
Bytes ccz(const Bytes& body, std::uint32_t statedLength, std::uint16_t type = 0, std::uint16_t version = 2) {
    Bytes out = {'C', 'C', 'Z', '!'};
    auto be16 = [&](std::uint16_t v) {
        out.push_back(static_cast<unsigned char>(v >> 8));
        out.push_back(static_cast<unsigned char>(v));
    };
    // High half first, so 0x00010002 is written as 00 01 00 02.
    auto be32 = [&](std::uint32_t v) {
        be16(static_cast<std::uint16_t>(v >> 16));
        be16(static_cast<std::uint16_t>(v));
    };
    be16(type);
    be16(version);
    be32(0);
    be32(statedLength);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

class FileDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep concurrent runs and separate tests out of each other's
        // directories.
        dir_ = std::filesystem::temp_directory_path() /
               ("star-filedata-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string write(const std::string& name, const Bytes& data) {
        const std::string path = (dir_ / name).string();
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        return path;
    }

    std::filesystem::path dir_;
};

TEST_F(FileDataTest, ReadsWholeFilesAndReportsMissingOnes) {
    const Bytes data = pattern(200000);
    EXPECT_EQ(readFileToBuffer(write("a.bin", data)), data);
    // An empty file reads as empty bytes, not as a failure.
    EXPECT_EQ(readFileToBuffer(write("empty.bin", {})), Bytes{});
    std::string error;
    // A missing file fails, and its message names the file.
    EXPECT_FALSE(readFileToBuffer((dir_ / "missing.bin").string(), &error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos);
}

TEST_F(FileDataTest, InflatesZlibAndGzipStreamsGrowingPastTheHint) {
    const Bytes data = pattern(1'300'000); // beyond 256 KiB: the buffer doubles several times
    EXPECT_EQ(inflateBuffer(zlibData(data)), data);
    EXPECT_EQ(inflateBuffer(gzipData(data)), data);
    // A hint of one byte still yields the whole output.
    EXPECT_EQ(inflateBufferWithHint(zlibData(data), 1), data);
    EXPECT_EQ(inflateBuffer(zlibData({})), Bytes{});
}

TEST_F(FileDataTest, RejectsBrokenInflateInput) {
    const Bytes good = zlibData(pattern(100000));
    Bytes corrupt = good;
    // Flipping a byte mid-stream corrupts the data.
    corrupt[corrupt.size() / 2] ^= 0xFF;
    const struct {
        const char* name;
        Bytes in;
    } cases[] = {
        {"empty", {}},
        {"not compressed", pattern(100)},
        {"truncated", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
        {"header only", Bytes(good.begin(), good.begin() + 2)},
        {"corrupt", corrupt},
    };
    for (const auto& c : cases) {
        std::string error;
        // Every broken input fails with a non-empty message.
        EXPECT_FALSE(inflateBuffer(c.in, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST_F(FileDataTest, InflationStopsAtTheLimit) {
    // Four million zero bytes compress to a few kilobytes.
    const Bytes bomb = zlibData(Bytes(4'000'000, 0)); // about 4 KB that claim 4 MB
    std::string error;
    EXPECT_FALSE(inflateBuffer(bomb, &error, 1'000'000));
    EXPECT_NE(error.find("exceeds"), std::string::npos);
    // A limit equal to the output size is enough.
    EXPECT_EQ(inflateBuffer(bomb, nullptr, 4'000'000)->size(), 4'000'000u);
    // Gzip files obey the same limit.
    EXPECT_FALSE(inflateGzipFile(write("bomb.gz", gzipData(Bytes(4'000'000, 0))), nullptr, 1'000'000));
}

TEST_F(FileDataTest, ReadsGzipFilesAndRejectsTruncatedOnes) {
    const Bytes data = pattern(1'500'000);
    const Bytes gz = gzipData(data);
    EXPECT_EQ(inflateGzipFile(write("a.gz", gz)), data);
    std::string error;
    // Dropping the last 100 bytes cuts off the data and its trailer.
    EXPECT_FALSE(inflateGzipFile(write("cut.gz", Bytes(gz.begin(), gz.end() - 100)), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(inflateGzipFile((dir_ / "missing.gz").string()));
}

// The first buffer is sized from the file's trailer, which states the size of
// the last member only: a file of several members, an empty one, a plain file
// (read as it is) and one that fills the limit exactly all come out whole.
TEST_F(FileDataTest, GzipFilesComeOutWholeWhateverTheirTrailerSays) {
    const Bytes big = pattern(700'000);
    const Bytes small = pattern(10);
    Bytes twoMembers = gzipData(big);
    const Bytes second = gzipData(small);
    twoMembers.insert(twoMembers.end(), second.begin(), second.end());
    Bytes both = big;
    both.insert(both.end(), small.begin(), small.end());
    const struct {
        const char* what;
        Bytes file;
        Bytes expected;
        std::size_t limit;
    } cases[] = {
        {"two members", twoMembers, both, support::kInflateLimit},
        {"empty", gzipData({}), {}, support::kInflateLimit},
        {"plain file", small, small, support::kInflateLimit},
        {"exactly the limit", gzipData(big), big, big.size()},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(inflateGzipFile(write("t.gz", c.file), &error, c.limit), c.expected)
            << c.what << ": " << error;
    }
    // One byte below the output size fails, so the limit is inclusive.
    EXPECT_FALSE(inflateGzipFile(write("t.gz", gzipData(big)), nullptr, big.size() - 1));
}

TEST_F(FileDataTest, ReadsCompressedContainers) {
    const Bytes data = pattern(300000);
    EXPECT_EQ(inflateCCZFile(write("a.ccz", ccz(zlibData(data), static_cast<std::uint32_t>(data.size())))),
              data);
    // Versions 0 to 2 are all read.
    EXPECT_TRUE(inflateCCZFile(write("v0.ccz", ccz(zlibData(data), 300000, 0, 0))));
}

TEST_F(FileDataTest, RejectsBrokenContainers) {
    const Bytes data = pattern(5000);
    const Bytes body = zlibData(data);
    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    const Bytes good = ccz(body, n);
    Bytes badMagic = good;
    // Replaces the '!' of the magic.
    badMagic[3] = '?';
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", Bytes(good.begin(), good.begin() + 15)},
        {"header only", ccz({}, n)},
        {"bad magic", badMagic},
        {"compression type 1", ccz(body, n, 1)},
        {"version 3", ccz(body, n, 0, 3)},
        {"states fewer bytes", ccz(body, n - 1)},
        {"states more bytes", ccz(body, n + 1)},
        {"states 4 GiB", ccz(body, 0xFFFFFFFF)},
        {"truncated body", ccz(Bytes(body.begin(), body.end() - 10), n)},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(inflateCCZFile(write("bad.ccz", c.file), &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST_F(FileDataTest, InflationStopsWhereTheHeadSaysTheDataEnds) {
    // The head (four bytes, little-endian) states the length of the whole, as
    // a texture's header does; the zeros after it are a bomb's padding.
    const support::ExpectedSize sized{4, [](std::span<const unsigned char> head) {
                                          // Reads the first four bytes as a little-endian length.
                                          return std::optional<std::size_t>(
                                              std::size_t{head[0]} | std::size_t{head[1]} << 8 |
                                              std::size_t{head[2]} << 16 | std::size_t{head[3]} << 24);
                                      }};
    Bytes wanted = pattern(1000);
    // 1000 is 0xE8, 0x03, 0, 0, so the head states exactly this buffer's length.
    wanted[0] = 1000 & 0xFF;
    wanted[1] = 1000 >> 8;
    wanted[2] = wanted[3] = 0;
    Bytes bomb = wanted;
    // Zero padding brings the output to eight million bytes.
    bomb.resize(8'000'000, 0);
    constexpr std::size_t kLimit = 1'000'000; // the absolute limit, below the bomb
    const std::string gz = write("bomb.pvr.gz", gzipData(bomb));
    EXPECT_FALSE(inflateGzipFile(gz, nullptr, kLimit)) << "inflated up to the limit, then refused";
    // With the head read, the gzip file, texture reader, in-memory stream and container (whatever
    // its hint or stated padded length) all stop at 1000 bytes.
    EXPECT_EQ(inflateGzipFile(gz, nullptr, kLimit, sized), wanted);
    EXPECT_EQ(support::readTextureFile(gz, nullptr, kLimit, sized), wanted);
    EXPECT_EQ(inflateBufferWithHint(zlibData(bomb), 1 << 20, nullptr, kLimit, sized), wanted);
    EXPECT_EQ(inflateBufferWithHint(zlibData(bomb), 1, nullptr, kLimit, sized), wanted);
    const Bytes container = ccz(zlibData(bomb), static_cast<std::uint32_t>(bomb.size()));
    EXPECT_EQ(support::inflateCCZBuffer(container, nullptr, support::kInflateLimit, sized), wanted);
    EXPECT_EQ(support::readTextureFile(write("bomb.ccz", container), nullptr, support::kInflateLimit, sized),
              wanted);

    // A head that states no size leaves the absolute limit in force.
    const support::ExpectedSize unknown{
        4, [](std::span<const unsigned char>) { return std::optional<std::size_t>(); }};
    // A head that states no size leaves only the absolute limit, so the padded stream fails again.
    EXPECT_FALSE(inflateGzipFile(gz, nullptr, kLimit, unknown));
    EXPECT_FALSE(inflateBufferWithHint(zlibData(bomb), 4096, nullptr, kLimit, unknown));
    // Data shorter than its head says, or than the head itself, comes back as
    // it is (the format's parser judges it); a cut-off stream still fails.
    const Bytes half(wanted.begin(), wanted.begin() + 500);
    // 500 bytes where the head promises 1000, and 2 bytes shorter than the head itself, both come
    // back unchanged.
    EXPECT_EQ(inflateGzipFile(write("half.gz", gzipData(half)), nullptr, kLimit, sized), half);
    EXPECT_EQ(inflateBufferWithHint(zlibData(Bytes{7, 7}), 64, nullptr, kLimit, sized), (Bytes{7, 7}));
    const Bytes cut = zlibData(half);
    EXPECT_FALSE(inflateBufferWithHint(Bytes(cut.begin(), cut.end() - 40), 64, nullptr, kLimit, sized));
    std::string error;
    // A container stating 600 bytes for 500 of data fails with a message.
    EXPECT_FALSE(support::inflateCCZBuffer(ccz(zlibData(half), 600), &error, support::kInflateLimit, sized));
    EXPECT_FALSE(error.empty());
}

TEST_F(FileDataTest, AHeadOfAnotherFormatEndsTheInflationThere) {
    // Zeros under a texture's name: a few kilobytes that inflate to 8 MB and
    // are no PVR file, which their first 52 bytes already show.
    const Bytes zeros(8'000'000, 0);
    const Bytes packed = zlibData(zeros);
    const std::string gz = write("zeros.pvr.gz", gzipData(zeros));
    const std::string container =
        write("zeros.pvr.ccz", ccz(packed, static_cast<std::uint32_t>(zeros.size())));
    const struct {
        const char* what;
        std::function<std::optional<Bytes>(std::string*, const support::ExpectedSize&)> read;
    } readers[] = {
        {"in memory",
         [&](std::string* e, const auto& x) {
             // A one-mebibyte hint, as the bomb test uses.
             return inflateBufferWithHint(packed, 1 << 20, e, support::kInflateLimit, x);
         }},
        {"gzip file",
         [&](std::string* e, const auto& x) {
             return support::readTextureFile(gz, e, support::kInflateLimit, x);
         }},
        {"container",
         [&](std::string* e, const auto& x) {
             return support::readTextureFile(container, e, support::kInflateLimit, x);
         }},
    };
    for (const auto& r : readers) {
        SCOPED_TRACE(r.what);
        std::size_t inflated = 0;
        // pvrExpectedSize can refuse a foreign head. Through `inflated` it reports how many bytes
        // were inflated.
        support::ExpectedSize pvr = support::pvrExpectedSize();
        pvr.inflated = &inflated;
        std::string error;
        EXPECT_FALSE(r.read(&error, pvr));
        EXPECT_NE(error.find("not a PVR file"), std::string::npos) << error;
        // Refused after exactly the header's bytes, with nothing read beyond them.
        EXPECT_EQ(inflated, support::kPVRHeaderSize) << "nothing past the head";

        // Without a format to check, the same file is read whole.
        pvr.refuses = nullptr;
        EXPECT_EQ(r.read(nullptr, pvr), zeros);
        EXPECT_EQ(inflated, zeros.size());
    }
}

TEST_F(FileDataTest, TextureFilesAreUnpackedByTheirSuffixInAnyCase) {
    const Bytes data = pattern(1000);
    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    // Suffixes are matched in any case: ".PVR.CCZ" is read as a container, ".pvr.Gz" as gzip and
    // ".pvr" as it is.
    EXPECT_EQ(support::readTextureFile(write("A.PVR.CCZ", ccz(zlibData(data), n))), data);
    EXPECT_EQ(support::readTextureFile(write("b.pvr.Gz", gzipData(data))), data);
    EXPECT_EQ(support::readTextureFile(write("c.pvr", data)), data);
    // A gzip file named as a container goes through the container reader, and fails.
    EXPECT_FALSE(support::readTextureFile(write("d.ccz", gzipData(data))));
}

} // namespace
