#pragma once
// Mixing a loopback device on demand and measuring what came out: the whole
// road from a play call to the samples a listener would hear, with no sound
// hardware and no clock. Streaming players are pumped between slices, as
// their worker would be.

#include "platform/audio/AudioFilePlayer.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace soundtest {

// Interleaved stereo 16-bit frames.
struct Capture {
    std::vector<std::int16_t> samples;
    int rate = 44100;

    std::size_t frames() const { return samples.size() / 2; }
    double at(std::size_t frame, int channel) const {
        return samples[frame * 2 + static_cast<std::size_t>(channel)];
    }

    // Root mean square of one channel (-1: both) over [first, last).
    double rms(int channel, std::size_t first = 0, std::size_t last = SIZE_MAX) const {
        last = std::min(last, frames());
        double sum = 0;
        std::size_t n = 0;
        for (std::size_t i = first; i < last; ++i)
            for (int c = 0; c < 2; ++c)
                if (channel < 0 || channel == c) {
                    sum += at(i, c) * at(i, c);
                    ++n;
                }
        return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
    }
    // (R - L) / (R + L) in RMS: -1 full left, 1 full right.
    double balance() const {
        const double l = rms(0), r = rms(1);
        return l + r > 0 ? (r - l) / (r + l) : 0;
    }
    // First and one past the last frame louder than `threshold` on either channel.
    std::pair<std::size_t, std::size_t> span(double threshold) const {
        std::size_t first = frames(), last = 0;
        for (std::size_t i = 0; i < frames(); ++i)
            if (std::abs(at(i, 0)) > threshold || std::abs(at(i, 1)) > threshold) {
                first = std::min(first, i);
                last = i + 1;
            }
        return {first, last};
    }
    // Frequency by rising zero crossings of the sum of both channels in [first, last).
    double frequency(std::size_t first, std::size_t last) const {
        int crossings = 0;
        std::size_t firstCross = 0, lastCross = 0;
        for (std::size_t i = first + 1; i < std::min(last, frames()); ++i) {
            const double a = at(i - 1, 0) + at(i - 1, 1), b = at(i, 0) + at(i, 1);
            if (a < 0 && b >= 0) {
                if (crossings == 0) firstCross = i;
                lastCross = i;
                ++crossings;
            }
        }
        if (crossings < 2) return 0;
        return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(lastCross - firstCross);
    }
};

// Mixes `frames` frames of `device` (a loopback device) in slices of
// `slice`, pumping every streaming player before each slice.
inline void renderInto(Capture& capture, ALCdevice* device, std::size_t frames, std::size_t slice = 512) {
    static const auto renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    while (frames > 0) {
        platform::audio::pumpAllPlayers();
        const std::size_t n = std::min(frames, slice);
        const std::size_t at = capture.samples.size();
        capture.samples.resize(at + n * 2);
        renderSamples(device, capture.samples.data() + at, static_cast<ALCsizei>(n));
        frames -= n;
    }
}

inline Capture render(ALCdevice* device, std::size_t frames, int rate = 44100) {
    Capture c;
    c.rate = rate;
    renderInto(c, device, frames);
    return c;
}

} // namespace soundtest
