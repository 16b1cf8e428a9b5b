/*
 * Lays text out with Pango on one process-wide fontconfig configuration and paints it with Cairo
 * into bitmaps the caller owns. A public call resolves a font name through the alias table, then
 * registered font files, then installed families. It then takes the engine's lock and builds a
 * fresh context and layout, which it either measures or paints. Painting copies the bitmap's
 * pixels into a Cairo image surface, draws an optional blurred shadow mask, then the fill and the
 * stroke, and copies the surface back, converting R, G, B, A bytes to and from Cairo's ARGB words.
 * Nothing but the engine outlives a call.
 */
#include "platform/text/Text.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace platform::text {

namespace {

// "Helvetica", the engine's default menu font and the generic names map onto the fonts installed with the
// game; every family gets a Chinese fallback behind it so that mixed English
// and Chinese texts show every glyph.
//
// The screens place their texts for Helvetica's widths, so "Helvetica" is
// drawn with a face of the same metrics (Liberation Sans has Helvetica's
// advance widths); DejaVu Sans would be about an eighth wider and push
// centred scores off the edge of a phone's screen.
constexpr const char* kChineseFallback = "WenQuanYi Micro Hei";
// Each family string is a comma-separated fontconfig list; Pango tries its faces in order for each
// glyph, so the Chinese face supplies only what the first face lacks and the generic name catches
// anything left.
constexpr const char* kHelvetica = "Liberation Sans,WenQuanYi Micro Hei,sans-serif";
constexpr const char* kSans = "DejaVu Sans,WenQuanYi Micro Hei,sans-serif";
constexpr const char* kSerif = "DejaVu Serif,WenQuanYi Micro Hei,serif";
constexpr const char* kMono = "DejaVu Sans Mono,WenQuanYi Micro Hei,monospace";

// Maps a lower-cased platform font name to a family list and the weight and style the name
// implies, so "Helvetica-Bold" becomes the Helvetica list drawn bold.
struct Alias {
    const char* name;
    const char* family;
    bool bold;
    bool italic;
};
constexpr Alias kAliases[] = {
    {"helvetica", kHelvetica, false, false},
    {"helvetica-bold", kHelvetica, true, false},
    {"helvetica-oblique", kHelvetica, false, true},
    {"helvetica-boldoblique", kHelvetica, true, true},
    {"sans-serif", kSans, false, false},
    {"sans", kSans, false, false},
    {"serif", kSerif, false, false},
    {"monospace", kMono, false, false},
    // The engine's default menu font; nothing like it is installed here.
    {"marker felt", kSans, false, false},
};

// Caps on a bitmap side and a font size; the largest bitmap, 16384 x 16384 x 4 bytes, is 1 GiB.
constexpr std::uint32_t kMaxBitmapSide = 16384;
constexpr double kMaxFontSize = 4096;
constexpr double kShadowAlpha = 1.0 / 3.0;

// The cast through unsigned char keeps bytes of UTF-8 names from reaching std::tolower as negative
// values, which it does not accept.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Pango counts in 1/1024 pixel; limits keep every product inside an int.
int toPango(double pixels) {
    // Clamping to 0..1e6 pixels gives at most about 1.02e9 Pango units, below INT_MAX; a width of
    // 0 or less becomes 0, which makeLayout raises to 1.
    return static_cast<int>(std::lround(std::clamp(pixels, 0.0, 1e6) * PANGO_SCALE));
}

// Adapts a C free function to unique_ptr, so each Pango or Cairo object below is released on every
// return path.
template <class T, void (*Free)(T*)> struct Deleter {
    void operator()(T* p) const { Free(p); }
};
// GObject types share g_object_unref; this template gives it the T* signature that Deleter needs.
template <class T> void gUnref(T* p) {
    g_object_unref(p);
}
using LayoutPtr = std::unique_ptr<PangoLayout, Deleter<PangoLayout, gUnref<PangoLayout>>>;
using ContextPtr = std::unique_ptr<PangoContext, Deleter<PangoContext, gUnref<PangoContext>>>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;
using FontDescPtr =
    std::unique_ptr<PangoFontDescription, Deleter<PangoFontDescription, pango_font_description_free>>;

// One font configuration and font map for the process; Pango's objects are
// not thread-safe, so every entry point holds the lock. Never destroyed: the
// fonts stay usable until exit.
struct Engine {
    // Serialises every use of Pango, fontconfig and fileFonts.
    std::mutex mutex;
    // A reference to fontconfig's current configuration; it stays null when FcInit fails, and then
    // findFont and registerFontFile refuse every request.
    FcConfig* config = nullptr;
    PangoFontMap* fontMap = nullptr;
    std::map<std::string, std::string> fileFonts; // lower-case file base name -> family

