/*
 * Opens a sound file or an in-memory buffer and decodes it in pieces into interleaved 16-bit
 * frames. open and openMemory build an Impl, handing MPEG audio to MpegStream and everything else
 * to libsndfile, which reads memory through a MemoryFile. checked() then refuses bad channel
 * counts, rates or empty data and caches the stream's shape. read() converts float streams itself
 * and tracks the frame position, which seek() also sets. A short read lets noteEnd log, once, a
 * WAVE file whose data ends before its header's byte claim.
 */
#include "platform/audio/AudioStreamDecoder.h"

#include <sndfile.h>

#include "platform/audio/MpegStream.h"
#include "platform/audio/SoundFileCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform::audio {

// Named, not anonymous: AudioStreamDecoder::Impl, which has external linkage,
// holds one.
namespace stream_memory {

// A file held in memory, read through the decoder's virtual I/O.
struct MemoryFile {
    // Only a view: the bytes belong to the caller.
    std::span<const std::uint8_t> bytes;
    sf_count_t position = 0;

    static MemoryFile& cast(void* self) { return *static_cast<MemoryFile*>(self); }
    static sf_count_t length(void* self) { return static_cast<sf_count_t>(cast(self).bytes.size()); }
    // A target outside 0..size returns -1 and leaves position alone; e.g. size 100, position 40,
    // SEEK_CUR -50 is refused.
    static sf_count_t seek(sf_count_t offset, int whence, void* self) {
        MemoryFile& m = cast(self);
        const auto size = static_cast<sf_count_t>(m.bytes.size());
        const sf_count_t base = whence == SEEK_CUR ? m.position : whence == SEEK_END ? size : 0;
        if (offset < -base || offset > size - base) return -1;
        m.position = base + offset;
        return m.position;
    }
    static sf_count_t read(void* out, sf_count_t count, void* self) {
        MemoryFile& m = cast(self);
        // Clamped to what remains: size 100, position 90, count 32 copies 10 bytes; at the end, or
        // for a negative count, 0.
        const sf_count_t n =
            std::clamp<sf_count_t>(count, 0, static_cast<sf_count_t>(m.bytes.size()) - m.position);
        if (n > 0) std::memcpy(out, m.bytes.data() + m.position, static_cast<std::size_t>(n));
        m.position += n;
        return n;
    }
    // Nothing is written: the memory is only ever opened for reading.
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* self) { return cast(self).position; }
};

} // namespace stream_memory

