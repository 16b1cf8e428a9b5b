/*
 * Draws the twelve glyphs of kGlyphs with Pango and cairo onto a transparent canvas and encodes it
 * as PNG. Glyph i is centred at (i + 0.5) × 12 × scale and stands on the baseline (32 − 3) ×
 * scale. writeStatsImagesSource renders the glyphs at scale 1 and 2 and writes both PNGs as byte
 * arrays, together with functions returning their lengths.
 */
#include "tools/star_art/StatsImages.h"

#include <pango/pangocairo.h>

#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/image/Image.h"
#include "tools/star_art/Canvas.h"

namespace art {
namespace {

constexpr std::string_view kGlyphs = "./0123456789";
// The 12 cells span 144 of the 256 points of width; the rest of the row stays empty.
constexpr int kCellWidth = 12, kCellHeight = 32, kImageWidth = 256;
// Points from the cell's bottom to the baseline: room for the rim.
constexpr double kBaseline = 3;
constexpr double kFontSize = 15;

// One glyph whose baseline stands at `baseline` and whose ink is centred on
// `cx`, filled white over a dark rim.
void drawGlyph(cairo_t* cr, std::string_view glyph, double size, double rim, double cx, double baseline) {
    TextStyle style;
    style.sizePx = size;
    PangoLayout* layout = textLayout(cr, glyph, style);

    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    // Extents are in Pango units. Centring the ink box rather than the logical box puts narrow
    // glyphs like "." in the middle of their cell.
    const double x = cx - (ink.x + ink.width / 2.0) / PANGO_SCALE;
    // pango_layout_get_baseline measures from the layout's top, so subtracting it places the
    // baseline at `baseline`.
    const double y = baseline - pango_layout_get_baseline(layout) / double(PANGO_SCALE);
    cairo_move_to(cr, x, y);
    pango_cairo_layout_path(cr, layout);
    // Half of the stroke width lies inside the outline, and the white fill then covers that half.
    // A width of rim × 2 therefore leaves a rim of `rim` outside the glyph. stroke_preserve keeps
    // the path for the fill.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
    cairo_set_line_width(cr, rim * 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    g_object_unref(layout);
}

void appendArray(std::ostringstream& out, const char* name, const std::vector<std::uint8_t>& bytes) {
    out << "const unsigned char " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Twenty decimal bytes per line keep the generated source readable.
        out << (i % 20 == 0 ? "\n   " : "") << ' ' << static_cast<unsigned>(bytes[i]) << ',';
    }
    out << "\n};\n";
}

} // namespace

std::optional<std::vector<std::uint8_t>> statsImagePNG(int scale, std::string* error) {
    const Canvas canvas(kImageWidth * scale, kCellHeight * scale);
    for (std::size_t i = 0; i < kGlyphs.size(); ++i) {
        // For example, with i = 2 ("0") at scale 2, cx = 2.5 × 24 = 60.
        const double cx = (static_cast<double>(i) + 0.5) * kCellWidth * scale;
        drawGlyph(canvas.cr(), kGlyphs.substr(i, 1), kFontSize * scale, 0.75 * scale, cx,
                  (kCellHeight - kBaseline) * scale);
    }
    const platform::Image image = canvas.toImage();
    // The stride is four bytes per pixel times the width.
    const platform::ImageView view{image.pixels.data(), image.width, image.height,
                                   std::size_t{image.width} * 4, false};
    return platform::encodePNG(view, error);
}

bool writeStatsImagesSource(const std::filesystem::path& file, std::string* error) {
    std::string why;
    const auto standard = statsImagePNG(1, &why);
    // The high-resolution image is made only if the standard one succeeded. `why` then holds the
    // message from whichever call failed.
    const auto high = standard ? statsImagePNG(2, &why) : std::nullopt;
    if (!standard || !high) {
        if (error) *error = "the statistics glyphs: " + why;
        return false;
    }
    std::ostringstream out;
    out << "// Drawn by star_stats_images (tools/star_art/StatsImages.cpp) at build time.\n"
           "#include \"engine/director/ccStatsImages.h\"\n\n";
    appendArray(out, "ccStatsImageData", *standard);
    appendArray(out, "ccStatsImageHDData", *high);
    out << "\nstd::uint64_t statsImageLength() noexcept {\n    return " << standard->size()
        << ";\n}\n\nstd::uint64_t statsImageHDLength() noexcept {\n    return " << high->size() << ";\n}\n";
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << out.str();
    // Closing before the check makes a failed flush show up in the stream state.
    stream.close();
    if (!stream) {
        if (error) *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

} // namespace art
