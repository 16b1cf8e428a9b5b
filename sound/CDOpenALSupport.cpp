#include "sound/CDOpenALSupport.h"

#include <sndfile.h>

#include "platform/audio/MpegStream.h"
#include "platform/audio/SoundFileCheck.h"
#include "platform/core/ccLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

struct SndFileCloser {
    void operator()(SNDFILE* f) const noexcept { sf_close(f); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

// A file held in memory, read through the decoder's virtual I/O.
struct MemoryFile {
    std::span<const std::uint8_t> bytes;
    sf_count_t position = 0;

    static sf_count_t length(void* self) { return static_cast<sf_count_t>(cast(self).bytes.size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* self) {
        MemoryFile& m = cast(self);
        const sf_count_t size = static_cast<sf_count_t>(m.bytes.size());
        sf_count_t base = whence == SEEK_CUR ? m.position : whence == SEEK_END ? size : 0;
        if (offset < -base || offset > size - base) return -1;
        m.position = base + offset;
        return m.position;
    }
    static sf_count_t read(void* out, sf_count_t count, void* self) {
        MemoryFile& m = cast(self);
        const sf_count_t left = static_cast<sf_count_t>(m.bytes.size()) - m.position;
        const sf_count_t n = std::clamp<sf_count_t>(count, 0, left);
        if (n > 0) std::memcpy(out, m.bytes.data() + m.position, static_cast<std::size_t>(n));
        m.position += n;
        return n;
    }
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* self) { return cast(self).position; }
    static MemoryFile& cast(void* self) { return *static_cast<MemoryFile*>(self); }
};

// An open file and what its header claims.
struct Opened {
    SndFile file;
    std::optional<platform::audio::MpegStream> mpeg; // MPEG audio: decoded here, not by `file`
    SF_INFO info{};
    std::uint64_t fileLength = 0;
    std::unique_ptr<MemoryFile> memory;     // kept alive while `file` reads it
    std::string path;                       // empty for a file held in memory
    std::optional<std::uint64_t> waveClaim; // the data length a WAV header states
};

void say(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

// MPEG audio goes to the quiet decoder; `info` describes it as the general
// decoder would (floats, so that they are scaled and clipped here).
std::optional<Opened> openedMpeg(Opened o, std::optional<platform::audio::MpegStream> mpeg) {
    if (!mpeg) return std::nullopt;
    o.info.channels = mpeg->channels();
    o.info.samplerate = mpeg->sampleRate();
    o.info.frames = mpeg->lengthFrames();
    o.info.format = SF_FORMAT_MPEG | SF_FORMAT_FLOAT;
    o.mpeg = std::move(mpeg);
    return o;
}

std::optional<Opened> openPath(const std::string& path, std::string* why) {
    Opened o;
    // The head first: it refuses a FIFO or a folder without blocking.
    const auto head = platform::audio::readSoundFileHead(path, why);
    if (!head) return std::nullopt;
    std::error_code ec;
    const auto length = std::filesystem::file_size(path, ec);
    if (ec) {
        say(why, "cannot be read (" + ec.message() + ")");
        return std::nullopt;
    }
    o.fileLength = length;
    // Refused here, the decoder's MP3 reader never prints its notes about it.
    if (auto problem = platform::audio::mpegProblem(path, *head, head->size() == length)) {
        say(why, std::move(*problem));
        return std::nullopt;
    }
    if (platform::audio::reachesMpegReader(path, *head))
        return openedMpeg(std::move(o), platform::audio::MpegStream::openFile(path, why));
    o.file.reset(platform::audio::openForDecoder(path, &o.info, why));
    if (!o.file) return std::nullopt;
    o.path = path;
    o.waveClaim = platform::audio::waveDataClaim(*head);
    return o;
}

std::optional<Opened> openMemory(std::span<const std::uint8_t> bytes) {
    static SF_VIRTUAL_IO io{&MemoryFile::length, &MemoryFile::seek, &MemoryFile::read, &MemoryFile::write,
                            &MemoryFile::tell};
    Opened o;
    o.memory = std::make_unique<MemoryFile>(MemoryFile{bytes});
    o.fileLength = bytes.size();
    if (platform::audio::reachesMpegReader(
            {}, bytes.first(std::min(bytes.size(), platform::audio::kSoundFileHeadBytes))))
        return openedMpeg(std::move(o), platform::audio::MpegStream::openMemory(bytes));
    o.file.reset(sf_open_virtual(&io, SFM_READ, &o.info, o.memory.get()));
    if (!o.file) return std::nullopt;
    return o;
}

bool channelsSupported(const SF_INFO& info) {
    return info.channels >= 1 && info.channels <= 2;
}

ALsizei truncatedRate(const SF_INFO& info) {
    return info.samplerate > 0 ? info.samplerate : 0;
}

// Stored PCM: the data chunk's bytes as they are, never more than the file
// itself holds however large the header says the data is.
std::optional<CDAudioFileData> readStored(Opened o, std::string* why = nullptr) {
    if (!channelsSupported(o.info) || o.info.frames < 0) {
        say(why, "has " + std::to_string(o.info.channels) + " channels (one or two are played)");
        return std::nullopt;
    }
    std::uint64_t bytesPerSample = 0;
    switch (o.info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
        // Big-endian samples would need swapping: not stored as OpenAL takes them.
        if (sf_command(o.file.get(), SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0) != SF_FALSE) {
            say(why, "holds big-endian samples (a \".wav\" name is read as stored little-endian PCM)");
            return std::nullopt;
        }
        bytesPerSample = 2;
        break;
    case SF_FORMAT_PCM_U8: // OpenAL's 8-bit formats are unsigned
        bytesPerSample = 1;
        break;
    default:
        say(why, "is not 8- or 16-bit PCM (a \".wav\" name is read as stored PCM, not converted)");
        return std::nullopt;
    }
    const std::uint64_t frameBytes = bytesPerSample * static_cast<std::uint64_t>(o.info.channels);
    const std::uint64_t frames = static_cast<std::uint64_t>(o.info.frames);
    const std::uint64_t claimed = frames > o.fileLength ? o.fileLength : frames * frameBytes;
    const std::uint64_t bytes = std::min(claimed, o.fileLength);
    if (bytes > sound::kMaxAudioBytes) {
        say(why, "is too large");
        return std::nullopt;
    }

    CDAudioFileData out;
    out.data.resize(bytes);
    const sf_count_t got = sf_read_raw(o.file.get(), out.data.data(), static_cast<sf_count_t>(bytes));
    // A short read is no failure; OpenAL wants whole frames.
    const std::uint64_t kept = got > 0 ? static_cast<std::uint64_t>(got) / frameBytes * frameBytes : 0;
    out.data.resize(kept);
    // Nothing to play is no sound, however much the header promised: one
    // reason, not a cut-short warning and an empty upload after it.
    if (kept == 0) {
        say(why, o.waveClaim && *o.waveClaim > 0
                     ? "holds no sound data (its header claims " + std::to_string(*o.waveClaim) + " bytes)"
                     : "holds no sound data");
        return std::nullopt;
    }
    // The decoder plays what is there without a word; the file is damaged
    // all the same, and whoever made it wants to know.
    if (o.waveClaim && !o.path.empty() &&
        kept < std::min(*o.waveClaim, sound::kMaxAudioBytes) / frameBytes * frameBytes)
        platform::audio::logCutShort(o.path, *o.waveClaim, kept);
    out.format = o.info.channels > 1 ? (bytesPerSample == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8)
                                     : (bytesPerSample == 2 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
    out.frequency = truncatedRate(o.info);
    return out;
}

std::int16_t toInt16(float v) {
    if (!(v == v)) return 0;
    return static_cast<std::int16_t>(std::lrintf(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

// Decoded 16-bit PCM, grown as frames arrive: the header's frame count only
// bounds the reading, so a lying header allocates nothing it cannot fill.
std::optional<CDAudioFileData> readConverted(Opened o, std::string* why = nullptr) {
    if (!channelsSupported(o.info) || o.info.frames < 0) {
        say(why, "has " + std::to_string(o.info.channels) + " channels (one or two are played)");
        return std::nullopt;
    }
    const std::size_t channels = static_cast<std::size_t>(o.info.channels);
    const std::uint64_t frameBytes = 2 * channels;
    const std::uint64_t frameLimit = sound::kMaxAudioBytes / frameBytes;
    // MPEG audio is read to its end, whatever length it states.
    const std::uint64_t wanted = o.mpeg ? UINT64_MAX : static_cast<std::uint64_t>(o.info.frames);
    const int subtype = o.info.format & SF_FORMAT_SUBMASK;
    const bool floating = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;

    constexpr std::size_t kChunkFrames = 4096;
    std::vector<std::int16_t> samples;
    std::vector<float> floats(floating ? kChunkFrames * channels : 0);
    std::uint64_t frames = 0;
    while (frames < wanted) {
        if (frames >= frameLimit) { // would not fit a 32-bit size
            say(why, "is too large");
            return std::nullopt;
        }
        const std::uint64_t ask =
            std::min<std::uint64_t>({kChunkFrames, wanted - frames, frameLimit - frames});
        const std::size_t at = samples.size();
        samples.resize(at + ask * channels);
        sf_count_t got;
        if (floating) {
            got = o.mpeg ? static_cast<sf_count_t>(o.mpeg->read(floats.data(), static_cast<std::size_t>(ask)))
                         : sf_readf_float(o.file.get(), floats.data(), static_cast<sf_count_t>(ask));
            for (sf_count_t i = 0; i < std::max<sf_count_t>(got, 0) * static_cast<sf_count_t>(channels); ++i)
                samples[at + static_cast<std::size_t>(i)] = toInt16(floats[static_cast<std::size_t>(i)]);
        } else {
            got = sf_readf_short(o.file.get(), samples.data() + at, static_cast<sf_count_t>(ask));
        }
        if (got <= 0) {
            samples.resize(at);
            break;
        }
        samples.resize(at + static_cast<std::size_t>(got) * channels);
        frames += static_cast<std::uint64_t>(got);
    }

    if (samples.empty()) {
        say(why, "holds no sound data");
        return std::nullopt;
    }
    CDAudioFileData out;
    out.data.resize(samples.size() * 2);
    std::memcpy(out.data.data(), samples.data(), out.data.size());
    out.format = channels < 2 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    out.frequency = truncatedRate(o.info);
    return out;
}

} // namespace

namespace sound {

bool isStoredPCMName(std::string_view path) {
    const std::string_view name =
        path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return true;
    const std::string_view ext = name.substr(dot + 1);
    if (ext.empty()) return true;
    return ext.size() == 3 && std::tolower(static_cast<unsigned char>(ext[0])) == 'w' &&
           std::tolower(static_cast<unsigned char>(ext[1])) == 'a' &&
           std::tolower(static_cast<unsigned char>(ext[2])) == 'v';
}

std::optional<CDAudioFileData> readPCMWaveData(std::span<const std::uint8_t> file) {
    auto o = openMemory(file);
    return o ? readStored(std::move(*o)) : std::nullopt;
}

std::optional<CDAudioFileData> readConvertedAudioData(std::span<const std::uint8_t> file) {
    auto o = openMemory(file);
    return o ? readConverted(std::move(*o)) : std::nullopt;
}

} // namespace sound

std::optional<CDAudioFileData> readPCMWaveFile(const std::string& path, std::string* why) {
    auto o = openPath(path, why);
    return o ? readStored(std::move(*o), why) : std::nullopt;
}

std::optional<CDAudioFileData> readConvertedAudioFile(const std::string& path, std::string* why) {
    auto o = openPath(path, why);
    return o ? readConverted(std::move(*o), why) : std::nullopt;
}

std::optional<CDAudioFileData> readAudioFileData(const std::string& path, std::string* why) {
    return sound::isStoredPCMName(path) ? readPCMWaveFile(path, why) : readConvertedAudioFile(path, why);
}
