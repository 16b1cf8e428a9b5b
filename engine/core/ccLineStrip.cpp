/*
 * Builds a fixed-width triangle strip along a polyline: each sample gets an offset direction from
 * its neighbours and two vertices half the stroke either side, then any quad whose pairs cross is
 * untwisted.
 */
#include "engine/core/ccLineStrip.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ccPointMath.h"

namespace {

constexpr float k70Degrees = 1.2217304706573486f;
constexpr float k170Degrees = 2.96705961227417f;

CGPoint sub(CGPoint a, CGPoint b) {
    return {a.x - b.x, a.y - b.y};
}
CGPoint perp(CGPoint v) {
    return {-v.y, v.x};
}

} // namespace

void widenLineStrip(const CGPoint* points, float stroke, ccVertex2F* vertices, std::uint64_t offset,
                    std::uint64_t count) {
    const std::uint64_t n = offset + count;
    if (n <= 1) return;
    const float half = stroke * 0.5f;
    for (std::uint64_t i = offset; i < n; ++i) {
        const CGPoint p = points[i];
        CGPoint d;
        // The first and last samples use the perpendicular of their one segment, both taken
        // pointing backward along the line, so the two ends agree on which side is +d.
        if (i == 0) {
            d = perp(pointNormalize(sub(p, points[1])));
        } else if (i == n - 1) {
            d = perp(pointNormalize(sub(points[i - 1], p)));
        } else {
            const CGPoint u = pointNormalize(sub(points[i + 1], p));
            const CGPoint w = pointNormalize(sub(points[i - 1], p));
            // Clamped: rounding may push the cosine of a straight line past ±1.
            const auto cosine = std::clamp(static_cast<float>(u.x * w.x + u.y * w.y), -1.0f, 1.0f);
            const float angle = std::acos(cosine);
            const CGPoint mid = pointNormalize(CGPoint{(u.x + w.x) * 0.5, (u.y + w.y) * 0.5});
            // The angle is between the directions to the two neighbours: under 70 degrees the path
            // nearly doubles back and the bisector's perpendicular is used, up to 170 the bisector
            // itself, and beyond that the bisector nears zero, so the chord's perpendicular is
            // used.
            if (angle < k70Degrees)
                d = perp(mid);
            else if (angle < k170Degrees)
                d = mid;
            else
                d = perp(pointNormalize(sub(points[i + 1], points[i - 1])));
        }
        vertices[2 * i] = {static_cast<float>(p.x + d.x * half), static_cast<float>(p.y + d.y * half)};
        vertices[2 * i + 1] = {static_cast<float>(p.x - d.x * half), static_cast<float>(p.y - d.y * half)};
    }

    // A quad whose diagonals do not cross is twisted: its far pair swaps.
    for (std::uint64_t i = offset == 0 ? 0 : offset - 1; i + 1 < n; ++i) {
        const ccVertex2F p1 = vertices[2 * i], p2 = vertices[2 * i + 1];
        const ccVertex2F p3 = vertices[2 * i + 2], p4 = vertices[2 * i + 3];
        float t = 0;
        // Untwisted, diagonal p2–p3 meets p1–p4 between its ends (t in 0…1); otherwise the far
        // pair swaps, and that swapped pair is the near pair of the next quad checked.
        if (!lineIntersectParam(p1, p4, p2, p3, &t) || t < 0 || t > 1) {
            vertices[2 * i + 2] = p4;
            vertices[2 * i + 3] = p3;
        }
    }
}

bool lineIntersectParam(ccVertex2F A, ccVertex2F B, ccVertex2F C, ccVertex2F D, float* t) {
    if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) return false;
    // C and D in the frame of AB: A at the origin, B on the x axis.
    const float bx = B.x - A.x, by = B.y - A.y;
    const float cx = C.x - A.x, cy = C.y - A.y;
    const float dx = D.x - A.x, dy = D.y - A.y;
    const float length = std::sqrt(bx * bx + by * by);
    const float cosine = bx / length, sine = by / length;
    const float cX = cx * cosine + cy * sine, cY = cy * cosine - cx * sine;
    const float dX = dx * cosine + dy * sine, dY = dy * cosine - dx * sine;
    if (cY == dY) return false;
    *t = (dX + (cX - dX) * dY / (dY - cY)) / length;
    return true;
}
