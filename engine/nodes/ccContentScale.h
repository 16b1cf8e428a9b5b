/*
 * Converts points, sizes and rects between points and pixels by multiplying or dividing by the
 * scale factor read from the engine context. Every function reads the factor again on each call,
 * so a change to it takes effect at the next conversion; a rect converts its origin and its size
 * separately.
 */
#pragma once
// Points and pixels: a pixel value is the point value times the engine-wide
// content scale factor (1, or 2 on retina screens).

#include "engine/core/ccEngineContext.h"
#include "engine/core/ccTypes.h"

inline CGFloat ccContentScaleFactor() noexcept {
    return engine::context().contentScaleFactor;
}

// With a factor of 2, the pixel point (10, 4) becomes the point (5, 2); with a factor of 1, the
// value comes back unchanged.
inline CGPoint ccPointPixelsToPoints(CGPoint p) noexcept {
    const CGFloat s = ccContentScaleFactor();
    return {p.x / s, p.y / s};
}
inline CGPoint ccPointPointsToPixels(CGPoint p) noexcept {
    const CGFloat s = ccContentScaleFactor();
    return {p.x * s, p.y * s};
}
inline CGSize ccSizePixelsToPoints(CGSize z) noexcept {
    const CGFloat s = ccContentScaleFactor();
    return {z.width / s, z.height / s};
}
inline CGSize ccSizePointsToPixels(CGSize z) noexcept {
    const CGFloat s = ccContentScaleFactor();
    return {z.width * s, z.height * s};
}
inline CGRect ccRectPixelsToPoints(CGRect r) noexcept {
    return {ccPointPixelsToPoints(r.origin), ccSizePixelsToPoints(r.size)};
}
inline CGRect ccRectPointsToPixels(CGRect r) noexcept {
    return {ccPointPointsToPixels(r.origin), ccSizePointsToPixels(r.size)};
}
