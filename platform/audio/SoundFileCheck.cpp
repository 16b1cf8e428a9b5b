#include "platform/audio/SoundFileCheck.h"
#include "platform/core/ReadFile.h"
#include "platform/core/ccLog.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform::audio {

namespace {

std::uint32_t littleEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

bool hasMp3Name(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view ext = name.substr(name.size() - 4);
    return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 'm' &&
           std::tolower(static_cast<unsigned char>(ext[2])) == 'p' && ext[3] == '3';
}

// The length in bytes of the MPEG audio frame whose header starts at `p`,
// or 0 when these four bytes are no frame header (free-format frames, which
// state no bit rate, included).
std::size_t mpegFrameLength(const std::uint8_t* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    const int version = (p[1] >> 3) & 3; // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
    const int layer = (p[1] >> 1) & 3;   // 1 layer III, 2 layer II, 3 layer I
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    const int padding = (p[2] >> 1) & 1;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
    static constexpr int kBitrates[5][14] = {
        {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG 1, layer I
        {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG 1, layer II
        {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG 1, layer III
        {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG 2 and 2.5, layer I
        {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG 2 and 2.5, layers II, III
    };
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const long bitrate = kBitrates[table][bitrateIndex - 1] * 1000L;
    const long rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    if (layer == 3) return static_cast<std::size_t>((12 * bitrate / rate + padding) * 4);
    const long factor = layer == 1 && !mpeg1 ? 72 : 144;
    return static_cast<std::size_t>(factor * bitrate / rate + padding);
}

// Three frames in a row from some offset (or, in a short file, frames that
// end where it does): MPEG audio, not noise that happens to hold a sync word.
bool holdsMpegFrames(std::span<const std::uint8_t> bytes, bool wholeFile) {
    constexpr int kFramesInARow = 3;
    for (std::size_t start = 0; start + 4 <= bytes.size(); ++start) {
        std::size_t at = start;
        int frames = 0;
        while (frames < kFramesInARow && at + 4 <= bytes.size()) {
            const std::size_t length = mpegFrameLength(bytes.data() + at);
            if (length == 0) break;
            at += length;
            ++frames;
        }
        if (frames == kFramesInARow) return true;
        // A file of fewer frames: they must end where the file does (or where
        // its 128-byte ID3v1 tag begins).
        const bool tagFollows = at + 128 == bytes.size() && std::memcmp(bytes.data() + at, "TAG", 3) == 0;
        if (wholeFile && frames > 0 && (at == bytes.size() || tagFollows)) return true;
    }
    return false;
}

} // namespace

int openRegularSoundFile(const std::string& path, std::string* error) {
    // Only a regular file goes on, here and to the decoder (whose own open
    // would wait for a FIFO's writer).
    FileError why;
    const int fd = openRegularFile(path, &why);
    if (fd < 0 && error)
        *error = why.kind == FileError::Kind::NotRegular ? "is not a regular file"
                                                         : "cannot be read (" + why.reason() + ")";
    return fd;
}

std::optional<std::vector<std::uint8_t>> readSoundFileHead(const std::string& path, std::string* error) {
    const int fd = openRegularSoundFile(path, error);
    if (fd < 0) return std::nullopt;
    std::vector<std::uint8_t> head(kSoundFileHeadBytes);
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            if (error) *error = std::string("cannot be read (") + std::strerror(err) + ")";
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    head.resize(got);
    return head;
}

SNDFILE* openForDecoder(const std::string& path, SF_INFO* info, std::string* error) {
    const int fd = openRegularSoundFile(path, error);
    if (fd < 0) return nullptr;
    // The decoder takes the descriptor over: it closes it with the file, and
    // also when it refuses the file, whatever it is asked.
    SNDFILE* file = sf_open_fd(fd, SFM_READ, info, SF_TRUE);
    if (!file && error) *error = openFailureText(sf_error(nullptr));
    return file;
}

std::string openFailureText(int code) {
    switch (code) {
    case SF_ERR_UNRECOGNISED_FORMAT:
    case SF_ERR_MALFORMED_FILE:
    case SF_ERR_UNSUPPORTED_ENCODING:
        return std::string("is not a readable sound file (") + sf_error_number(code) + ")";
    default:
        // Any other code is the library's last error, perhaps from another
        // file: the file was opened and read before, so it is its content.
        return "is not a readable sound file (its format is not recognised, or it is damaged)";
    }
}

namespace {

bool knownContainer(std::span<const std::uint8_t> head) {
    for (const std::string_view magic : {"RIFF", "RIFX", "RF64", "FORM", "OggS", "fLaC", "caff", ".snd"})
        if (startsWith(head, magic)) return true;
    return false;
}

// What follows the ID3v2 tags (a ten-byte header and a size in 7-bit bytes)
// at the start; nullopt when a tag runs past the head.
std::optional<std::span<const std::uint8_t>> pastTags(std::span<const std::uint8_t> audio) {
    while (startsWith(audio, "ID3") && audio.size() >= 10) {
        const std::size_t size = (std::size_t{audio[6]} & 0x7F) << 21 | (std::size_t{audio[7]} & 0x7F) << 14 |
                                 (std::size_t{audio[8]} & 0x7F) << 7 | (std::size_t{audio[9]} & 0x7F);
        const std::size_t skip = 10 + size + ((audio[5] & 0x10) ? 10 : 0);
        if (skip >= audio.size()) return std::nullopt;
        audio = audio.subspan(skip);
    }
    return audio;
}

bool startsSynced(std::span<const std::uint8_t> audio) {
    return audio.size() >= 2 && audio[0] == 0xFF && (audio[1] & 0xE0) == 0xE0;
}

} // namespace

bool reachesMpegReader(std::string_view name, std::span<const std::uint8_t> head) {
    if (knownContainer(head)) return false;
    if (hasMp3Name(name)) return true;
    const auto audio = pastTags(head);
    return audio && startsSynced(*audio);
}

bool mpegStatesLength(std::span<const std::uint8_t> head) {
    const auto audio = pastTags(head);
    if (!audio) return false;
    for (std::size_t at = 0; at + 4 <= audio->size(); ++at) {
        const std::size_t length = mpegFrameLength(audio->data() + at);
        if (length == 0) continue;
        const std::size_t end = std::min(audio->size(), at + length);
        for (std::size_t i = at + 4; i + 4 <= end; ++i)
            for (const std::string_view tag : {"Xing", "Info", "VBRI"})
                if (std::memcmp(audio->data() + i, tag.data(), 4) == 0) return true;
        return false;
    }
    return false;
}

std::optional<std::string> mpegProblem(std::string_view name, std::span<const std::uint8_t> head,
                                       bool wholeFile) {
    // Containers the decoder knows by their start go to their own readers.
    if (knownContainer(head)) return std::nullopt;
    // A tag longer than the head: the decoder judges (quietly).
    const auto tagged = pastTags(head);
    if (!tagged) return std::nullopt;
    const std::span<const std::uint8_t> audio = *tagged;
    // The decoder hands a file to its MP3 reader by its name, or by a sync
    // word at its start (after any tags) whatever its name.
    const bool named = hasMp3Name(name);
    const bool synced = startsSynced(audio);
    if ((!named && !synced) || holdsMpegFrames(audio, wholeFile)) return std::nullopt;
    return std::string("is not a readable sound file (") +
           (named ? "named \".mp3\"" : "starting as MPEG audio") +
           ", it holds no MPEG audio frames in its first " + std::to_string(head.size()) + " bytes)";
}

std::optional<std::uint64_t> waveDataClaim(std::span<const std::uint8_t> head) {
    if (head.size() < 12 || !startsWith(head, "RIFF") || std::memcmp(head.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    std::size_t at = 12;
    while (at + 8 <= head.size()) {
        const std::uint64_t size = littleEndian32(head.data() + at + 4);
        if (std::memcmp(head.data() + at, "data", 4) == 0) return size;
        at += 8 + static_cast<std::size_t>(size) + static_cast<std::size_t>(size & 1);
        if (at < 8 + size) break; // wrapped
    }
    return std::nullopt;
}

void logCutShort(const std::string& path, std::uint64_t claimed, std::uint64_t held) {
    ccLog(CCLogLevel::Warning, CCLogItem::SOUND_FILE_CUT_SHORT,
          "sound file \"%s\" is cut short: its header claims %llu bytes of sound, the file holds %llu; "
          "what is there is played",
          path.c_str(), static_cast<unsigned long long>(claimed), static_cast<unsigned long long>(held));
}

void logMpegCutShort(const std::string& path, std::int64_t claimed, std::int64_t held) {
    ccLog(CCLogLevel::Warning, CCLogItem::SOUND_FILE_CUT_SHORT,
          "sound file \"%s\" is cut short or damaged: its header states %lld frames of sound, %lld decode; "
          "what decodes is played",
          path.c_str(), static_cast<long long>(claimed), static_cast<long long>(held));
}

} // namespace platform::audio