    Engine() {
        // The process's one configuration: the font map also asks for the
        // current one (on a thread of its own), and a private second copy
        // would parse every configuration file and font cache twice.
        if (FcInit()) config = FcConfigReference(nullptr);
        // Binding the configuration needs a fontconfig-based map, which the PANGO_IS_FC_FONT_MAP
        // check confirms first.
        fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (fontMap && PANGO_IS_FC_FONT_MAP(fontMap) && config)
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
    }

    // A fresh context per call, set up so output ignores the user's font settings: grey
    // antialiasing, no hinting of outlines or metrics, 72 dpi so a point is a pixel, and a fixed
    // English language rather than the locale's.
    ContextPtr makeContext() const {
        ContextPtr context(pango_font_map_create_context(fontMap));
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(context.get(), options);
        // The context keeps its own copy of the options, so this one can be freed at once.
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(context.get(), 72);
        pango_context_set_language(context.get(), pango_language_from_string("en"));
        return context;
    }

    // Lists fonts whose family matches the name, fetching only the family property; listing does
    // no substitution, so an unknown name gives an empty set rather than a fallback font.
    bool hasFamily(const std::string& family) const {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* fonts = FcFontList(config, pattern, objects);
        const bool found = fonts && fonts->nfont > 0;
        if (fonts) FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        return found;
    }
};

// The engine is built on first use and never deleted, so no destructor runs at exit; the
// function-local static makes that first construction thread-safe.
Engine& engine() {
    static Engine* e = new Engine();
    return *e;
}

// Example: TruncateTail with width 100 and height 30 wraps lines at 100 px and ellipsises the last
// line that ends within 30 px.
LayoutPtr makeLayout(PangoContext* context, std::string_view text, const Font& font, double width,
                     double height, LineBreak lineBreak, HAlign align) {
    LayoutPtr layout(pango_layout_new(context));
    // Pango needs valid UTF-8; g_utf8_make_valid substitutes replacement characters so malformed
    // strings still lay out.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    pango_layout_set_text(layout.get(), valid, -1);
    g_free(valid);

    FontDescPtr desc(pango_font_description_new());
    pango_font_description_set_family(desc.get(), font.family.c_str());
    pango_font_description_set_weight(desc.get(), font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(desc.get(), font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is in device units times PANGO_SCALE, so the size is in pixels whatever the
    // resolution; clamping to 1..4096 keeps the product small.
    pango_font_description_set_absolute_size(desc.get(),
                                             std::clamp(font.size, 1.0, kMaxFontSize) * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), desc.get());
    // Lines broken inside a word show no hyphen.
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_insert_hyphens_new(FALSE));
    // The layout takes its own reference to the list, so this one is dropped at once.
    pango_layout_set_attributes(layout.get(), attrs);
    pango_attr_list_unref(attrs);

    // Clipped lines are never broken; the caller cuts them at the box.
    if (width > 0 && lineBreak != LineBreak::Clip)
        pango_layout_set_width(layout.get(), std::max(1, toPango(width)));
    switch (lineBreak) {
    case LineBreak::WordWrap:
        // A word longer than the line is broken between characters.
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        break;
    case LineBreak::CharacterWrap:
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_CHAR);
        break;
    case LineBreak::Clip:
        break;
    case LineBreak::TruncateHead:
    case LineBreak::TruncateTail:
    case LineBreak::TruncateMiddle:
        // Wrapped as in WordWrap; a height of 0 or less gives Pango -1, which limits the layout to
        // one ellipsised line.
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_ellipsize(layout.get(), lineBreak == LineBreak::TruncateHead ? PANGO_ELLIPSIZE_START
                                                 : lineBreak == LineBreak::TruncateTail
                                                     ? PANGO_ELLIPSIZE_END
                                                     : PANGO_ELLIPSIZE_MIDDLE);
        // The last line that fits the height carries the truncation mark.
        pango_layout_set_height(layout.get(), height > 0 ? std::max(1, toPango(height)) : -1);
        break;
    }
    // Alignment acts within the layout width; with Clip no width is set, so lines align only
    // against the widest line, and drawLocked then places that block in the box.
    pango_layout_set_alignment(layout.get(), align == HAlign::Center  ? PANGO_ALIGN_CENTER
                                             : align == HAlign::Right ? PANGO_ALIGN_RIGHT
                                                                      : PANGO_ALIGN_LEFT);
    return layout;
}

