#pragma once
// Point and float helpers shared by the engine and the game. Points are
// doubles, but the lengths, roots, trigonometry and clamps are single
// precision, as everything drawn is.

#include <cmath>

#include "engine/core/ccTypes.h"

// Vector arithmetic on points, in double like the points themselves.
inline CGPoint operator+(CGPoint a, CGPoint b) noexcept {
    return {a.x + b.x, a.y + b.y};
}
inline CGPoint operator-(CGPoint a, CGPoint b) noexcept {
    return {a.x - b.x, a.y - b.y};
}
inline CGPoint operator-(CGPoint a) noexcept {
    return {-a.x, -a.y};
}
inline CGPoint operator*(CGPoint a, double k) noexcept {
    return {a.x * k, a.y * k};
}

// Inline: the particle systems normalise once per particle and frame.
inline CGFloat pointLength(CGPoint v) noexcept {
    const auto squares = static_cast<float>(v.x * v.x + v.y * v.y);
    return std::sqrt(squares);
}
CGFloat pointDistance(CGPoint a, CGPoint b) noexcept;
// A zero vector gives non-numbers. The reciprocal is taken in double and
// multiplied in, which the stored particle paths depend on to the last bit.
inline CGPoint pointNormalize(CGPoint v) noexcept {
    const double k = 1.0 / pointLength(v);
    return {v.x * k, v.y * k};
}
CGPoint pointLerp(CGPoint a, CGPoint b, float alpha) noexcept;
// The bounds may come in either order.
float clampFloat(float value, float bound1, float bound2) noexcept;
CGPoint pointClamp(CGPoint p, CGPoint corner1, CGPoint corner2) noexcept;
// Counter-clockwise by `angle` radians about `pivot`.
CGPoint pointRotateAround(CGPoint v, CGPoint pivot, float angle) noexcept;
// Lines AB and CD meet at A + s·(B − A) = C + t·(D − C). False for a
// degenerate line (s and t untouched) and for distinct parallel lines; true
// for lines lying on each other (s and t then hold the zero numerators).
bool pointLineIntersect(CGPoint A, CGPoint B, CGPoint C, CGPoint D, float* s, float* t) noexcept;
