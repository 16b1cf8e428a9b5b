#pragma once
// Plain positions and sizes of the platform layer. The engine has its own
// types for the same things; these stay apart so the platform needs nothing
// from above it.

namespace platform {

// A position in points (view coordinates: origin top left, y downwards).
struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// A size in points.
struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A size in whole pixels.
struct PixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

} // namespace platform
