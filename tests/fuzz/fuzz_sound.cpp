// The sound-file readers on a file held in memory: the stored-PCM reader and
// the converting reader both see every input.
#include "sound/CDOpenALSupport.h"

#include <cstdint>
#include <cstdlib>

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
    return 0;
}
