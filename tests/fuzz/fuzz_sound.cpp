// The sound-file readers on a file held in memory: the stored-PCM reader, the
// converting reader and the streaming player's decoder all see every input.
#include "platform/audio/AudioStreamDecoder.h"
#include "sound/CDOpenALSupport.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::size_t frameBytes(ALenum format) {
    switch (format) {
    case AL_FORMAT_MONO8:
        return 1;
    case AL_FORMAT_MONO16:
    case AL_FORMAT_STEREO8:
        return 2;
    case AL_FORMAT_STEREO16:
        return 4;
    default:
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    // Stored data never exceeds the file that holds it, and comes in whole frames.
    if (const auto stored = sound::readPCMWaveData(file)) {
        if (stored->data.size() > size || stored->data.size() % frameBytes(stored->format) != 0) std::abort();
    }
    if (const auto converted = sound::readConvertedAudioData(file)) {
        if (converted->format != AL_FORMAT_MONO16 && converted->format != AL_FORMAT_STEREO16) std::abort();
        if (converted->data.size() % frameBytes(converted->format) != 0 ||
            converted->data.size() > sound::kMaxAudioBytes)
            std::abort();
    }
    // Streaming: piece by piece, a seek back to the start, and again. A
    // stream never yields more than it was asked for, however it lies.
    if (auto stream = platform::audio::AudioStreamDecoder::openMemory(file)) {
        const int channels = stream->channels();
        if (channels < 1 || channels > 2 || stream->sampleRate() < 1) std::abort();
        constexpr std::size_t kPiece = 1024;
        std::vector<std::int16_t> piece(kPiece * 2);
        std::size_t total = 0;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 256; ++i) { // enough for any input the fuzzer makes
                const std::size_t got = stream->read(piece.data(), kPiece);
                if (got > kPiece) std::abort();
                total += got;
                if (got == 0) break;
            }
            if (!stream->seek(0)) break;
        }
        (void)total;
    }
    return 0;
}
