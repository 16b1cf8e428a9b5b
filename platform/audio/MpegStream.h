#pragma once
// MPEG audio (MP3 and its layers I and II) decoded with the quiet flag set.
//
// The general sound-file decoder hands MPEG audio to this same library, but
// without that flag: its notes on damaged or cut files ("Illegal
// Audio-MPEG-Header", "Xing stream size off", "part2_3_length too large")
// then go straight to the terminal, past the program's log. So the readers
// send every file that would reach that reader here instead, where nothing
// is printed: a file with no frames is refused with a reason, damage simply
// ends the stream (what was decoded is played), and a stream that ends well
// before the length its own header states is said once through the log
// (SOUND_FILE_CUT_SHORT), as a cut WAV file is.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform::audio {

class MpegStream {
public:
    ~MpegStream();
    MpegStream(MpegStream&&) noexcept;
    MpegStream& operator=(MpegStream&&) noexcept;

    // A regular file (opened without blocking; anything else is refused).
    // nullopt with `error` set when it holds no MPEG audio the decoder takes.
    static std::optional<MpegStream> openFile(const std::string& path, std::string* error = nullptr);
    // Bytes the caller keeps alive while the stream lives. Nothing is logged
    // for them (they have no name to say).
    static std::optional<MpegStream> openMemory(std::span<const std::uint8_t> bytes,
                                                std::string* error = nullptr);

    int channels() const;
    int sampleRate() const;
    // The length a Xing, Info or VBRI header states, in frames; 0 when the
    // stream states none (an estimate from the file's size is no claim).
    std::int64_t claimedFrames() const;
    // The stream's length in frames as the decoder gives it: the stated
    // length, else a scan of the frames (streams of up to 8 MiB), else the
    // decoder's estimate from the byte size. 0 when none can be had.
    std::int64_t lengthFrames() const;

    // Up to `frames` interleaved frames of float samples (nominally -1..1,
    // not clipped); how many came. 0 at the end of the stream or on damage.
    std::size_t read(float* out, std::size_t frames);
    // Moves to `frame` from the start; false when the stream cannot seek there.
    bool seek(std::int64_t frame);

private:
    struct Impl;
    explicit MpegStream(std::unique_ptr<Impl> impl);
    static std::optional<MpegStream> start(std::unique_ptr<Impl> impl, std::string* error);
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::audio