// The layout's logical size in pixels, counting only the lines that end within
// `maxHeight` (at least one).
TextSize layoutSize(PangoLayout* layout, double maxHeight) {
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    double height = logical.height;
    // Lines are walked only when the layout is taller than the limit; the first line always
    // counts. Example: lines ending at 20, 40 and 60 px with maxHeight 50 give 40; with maxHeight
    // 10 the first line still gives 20.
    if (maxHeight > 0 && height > maxHeight * PANGO_SCALE) {
        height = 0;
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        do {
            int top = 0, bottom = 0;
            pango_layout_iter_get_line_yrange(it, &top, &bottom);
            if (bottom > maxHeight * PANGO_SCALE && height > 0) break;
            height = bottom;
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
    }
    // Extents are in Pango units; dividing and rounding up gives whole pixels, e.g. 10250 units is
    // 10.01 px, which becomes 11. The width is always the full logical width.
    return {std::ceil(logical.width / double(PANGO_SCALE)), std::ceil(height / double(PANGO_SCALE))};
}

// Returns null when Cairo cannot make a surface of that size. Cairo rows may be padded to `stride`
// bytes, so rows are copied one at a time.
SurfacePtr surfaceFor(const Bitmap& bitmap) {
    const bool a8 = bitmap.format == BitmapFormat::A8;
    SurfacePtr surface(cairo_image_surface_create(a8 ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32,
                                                  static_cast<int>(bitmap.width),
                                                  static_cast<int>(bitmap.height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Cairo needs a flush before its data is touched directly and mark_dirty afterwards.
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
        unsigned char* row = data + std::size_t(y) * stride;
        if (a8) {
            std::copy_n(&bitmap.pixels[std::size_t(y) * bitmap.width], bitmap.width, row);
            continue;
        }
        auto* out = reinterpret_cast<std::uint32_t*>(row);
        const std::uint8_t* in = &bitmap.pixels[std::size_t(y) * bitmap.width * 4];
        // Cairo's ARGB32 pixel is a native-endian word of premultiplied colour, so Bitmap's
        // premultiplied bytes pack as A<<24 | R<<16 | G<<8 | B with no rescaling.
        for (std::uint32_t x = 0; x < bitmap.width; ++x, in += 4)
            out[x] =
                std::uint32_t{in[3]} << 24 | std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// The reverse of surfaceFor: A8 rows are copied as they are and each ARGB word is split back into
// R, G, B, A bytes; the bitmap's size must equal the surface's.
void copyBack(cairo_surface_t* surface, Bitmap& bitmap) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < bitmap.height; ++y) {
        const unsigned char* row = data + std::size_t(y) * stride;
        if (bitmap.format == BitmapFormat::A8) {
            std::copy_n(row, bitmap.width, &bitmap.pixels[std::size_t(y) * bitmap.width]);
            continue;
        }
        const auto* in = reinterpret_cast<const std::uint32_t*>(row);
        std::uint8_t* out = &bitmap.pixels[std::size_t(y) * bitmap.width * 4];
        for (std::uint32_t x = 0; x < bitmap.width; ++x, out += 4) {
            out[0] = static_cast<std::uint8_t>(in[x] >> 16);
            out[1] = static_cast<std::uint8_t>(in[x] >> 8);
            out[2] = static_cast<std::uint8_t>(in[x]);
            out[3] = static_cast<std::uint8_t>(in[x] >> 24);
        }
    }
}

// Gaussian blur of an A8 surface in place, standard deviation `sigma`.
void blurAlpha(cairo_surface_t* surface, double sigma) {
    if (sigma <= 0) return;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    // The kernel reaches three standard deviations, capped at 256 taps per side; e.g. sigma 2
    // gives radius 6 and 13 taps.
    const int radius = std::min(static_cast<int>(std::ceil(sigma * 3)), 256);
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const float x = static_cast<float>(i);
        sum += kernel[i + radius] = std::exp(-0.5f * x * x / float(sigma * sigma));
    }
    // Normalised so the weights sum to 1 and a uniform area keeps its coverage.
    for (float& k : kernel)
        k /= sum;

    std::vector<float> line(std::max(w, h)), result(std::max(w, h));
    // One separable pass: each line is copied out before convolving, so reads never see values
    // already blurred in this pass; samples past an edge count as zero, so coverage fades at the
    // surface border.
    auto pass = [&](int count, int length, auto at) {
        for (int n = 0; n < count; ++n) {
            for (int i = 0; i < length; ++i)
                line[i] = at(n, i);
            for (int i = 0; i < length; ++i) {
                float acc = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int j = i + k;
                    if (j >= 0 && j < length) acc += kernel[k + radius] * line[j];
                }
                result[i] = acc;
            }
            for (int i = 0; i < length; ++i)
                at(n, i) = static_cast<unsigned char>(std::lround(std::min(result[i], 255.0f)));
        }
    };
    // Rows first, then columns; two one-dimensional Gaussians make the two-dimensional one.
    pass(h, w, [&](int y, int x) -> unsigned char& { return data[std::size_t(y) * stride + x]; });
    pass(w, h, [&](int x, int y) -> unsigned char& { return data[std::size_t(y) * stride + x]; });
    cairo_surface_mark_dirty(surface);
}

// Colour channels are 0..255; Cairo takes 0..1.
void setColour(cairo_t* cr, Colour c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

// Fill, then the stroke over it, at the current transformation.
void paintText(cairo_t* cr, PangoLayout* layout, double x, double y, const TextStyle& style, bool maskOnly) {
    cairo_move_to(cr, x, y);
    // A mask keeps only alpha, so it leaves the mask context's default source.
    if (!maskOnly) setColour(cr, style.fill);
    pango_cairo_show_layout(cr, layout);
    // The stroke is drawn over the glyph outlines after the fill, centred on them, so half its
    // width covers the fill's edge.
    if (style.stroke && style.strokeSize > 0) {
        cairo_move_to(cr, x, y);
        pango_cairo_layout_path(cr, layout);
        cairo_set_line_width(cr, style.strokeSize);
        if (!maskOnly) setColour(cr, style.strokeColour);
        cairo_stroke(cr);
    }
}

// The caller holds the engine lock. Drawing goes to a surface copy of the bitmap that is copied
// back only at the end, so an early return leaves the bitmap untouched.
void drawLocked(Engine& e, Bitmap& target, std::string_view text, const Font& font, const TextRect& rect,
                HAlign align, LineBreak lineBreak, const TextStyle& style) {
    if (text.empty() || target.width == 0 || target.height == 0) return;
    SurfacePtr surface = surfaceFor(target);
    if (!surface) return;
    CairoPtr cr(cairo_create(surface.get()));
    ContextPtr context = e.makeContext();
    // Ties the context to the Cairo target's transformation and font options before a layout is
    // made from it.
    pango_cairo_update_context(cr.get(), context.get());
    LayoutPtr layout = makeLayout(context.get(), text, font, rect.width, rect.height, lineBreak, align);

    double x = rect.x;
    const double y = rect.y;
    if (lineBreak == LineBreak::Clip && rect.width > 0) {
        // Unbroken lines aligned within their widest one, that one within the
        // box, and everything past the box's sides cut away.
        const double lineWidth = layoutSize(layout.get(), 0).width;
        if (align == HAlign::Center) x += (rect.width - lineWidth) / 2;
        if (align == HAlign::Right) x += rect.width - lineWidth;
        // The clip spans the whole bitmap height, so only the sides are cut.
        cairo_rectangle(cr.get(), rect.x, 0, rect.width, target.height);
        cairo_clip(cr.get());
    }

    if (style.shadow) {
        // The shadow is drawn as coverage into its own mask the size of the whole bitmap, blurred,
        // then composited as translucent black beneath the text.
        SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(target.width),
                                                   static_cast<int>(target.height)));
        if (cairo_surface_status(mask.get()) == CAIRO_STATUS_SUCCESS) {
            {
                // The inner scope destroys the mask context before the blur, so its drawing is
                // finished when the pixels are read.
                CairoPtr mcr(cairo_create(mask.get()));
                // The layout was made for the main context; it is updated for the mask context
                // here and updated back for the main one after the mask is applied.
                pango_cairo_update_layout(mcr.get(), layout.get());
                // The offset's y grows upwards, the bitmap's downwards.
                paintText(mcr.get(), layout.get(), x + style.shadowOffsetX, y - style.shadowOffsetY, style,
                          true);
            }
            // Half of shadowBlur is the Gaussian's standard deviation; a blur of 0 or less skips
            // blurring.
            blurAlpha(mask.get(), style.shadowBlur / 2);
            cairo_set_source_rgba(cr.get(), 0, 0, 0, kShadowAlpha);
            cairo_mask_surface(cr.get(), mask.get(), 0, 0);
            pango_cairo_update_layout(cr.get(), layout.get());
        }
    }
    paintText(cr.get(), layout.get(), x, y, style, false);
    // The Cairo context is released before the pixels are read back.
    cr.reset();
    copyBack(surface.get(), target);
}

} // namespace

