/*
 * Draws art into an ARGB32 cairo image surface that Canvas owns together with its drawing context,
 * then copies the result out as a platform::Image with straight, unpremultiplied colour. The free
 * helpers draw through any cairo context: colour mixing, gradient stops, a radial fill, rounded
 * rectangles and text. textLayout builds the one unhinted Pango layout that both measureText and
 * drawText use, so the ink box that is measured is the same box that is drawn and centred. A
 * moved-from Canvas holds null handles, and the destructor skips them.
 */
#include "tools/star_art/Canvas.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace art {

// Linear interpolation per channel, with t left unclamped: for r from 0.2 to 0.6 at t = 0.5, this
// gives 0.4.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void setSource(cairo_t* cr, Rgb c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void addStop(cairo_pattern_t* p, double offset, Rgb c, double alpha) {
    cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, alpha);
}

void paintRadial(cairo_t* cr, double cx, double cy, double radius,
                 std::initializer_list<GradientStop> stops) {
    // The inner circle has radius 0 at the centre, so offset 0 is the centre and offset 1 lies at
    // radius; cairo_paint covers the whole clip.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius);
    for (const GradientStop& stop : stops)
        addStop(p, stop.offset, stop.colour, stop.alpha);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    // cairo_set_source holds its own reference, so destroying the pattern here leaves the source
    // in place.
    cairo_pattern_destroy(p);
}

Canvas::Canvas(int width, int height)
    : width_(width), height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)), cr_(cairo_create(surface_)) {
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_GOOD);
}

// The handles are null after a move, hence the checks.
Canvas::~Canvas() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

Canvas::Canvas(Canvas&& other) noexcept
    : width_(other.width_), height_(other.height_), surface_(std::exchange(other.surface_, nullptr)),
      cr_(std::exchange(other.cr_, nullptr)) {}

// Swapping hands this object's old surface and context to other, whose destructor frees them.
Canvas& Canvas::operator=(Canvas&& other) noexcept {
    if (this != &other) {
        std::swap(width_, other.width_);
        std::swap(height_, other.height_);
        std::swap(surface_, other.surface_);
        std::swap(cr_, other.cr_);
    }
    return *this;
}

platform::Image Canvas::toImage() const {
    // Flushing makes pending drawing visible in the raw data read below.
    cairo_surface_flush(surface_);
    platform::Image image;
    image.width = static_cast<std::uint32_t>(width_);
    image.height = static_cast<std::uint32_t>(height_);
    image.pixels.resize(static_cast<std::size_t>(width_) * height_ * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    bool anyTransparent = false;
    for (int y = 0; y < height_; ++y) {
        // Rows lie stride bytes apart, which can exceed width * 4; each ARGB32 pixel is a
        // native-endian word with alpha in the top byte.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(y) * width_ * 4;
        for (int x = 0; x < width_; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            std::uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            // Cairo stores colour premultiplied by alpha; this divides it back out with rounding,
            // e.g. a = 128, r = 64 gives (16320 + 64) / 128 = 128. Alpha 0 and 255 need no
            // division.
            if (a != 0 && a != 255) {
                r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
                g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
                b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
            }
            out[4 * x] = static_cast<std::uint8_t>(r);
            out[4 * x + 1] = static_cast<std::uint8_t>(g);
            out[4 * x + 2] = static_cast<std::uint8_t>(b);
            out[4 * x + 3] = static_cast<std::uint8_t>(a);
            anyTransparent = anyTransparent || a != 255;
        }
    }
    // This is false only when every pixel is fully opaque.
    image.hasAlpha = anyTransparent;
    return image;
}

PangoLayout* textLayout(cairo_t* cr, std::string_view text, const TextStyle& style) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    // Outlines only, no hinting: the same glyph shapes everywhere.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_font_options(context, options);
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_destroy(options);
    // The layout must be told its context changed, or it keeps the old font options.
    pango_layout_context_changed(layout);

    // Pango tries the families in order, so the second supplies glyphs the first lacks.
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans, WenQuanYi Micro Hei");
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // The absolute size is in device pixels and is scaled to Pango units.
    pango_font_description_set_absolute_size(font, style.sizePx * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    return layout;
}

// Reports the ink extents in whole pixels, not the logical box, on a throwaway 1×1 canvas with the
// same layout settings as drawText.
void measureText(std::string_view text, const TextStyle& style, double* width, double* height) {
    Canvas scratch(1, 1);
    PangoLayout* layout = textLayout(scratch.cr(), text, style);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    *width = ink.width;
    *height = ink.height;
    g_object_unref(layout);
}

void drawText(cairo_t* cr, std::string_view text, const TextStyle& style, double cx, double cy) {
    // The save/restore pair undoes the line width, join, source and path changes below.
    cairo_save(cr);
    PangoLayout* layout = textLayout(cr, text, style);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    const double ix = ink.x / double(PANGO_SCALE), iy = ink.y / double(PANGO_SCALE);
    const double iw = ink.width / double(PANGO_SCALE), ih = ink.height / double(PANGO_SCALE);
    // The offset places the ink box centre at (cx, cy), because ink.x and ink.y need not be zero:
    // an ink box 40 wide starting at 2 gives x = cx - 22.
    const double x = cx - iw / 2 - ix, y = cy - ih / 2 - iy;

    // The shadow goes down first, shifted down-right, in black at shadowAlpha, and is stroked as
    // thick as the outline so it matches the outlined silhouette.
    if (style.shadowPx > 0) {
        cairo_move_to(cr, x + style.shadowPx, y + style.shadowPx);
        pango_cairo_layout_path(cr, layout);
        cairo_set_source_rgba(cr, 0, 0, 0, style.shadowAlpha);
        if (style.outlinePx > 0) {
            cairo_set_line_width(cr, style.outlinePx * 2);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_stroke_preserve(cr);
        }
        cairo_fill(cr);
    }
    cairo_move_to(cr, x, y);
    pango_cairo_layout_path(cr, layout);
    if (style.outlinePx > 0) {
        setSource(cr, style.outline);
        // A stroke is centred on the path, so twice outlinePx leaves outlinePx outside the glyph
        // edge once the fill covers the inner half.
        cairo_set_line_width(cr, style.outlinePx * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
    }
    // The vertical gradient spans the ink height, from fill at the top to fillBottom at the
    // bottom.
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, cy - ih / 2, 0, cy + ih / 2);
    addStop(fill, 0, style.fill);
    addStop(fill, 1, style.fillBottom);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
    g_object_unref(layout);
    cairo_restore(cr);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Clamping keeps the arcs from overlapping: w = 10, h = 40, r = 8 gives r = 5, with fully
    // round ends.
    r = std::min({r, w / 2, h / 2});
    // Starting a new sub-path avoids a line from any earlier current point to the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

} // namespace art
