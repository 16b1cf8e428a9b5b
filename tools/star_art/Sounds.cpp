/*
 * Synthesises the game's sound effects as functions of time and turns them into 16-bit samples.
 * Each effect passes a lambda to render, which calls it once per sample in increasing time order,
 * scales the loudest sample to the requested peak and fades the tail. Because of that order, the
 * lambdas can keep running state: Noise filters and phase accumulators advance by one step per
 * call. Noise gives low-passed random values and decay gives exponential envelopes. writeSound
 * stores a finished buffer with libsndfile.
 */
#include "tools/star_art/Sounds.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/star_art/Canvas.h"

namespace art {
namespace {

constexpr double kTwoPi = 2 * M_PI;

// Samples of `seconds` of f(t), scaled so the loudest is `peak` of full scale,
// with a 3 ms fade at the end so no sound stops with a click.
std::vector<std::int16_t> render(double seconds, double peak, const std::function<double(double)>& f) {
    // The count truncates: 0.11 s gives 4851 samples at 44100 Hz.
    const auto n = static_cast<std::size_t>(seconds * kSampleRate);
    std::vector<double> v(n);
    // Starting above zero keeps a silent f from dividing by zero; the output then stays all zeros.
    double loudest = 1e-9;
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = f(static_cast<double>(i) / kSampleRate);
        loudest = std::max(loudest, std::abs(v[i]));
    }
    // 0.003 × 44100 = 132.3, so the fade covers 132 samples.
    const std::size_t fade = static_cast<std::size_t>(0.003 * kSampleRate);
    std::vector<std::int16_t> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        double s = v[i] / loudest * peak;
        // This scales the last 131 samples: at i = n − 131 the factor is 131/132, and at n − 1 it
        // is 1/132. When n is shorter than the fade, every sample is scaled down.
        if (i + fade > n) s *= static_cast<double>(n - i) / fade;
        // The clamp keeps a peak above 1 from overflowing int16 after scaling by 32767.
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767));
    }
    return out;
}

// Noise smoothed by a one-pole low-pass (coefficient a: higher is darker).
class Noise {
public:
    Noise(std::uint32_t seed, double a) : rng_(seed), a_(a) {}
    double next() {
        // With white input in [−1, 1), a larger a weights the old state more and the new random
        // value less. state_ starts at 0, so the first outputs rise from silence.
        state_ = state_ * a_ + (rng_.uniform() * 2 - 1) * (1 - a_);
        return state_;
    }

private:
    Lcg rng_;
    double a_;
    double state_ = 0;
};

// Returning zero before onset lets delayed parts stay silent until their start.
double decay(double t, double tau) {
    return t < 0 ? 0 : std::exp(-t / tau);
}

} // namespace

std::vector<std::int16_t> selectSound() {
    // A fixed seed makes each run render identical samples.
    Noise noise(11, 0.2);
    return render(0.11, 0.42, [&](double t) {
        const double glass = 0.6 * decay(t, 0.016) * std::sin(kTwoPi * 2093 * t) +
                             0.3 * decay(t, 0.008) * std::sin(kTwoPi * 5240 * t) +
                             0.25 * decay(t, 0.03) * std::sin(kTwoPi * 1046 * t);
        return glass + 0.35 * decay(t, 0.0012) * noise.next();
    });
}

std::vector<std::int16_t> stepSound() {
    Noise noise(23, 0.75);
    return render(0.16, 0.45, [&](double t) {
        // knock is silent before `at`. The second knock comes 48 ms after the first, at 0.35 of
        // its gain.
        auto knock = [&](double at, double gain) {
            const double u = t - at;
            if (u < 0) return 0.0;
            return gain * (0.7 * decay(u, 0.022) * std::sin(kTwoPi * 190 * u) +
                           0.35 * decay(u, 0.012) * std::sin(kTwoPi * 455 * u) +
                           0.2 * decay(u, 0.006) * std::sin(kTwoPi * 1210 * u));
        };
        return knock(0, 1) + knock(0.048, 0.35) + 0.6 * decay(t, 0.004) * noise.next();
    });
}

std::vector<std::int16_t> captureSound() {
    Noise noise(37, 0.55);
    Noise air(41, 0.9);
    // These phases persist across calls, so they depend on render calling the lambda exactly once
    // per sample, in order.
    double phase = 0, phase2 = 0;
    return render(0.85, 0.4, [&](double t) {
        // The clack of two marbles.
        const double clack = 0.5 * decay(t, 0.012) * std::sin(kTwoPi * 1870 * t) +
                             0.3 * decay(t, 0.007) * std::sin(kTwoPi * 4130 * t) +
                             0.4 * decay(t, 0.0015) * noise.next();
        // The glide: a rising, wavering tone with a breath of air.
        const double u = t - 0.04;
        double glide = 0;
        if (u > 0) {
            // The pitch climbs from 520 Hz to 1560 Hz over 0.6 s and then holds, with a 9 Hz
            // wobble of ±1.2 %. For example, at u = 0.3 it is 520·√3 ≈ 901 Hz before the wobble.
            const double freq =
                520 * std::pow(3.0, std::min(u / 0.6, 1.0)) * (1 + 0.012 * std::sin(kTwoPi * 9 * u));
            // Adding each sample's phase step keeps the waveform continuous while the frequency
            // changes. Computing sin(2πft) with a changing f would jump instead.
            phase += kTwoPi * freq / kSampleRate;
            phase2 += kTwoPi * freq * 2.01 / kSampleRate;
            // The envelope rises linearly over 60 ms and is multiplied by an exponential fall with
            // τ = 0.28 s.
            const double env = std::min(u / 0.06, 1.0) * decay(u, 0.28);
            glide = env * (0.3 * std::sin(phase) + 0.12 * std::sin(phase2) + 0.25 * air.next());
        }
        return clack + glide;
    });
}

bool writeSound(const std::string& path, const std::vector<std::int16_t>& samples, std::string* error) {
    // The suffix test is case-sensitive and needs at least one character before ".mp3". "x.MP3" or
    // ".mp3" alone is written as WAV.
    const bool mp3 = path.size() > 4 && path.compare(path.size() - 4, 4, ".mp3") == 0;
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = 1;
    info.format = mp3 ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        // With a null handle, sf_strerror reports the error left by the failed sf_open.
        if (error) *error = "cannot write " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const sf_count_t written = sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    const int closed = sf_close(file);
    // The close result is checked too, so a failure while finishing the file also counts as an
    // error.
    if (written != static_cast<sf_count_t>(samples.size()) || closed != 0) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace art
