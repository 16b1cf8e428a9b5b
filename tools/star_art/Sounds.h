#pragma once
// The game's three sound effects, synthesised: a glassy tick when a ball is
// selected ("touch.wav"), a wooden tap for a step ("move.wav") and a clack
// with a rising shimmer for a capture's glide ("removeFly.mp3"). Mono,
// 44.1 kHz, peaks well below full scale.

#include <cstdint>
#include <string>
#include <vector>

namespace art {

inline constexpr int kSampleRate = 44100;

std::vector<std::int16_t> selectSound();
std::vector<std::int16_t> stepSound();
std::vector<std::int16_t> captureSound();

// Writes 16-bit PCM WAV, or MP3 when the name ends in ".mp3"; false with a
// message on failure.
bool writeSound(const std::string& path, const std::vector<std::int16_t>& samples, std::string* error);

} // namespace art
