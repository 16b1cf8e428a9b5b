#pragma once
// Drawing surfaces of the art generator: a Cairo image surface owned by
// value, the colours and text helpers every picture uses, and the conversion
// to straight-alpha RGBA for the project's own encoders.
//
// Everything here is deterministic: text is laid out without hinting and
// without subpixel positioning tied to the screen, so the same build gives
// the same pixels on every machine with the same fonts.

#include <cairo.h>

typedef struct _PangoLayout PangoLayout;

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/Image.h"

namespace art {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// From 0xRRGGBB.
constexpr Rgb hex(std::uint32_t v) {
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}
Rgb mix(Rgb a, Rgb b, double t);
inline Rgb lighten(Rgb c, double t) {
    return mix(c, {1, 1, 1}, t);
}
inline Rgb darken(Rgb c, double t) {
    return mix(c, {0, 0, 0}, t);
}

void setSource(cairo_t* cr, Rgb c, double alpha = 1);
void addStop(cairo_pattern_t* p, double offset, Rgb c, double alpha = 1);

struct GradientStop {
    double offset;
    Rgb colour;
    double alpha;
};
// Paints the whole of `cr` with a radial gradient from (cx, cy) out to
// `radius`: a soft dot, a halo, a shadow.
void paintRadial(cairo_t* cr, double cx, double cy, double radius, std::initializer_list<GradientStop> stops);

// An ARGB32 image surface and its context, freed together.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(Canvas&& other) noexcept;
    Canvas& operator=(Canvas&& other) noexcept;
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    cairo_t* cr() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }

    // Straight-alpha RGBA rows, top first (what the encoders take).
    platform::Image toImage() const;

private:
    int width_ = 0, height_ = 0;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
};

// A deterministic random source for textures and sounds (the generator never
// touches the C library's generator, which the game seeds).
class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
    std::uint32_t next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }
    // Uniform in [0, 1).
    double uniform() { return (next() >> 8) / 16777216.0; }
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

private:
    std::uint32_t state_;
};

// Text: Latin in DejaVu Sans, Chinese in WenQuanYi Micro Hei (through the
// family list's fallback).
struct TextStyle {
    double sizePx = 16;
    bool bold = true;
    Rgb fill{1, 1, 1};
    Rgb fillBottom{1, 1, 1}; // vertical gradient when it differs from fill
    Rgb outline{0, 0, 0};
    double outlinePx = 0;
    double shadowPx = 0; // drop shadow offset, down and right
    double shadowAlpha = 0.5;
};

// The text laid out in the style's font, ready to be measured or drawn;
// the caller unrefs it.
PangoLayout* textLayout(cairo_t* cr, std::string_view text, const TextStyle& style);
// Width and height in pixels of the text's ink.
void measureText(std::string_view text, const TextStyle& style, double* width, double* height);
// Draws the text centred on (cx, cy).
void drawText(cairo_t* cr, std::string_view text, const TextStyle& style, double cx, double cy);

// A rounded rectangle path.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);

} // namespace art
