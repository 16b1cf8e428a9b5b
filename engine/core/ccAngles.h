#pragma once
// Degrees to radians in single precision, as the node transforms, the orbit
// camera and the particle systems turn angles: pi / 180 rounded to a float
// (0.017453292f), so every one of them rounds alike.

namespace engine {

inline constexpr float kDegreesToRadians = 0.017453292f;
inline constexpr float kMinusDegreesToRadians = -0.017453292f;

} // namespace engine
