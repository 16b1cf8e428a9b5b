/*
 * Out-of-line point helpers; most narrow coordinates to float for the arithmetic, while rotation
 * keeps the offsets in double and takes only the sine and cosine in float.
 */
#include "engine/core/ccPointMath.h"

#include <cmath>

CGFloat pointDistance(CGPoint a, CGPoint b) noexcept {
    return pointLength({a.x - b.x, a.y - b.y});
}

CGPoint pointLerp(CGPoint a, CGPoint b, float alpha) noexcept {
    // Alpha 0 gives a and 1 gives b; values outside 0…1 extrapolate, e.g. alpha 2 from (0,0) to
    // (1,1) gives (2,2).
    const float rest = 1.0f - alpha;
    return {a.x * rest + b.x * alpha, a.y * rest + b.y * alpha};
}

float clampFloat(float value, float bound1, float bound2) noexcept {
    const float lo = bound1 < bound2 ? bound1 : bound2;
    const float hi = bound1 < bound2 ? bound2 : bound1;
    if (value < lo) return lo;
    return value < hi ? value : hi;
}

CGPoint pointClamp(CGPoint p, CGPoint corner1, CGPoint corner2) noexcept {
    return {
        clampFloat(static_cast<float>(p.x), static_cast<float>(corner1.x), static_cast<float>(corner2.x)),
        clampFloat(static_cast<float>(p.y), static_cast<float>(corner1.y), static_cast<float>(corner2.y))};
}

CGPoint pointRotateAround(CGPoint v, CGPoint pivot, float angle) noexcept {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const double dx = v.x - pivot.x;
    const double dy = v.y - pivot.y;
    return {pivot.x + dx * c - dy * s, pivot.y + dx * s + dy * c};
}

bool pointLineIntersect(CGPoint A, CGPoint B, CGPoint C, CGPoint D, float* s, float* t) noexcept {
    if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) return false;
    const auto BAx = static_cast<float>(B.x - A.x), BAy = static_cast<float>(B.y - A.y);
    const auto DCx = static_cast<float>(D.x - C.x), DCy = static_cast<float>(D.y - C.y);
    const auto ACx = static_cast<float>(A.x - C.x), ACy = static_cast<float>(A.y - C.y);
    // The cross product of the two directions, zero for parallel lines. With A(0,0), B(2,0),
    // C(1,−1), D(1,1) it is 4 and both numerators are 2, so s = t = 0.5, the midpoints.
    const float denominator = DCy * BAx - DCx * BAy;
    *s = DCx * ACy - DCy * ACx;
    *t = BAx * ACy - BAy * ACx;
    if (denominator == 0) return *s == 0 || *t == 0;
    *s /= denominator;
    *t /= denominator;
    return true;
}