// Aliases already carry the Chinese fallback; registered files and installed families get it
// appended. Example: "Helvetica-Bold" at 24 gives the Helvetica list, bold, at 24 px.
std::optional<Font> findFont(std::string_view name, double size) {
    // Written as !(size > 0) so that NaN is refused too.
    if (!(size > 0) || size > kMaxFontSize) return std::nullopt;
    Engine& e = engine();
    // Without a font map (no FreeType in cairo) nothing can be drawn at all.
    if (!e.fontMap || !e.config) return std::nullopt;
    const std::string key = lower(name);
    for (const Alias& a : kAliases)
        if (key == a.name) return Font{a.family, a.bold, a.italic, size};

    // Only fileFonts and fontconfig need the lock; the alias table above is constant.
    std::lock_guard lock(e.mutex);
    if (auto it = e.fileFonts.find(key); it != e.fileFonts.end())
        return Font{it->second + "," + kChineseFallback, false, false, size};
    const std::string family(name);
    // A comma would turn the name into a family list, so such names are refused.
    if (family.empty() || family.find(',') != std::string::npos || !e.hasFamily(family)) return std::nullopt;
    return Font{family + "," + kChineseFallback, false, false, size};
}

// Reads the family of the file's first face, adds the file to the configuration's application
// fonts, and records the lower-cased base name for findFont. Pango is then told the configuration
// changed, so new layouts see the font.
bool registerFontFile(const std::string& path, std::string* error) {
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    if (!e.fontMap || !e.config) {
        if (error) *error = "no font system";
        return false;
    }
    int count = 0;
    FcPattern* query = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(path.c_str()), 0, nullptr, &count);
    FcChar8* family = nullptr;
    if (!query || FcPatternGetString(query, FC_FAMILY, 0, &family) != FcResultMatch || !family ||
        !FcConfigAppFontAddFile(e.config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
        if (query) FcPatternDestroy(query);
        if (error) *error = "no font in " + path;
        return false;
    }
    // A path with no slash gives npos + 1, which is 0, so the whole path is kept; only the last
    // extension is dropped, e.g. "fonts/Score.TTF" is stored as "score".
    std::string base = path.substr(path.find_last_of('/') + 1);
    base = base.substr(0, base.find_last_of('.'));
    // Copied into a std::string before the pattern that owns `family` is destroyed; a later file
    // with the same base name replaces the entry.
    e.fileFonts[lower(base)] = reinterpret_cast<const char*>(family);
    FcPatternDestroy(query);
    pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(e.fontMap));
    return true;
}

