/*
 * Builds sound files for tests in two ways: WAV bytes assembled by hand, whose header can be told
 * to claim a data size that differs from the bytes that follow, and files written through
 * libsndfile from interleaved float samples. The small put helpers append little-endian fields
 * that wav() strings into a RIFF header. tone16 and ramp8 make sample bytes to use as WavSpec
 * data, and writeFile stores the result. TempDir gives each test its own folder to write into.
 */
#pragma once
// Sound files made by the tests themselves: hand-built WAV headers (so a
// header may lie) and files written through the decoder library.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace soundtest {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, and only the low 16 bits are kept: 0x1234 appends 0x34, then 0x12.
inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// The low half goes first, so 0x00012345 appends 45 23 01 00.
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// Exactly four bytes are copied, with no terminator.
inline void putTag(Bytes& b, const char* tag) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(tag[i]));
}

struct WavSpec {
    std::uint16_t formatTag = 1; // PCM
    std::uint16_t channels = 1;
    std::uint16_t bits = 16;
    std::uint32_t rate = 22050;
    Bytes data;
    // When set, the header claims this many data bytes whatever follows.
    std::int64_t claimedDataBytes = -1;
};

inline Bytes wav(const WavSpec& s) {
    // A claimed size replaces the real one in both size fields, while the actual data is still
    // appended in full.
    const std::uint32_t dataBytes = s.claimedDataBytes >= 0 ? static_cast<std::uint32_t>(s.claimedDataBytes)
                                                            : static_cast<std::uint32_t>(s.data.size());
    // For 16-bit mono, blockAlign is 1*16/8 = 2, so the byte rate is 22050*2 = 44100.
    const std::uint32_t blockAlign = s.channels * s.bits / 8;
    Bytes b;
    putTag(b, "RIFF");
    // The 36 covers "WAVE" (4 bytes), the fmt chunk (8+16) and the data chunk header (8).
    put32(b, 36 + dataBytes);
    putTag(b, "WAVE");
    putTag(b, "fmt ");
    put32(b, 16);
    put16(b, s.formatTag);
    put16(b, s.channels);
    put32(b, s.rate);
    put32(b, s.rate * blockAlign);
    put16(b, blockAlign);
    put16(b, s.bits);
    putTag(b, "data");
    put32(b, dataBytes);
    b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

// A sine tone of 16-bit little-endian samples, the same on every channel.
inline Bytes tone16(int frames, int channels, double hertz, double rate, double amplitude = 0.5) {
    Bytes b;
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(
            std::lround(amplitude * 32767.0 * std::sin(2 * M_PI * hertz * i / rate)));
        for (int c = 0; c < channels; ++c)
            put16(b, static_cast<std::uint16_t>(v));
    }
    return b;
}

inline Bytes ramp8(int count) {
    Bytes b(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7);
    return b;
}

inline void writeFile(const std::filesystem::path& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Writes float samples (interleaved) through the library in `format`.
inline bool writeWithLibrary(const std::filesystem::path& path, int format, int channels, int rate,
                             const std::vector<float>& samples) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return false;
    // A trailing partial frame is dropped by the integer division.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    // The file is closed whether or not every frame was written.
    const bool ok = sf_writef_float(f, samples.data(), frames) == frames;
    sf_close(f);
    return ok;
}

inline std::vector<float> sineFloats(int frames, int channels, double hertz, double rate, double amplitude) {
    std::vector<float> s;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s.push_back(static_cast<float>(amplitude * std::sin(2 * M_PI * hertz * i / rate)));
    return s;
}

// A fresh directory per test, removed afterwards.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char name[] = "/tmp/star-sound-XXXXXX";
        // mkdtemp replaces the six X's with a unique suffix and creates that folder.
        path = mkdtemp(name);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

} // namespace soundtest
