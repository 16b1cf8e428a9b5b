#pragma once

#include <cstdlib>

// What the 3D and tiled grid effects share. Their random offsets come from the
// C library's rand(), so that a seeded srand() replays an effect exactly.
namespace grideffects {

inline constexpr double kPi = 3.141592653589793;

// An offset in -range...range-1 from rand(); none without a range.
inline float randomOffset(int range) {
    if (range <= 0) return 0;
    const long long span = static_cast<long long>(range) * 2; // 2·INT_MAX does not fit an int
    return static_cast<float>(std::rand() % span - range);
}

} // namespace grideffects