TextSize measureText(std::string_view text, const Font& font, double maxWidth, double maxHeight,
                     LineBreak lineBreak) {
    if (text.empty()) return {};
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    ContextPtr context = e.makeContext();
    LayoutPtr layout = makeLayout(context.get(), text, font, maxWidth, maxHeight, lineBreak, HAlign::Left);
    TextSize size = layoutSize(layout.get(), maxHeight);
    // Clip lines are never broken, so the width is capped at the box width that drawing cuts them
    // to.
    if (lineBreak == LineBreak::Clip && maxWidth > 0) size.width = std::min(size.width, std::ceil(maxWidth));
    return size;
}

int countMissingGlyphs(std::string_view text, const Font& font) {
    if (text.empty()) return 0;
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    ContextPtr context = e.makeContext();
    LayoutPtr layout = makeLayout(context.get(), text, font, 0, 0, LineBreak::WordWrap, HAlign::Left);
    // Counts glyphs that no face in the family list could supply after fallback; the layout has no
    // width, so every character is shaped once.
    return pango_layout_get_unknown_glyphs_count(layout.get());
}

std::optional<Bitmap> makeBitmap(std::uint32_t width, std::uint32_t height, BitmapFormat format) {
    if (width == 0 || height == 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) return std::nullopt;
    Bitmap bitmap{width, height, format, {}};
    // The pixels are zeroed, so a new bitmap is fully transparent.
    bitmap.pixels.assign(std::size_t{width} * height * (format == BitmapFormat::A8 ? 1 : 4), 0);
    return bitmap;
}

