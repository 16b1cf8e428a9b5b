#pragma once
// A sound file decoded a piece at a time into interleaved signed 16-bit
// frames: the streaming player's reader. Whatever the header claims, nothing
// is allocated by it; the file is read as far as it really goes.
//
// Files are hostile input: opening checks what can be checked up front (a
// decodable stream of one or two channels at a sane rate) and says why it
// refused; a read of a damaged stream simply ends early.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform::audio {

class AudioStreamDecoder {
public:
    // Rates outside 1 Hz .. this are refused (no real file has them; a
    // header that claims one is damaged).
    static constexpr int kMaxSampleRate = 768000;

    ~AudioStreamDecoder();
    AudioStreamDecoder(AudioStreamDecoder&&) noexcept;
    AudioStreamDecoder& operator=(AudioStreamDecoder&&) noexcept;

    // nullopt with `error` set when the file cannot be streamed.
    static std::optional<AudioStreamDecoder> open(const std::string& path, std::string* error = nullptr);
    // The same on bytes the caller keeps alive while the decoder lives.
    static std::optional<AudioStreamDecoder> openMemory(std::span<const std::uint8_t> bytes,
                                                        std::string* error = nullptr);

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // The length the header claims (for MPEG audio, the decoder's length
    // when no header states one); 0 when unknown. Never trusted for sizes.
    std::int64_t claimedFrames() const { return claimedFrames_; }

    // Decodes up to `frames` frames into `out` (frames × channels samples);
    // answers how many came. 0 at the end of the stream or on damage.
    std::size_t read(std::int16_t* out, std::size_t frames);
    // Moves to `frame` from the start; false when the stream cannot seek there.
    bool seek(std::int64_t frame);

private:
    struct Impl;
    explicit AudioStreamDecoder(std::unique_ptr<Impl> impl);
    static std::optional<AudioStreamDecoder> checked(std::unique_ptr<Impl> impl, std::string* error);

    std::unique_ptr<Impl> impl_;
    int channels_ = 0;
    int sampleRate_ = 0;
    std::int64_t claimedFrames_ = 0;
    bool floating_ = false;
};

} // namespace platform::audio