namespace {

using stream_memory::MemoryFile;

// NaN fails v == v; other values are clipped to -1..1, scaled by 32767 and rounded, so 1.5 gives
// 32767 and 0.5 gives 16384.
std::int16_t toInt16(float v) {
    if (!(v == v)) return 0; // NaN from a damaged float stream
    return static_cast<std::int16_t>(std::lrintf(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

} // namespace

// Holds either an MPEG stream or a libsndfile handle; memory-backed handles also own their
// MemoryFile.
struct AudioStreamDecoder::Impl {
    SNDFILE* file = nullptr;
    std::optional<MpegStream> mpeg; // MPEG audio, decoded here instead of by `file`
    SF_INFO info{};
    std::unique_ptr<MemoryFile> memory; // read by `file` while it lives
    std::vector<float> floats;          // conversion space for float streams
    // A file's stored WAVE data: the bytes its header claims, the bytes of
    // one frame and where reading stands, to say once that it ends early.
    std::string path;
    // Set only for files opened by path, so memory and MPEG streams never log.
    std::optional<std::uint64_t> waveClaim;
    // Bytes per sample times channels; 0 for compressed subtypes, which turns the check off.
    std::uint64_t frameBytes = 0;
    // Frames delivered or sought to, counted from the start.
    std::uint64_t position = 0;
    bool saidCutShort = false;

    void noteEnd() {
        if (saidCutShort || !waveClaim || frameBytes == 0) return;
        saidCutShort = true;
        const std::uint64_t held = position * frameBytes;
        // The claim is rounded down to whole frames. With 16-bit stereo (4 bytes) a claim of 1003
        // counts as 1000: 250 frames held passes, 200 frames (800 bytes) is logged.
        if (held < *waveClaim / frameBytes * frameBytes) logCutShort(path, *waveClaim, held);
    }
    ~Impl() {
        // Closed in the body, before members go, so the MemoryFile the virtual I/O reads still
        // exists.
        if (file) sf_close(file);
    }
};

AudioStreamDecoder::AudioStreamDecoder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioStreamDecoder::~AudioStreamDecoder() = default;
AudioStreamDecoder::AudioStreamDecoder(AudioStreamDecoder&&) noexcept = default;
AudioStreamDecoder& AudioStreamDecoder::operator=(AudioStreamDecoder&&) noexcept = default;

std::optional<AudioStreamDecoder> AudioStreamDecoder::checked(std::unique_ptr<Impl> impl,
                                                              std::string* error) {
    if (impl->mpeg) {
        impl->info.channels = impl->mpeg->channels();
        impl->info.samplerate = impl->mpeg->sampleRate();
        impl->info.frames = impl->mpeg->lengthFrames();
        // Marked float so read() takes the clipping float path.
        impl->info.format = SF_FORMAT_MPEG | SF_FORMAT_FLOAT; // decoded to floats
    } else if (!impl->file) {
        // Reached by openMemory when sf_open_virtual failed; sf_error(nullptr) reports that last
        // open failure.
        setError(error, openFailureText(sf_error(nullptr)));
        return std::nullopt;
    }
    const SF_INFO& info = impl->info;
    if (info.channels < 1 || info.channels > 2) {
        setError(error, "has " + std::to_string(info.channels) + " channels (one or two are played)");
        return std::nullopt;
    }
    if (info.samplerate < 1 || info.samplerate > kMaxSampleRate) {
        setError(error, "claims a sample rate of " + std::to_string(info.samplerate) + " Hz");
        return std::nullopt;
    }
    // A header with no data after it is no sound, not a sound cut short.
    // (MPEG audio that states no length has frames: it opened on its first.)
    if (info.frames == 0 && !impl->mpeg) {
        setError(error, "holds no sound data");
        return std::nullopt;
    }
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    // `info` still refers into the same Impl, now owned by d, so it stays valid below.
    AudioStreamDecoder d(std::move(impl));
    d.channels_ = info.channels;
    d.sampleRate_ = info.samplerate;
    // Only a positive length is kept.
    d.claimedFrames_ = info.frames > 0 ? info.frames : 0;
    // MPEG streams land here too, through the float subtype set above.
    d.floating_ = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    return d;
}

std::optional<AudioStreamDecoder> AudioStreamDecoder::open(const std::string& path, std::string* error) {
    const auto head = readSoundFileHead(path, error);
    if (!head) return std::nullopt;
    // Refused here, the decoder's MP3 reader never prints its notes about it.
    if (auto problem = mpegProblem(path, *head, head->size() < kSoundFileHeadBytes)) {
        setError(error, std::move(*problem));
        return std::nullopt;
    }
    auto impl = std::make_unique<Impl>();
    // MPEG audio goes to MpegStream, which reports its own early ends; path and waveClaim stay
    // unset here.
    if (reachesMpegReader(path, *head)) {
        impl->mpeg = MpegStream::openFile(path, error);
        if (!impl->mpeg) return std::nullopt;
        return checked(std::move(impl), error);
    }
    impl->file = openForDecoder(path, &impl->info, error);
    if (!impl->file) return std::nullopt;
    impl->path = path;
    impl->waveClaim = waveDataClaim(*head);
    switch (impl->info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_S8:
        impl->frameBytes = 1;
        break;
    case SF_FORMAT_PCM_16:
        impl->frameBytes = 2;
        break;
    case SF_FORMAT_PCM_24:
        impl->frameBytes = 3;
        break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        impl->frameBytes = 4;
        break;
    case SF_FORMAT_DOUBLE:
        impl->frameBytes = 8;
        break;
    default:
        impl->frameBytes = 0;
        break; // compressed: no byte claim to check
    }
    // e.g. PCM_24 stereo gives 6 bytes; a negative channel count gives 0, and checked() refuses it
    // anyway.
    impl->frameBytes *= static_cast<std::uint64_t>(std::max(impl->info.channels, 0));
    return checked(std::move(impl), error);
}

std::optional<AudioStreamDecoder> AudioStreamDecoder::openMemory(std::span<const std::uint8_t> bytes,
                                                                 std::string* error) {
    // One table for every memory decoder; each decoder's state reaches it through the user-data
    // pointer.
    static SF_VIRTUAL_IO io{&MemoryFile::length, &MemoryFile::seek, &MemoryFile::read, &MemoryFile::write,
                            &MemoryFile::tell};
    auto impl = std::make_unique<Impl>();
    // Only the first kSoundFileHeadBytes, or fewer, are inspected, with no path.
    if (reachesMpegReader({}, bytes.first(std::min(bytes.size(), kSoundFileHeadBytes)))) {
        impl->mpeg = MpegStream::openMemory(bytes, error);
        if (!impl->mpeg) return std::nullopt;
        return checked(std::move(impl), error);
    }
    // Heap-allocated, so its address stays fixed while impl is moved.
    impl->memory = std::make_unique<MemoryFile>(MemoryFile{bytes});
    impl->file = sf_open_virtual(&io, SFM_READ, &impl->info, impl->memory.get());
    return checked(std::move(impl), error);
}

std::size_t AudioStreamDecoder::read(std::int16_t* out, std::size_t frames) {
    if (!impl_ || frames == 0) return 0;
    sf_count_t got;
    if (floating_) {
        // Float data is scaled and clipped here: the library's own conversion
        // to 16 bits wraps loud samples.
        auto& floats = impl_->floats;
        // Grows to the largest request and is reused after that.
        floats.resize(frames * static_cast<std::size_t>(channels_));
        got = impl_->mpeg ? static_cast<sf_count_t>(impl_->mpeg->read(floats.data(), frames))
                          : sf_readf_float(impl_->file, floats.data(), static_cast<sf_count_t>(frames));
        // A negative count converts nothing; only decoded samples are written.
        for (sf_count_t i = 0; i < std::max<sf_count_t>(got, 0) * channels_; ++i)
            out[i] = toInt16(floats[static_cast<std::size_t>(i)]);
    } else {
        // Integer subtypes use libsndfile's own 16-bit conversion.
        got = sf_readf_short(impl_->file, out, static_cast<sf_count_t>(frames));
    }
    const std::size_t read = got > 0 ? static_cast<std::size_t>(got) : 0;
    impl_->position += read;
    // Any short read, end or damage, checks the WAVE claim.
    if (read < frames) impl_->noteEnd();
    return read;
}

bool AudioStreamDecoder::seek(std::int64_t frame) {
    if (!impl_ || frame < 0) return false;
    // sf_seek answers the new position; any other answer counts as failure and leaves position
    // unchanged.
    if (impl_->mpeg ? !impl_->mpeg->seek(frame) : sf_seek(impl_->file, frame, SEEK_SET) != frame)
        return false;
    impl_->position = static_cast<std::uint64_t>(frame);
    return true;
}

} // namespace platform::audio