void drawText(Bitmap& target, std::string_view text, const Font& font, const TextRect& rect, HAlign align,
              LineBreak lineBreak, const TextStyle& style) {
    // A pixel buffer that does not match the stated size and format is left untouched, since
    // surfaceFor and copyBack index it by width and height.
    const std::size_t expected =
        std::size_t{target.width} * target.height * (target.format == BitmapFormat::A8 ? 1 : 4);
    if (target.pixels.size() != expected || target.width > kMaxBitmapSide || target.height > kMaxBitmapSide)
        return;
    Engine& e = engine();
    std::lock_guard lock(e.mutex);
    drawLocked(e, target, text, font, rect, align, lineBreak, style);
}

std::optional<Bitmap> renderText(std::string_view text, const Font& font, double boxWidth, double boxHeight,
                                 HAlign align, VAlign valign, LineBreak lineBreak, BitmapFormat format,
                                 const TextStyle& style) {
    double w = std::ceil(boxWidth), h = std::ceil(boxHeight);
    // A side of 0 or less sends both sides to the text's unbroken measured size. Example: a box of
    // 0 x 50 for text measuring 80 x 20 gives an 80 x 20 bitmap, not 80 x 50.
    if (!(w > 0) || !(h > 0)) {
        const TextSize measured = measureText(text, font);
        w = std::max(measured.width, 1.0);
        h = std::max(measured.height, 1.0);
    }
    if (w > kMaxBitmapSide || h > kMaxBitmapSide) return std::nullopt;
    std::optional<Bitmap> bitmap =
        makeBitmap(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), format);
    if (!bitmap) return std::nullopt;
    TextRect rect{0, 0, w, h};
    // For Center and Bottom, the text is measured in the box with the same break mode and moved
    // down by the spare height: box height 50 and text 20 give y 15 when centred and 30 at the
    // bottom.
    if (valign != VAlign::Top) {
        const double t = measureText(text, font, w, h, lineBreak).height;
        rect.y = valign == VAlign::Bottom ? h - t : (h - t) / 2;
        rect.height = t;
    }
    drawText(*bitmap, text, font, rect, align, lineBreak, style);
    return bitmap;
}

} // namespace platform::text
