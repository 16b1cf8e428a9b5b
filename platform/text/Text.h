#pragma once
// Drawing text into bitmaps with Pango and Cairo on fontconfig: fonts by
// name, measuring, and drawing in a box with an alignment and a line-break
// mode, optionally with a stroke and a shadow. Output is deterministic: fixed
// antialiasing and no hinting, whatever the user's font settings say.
// All functions are safe to call from any thread (one lock serialises them).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::text {

// The values equal the engine's CCTextHAlignment, CCTextVAlignment and
// CCTextLineBreak.
enum class HAlign : int { Left = 0, Center = 1, Right = 2 };
enum class VAlign : int { Top = 0, Center = 1, Bottom = 2 };
enum class LineBreak : int {
    WordWrap = 0,
    CharacterWrap = 1,
    Clip = 2,
    TruncateHead = 3,
    TruncateTail = 4,
    TruncateMiddle = 5,
};

// A resolved font: a fontconfig family list (with a Chinese fallback behind
// the named family) and a size in pixels.
struct Font {
    std::string family;
    bool bold = false;
    bool italic = false;
    double size = 0;
};

// The font of a platform name ("Helvetica", "Helvetica-Bold", a generic
// "sans-serif", an installed family, or the base name of a registered font
// file) at `size` pixels; nullopt when no such font exists or the size is not
// positive.
std::optional<Font> findFont(std::string_view name, double size);

// Makes a TrueType/OpenType file's fonts available to this process, under
// their family names and under the file's name without directory and
// extension. False (with a message) when the file holds no font.
bool registerFontFile(const std::string& path, std::string* error = nullptr);

// Width and height in whole pixels (rounded up) of the text laid out with at
// most `maxWidth` pixels per line and `maxHeight` pixels in all (0: no
// limit). The empty text measures 0 x 0.
struct TextSize {
    double width = 0;
    double height = 0;
};
TextSize measureText(std::string_view text, const Font& font, double maxWidth = 0, double maxHeight = 0,
                     LineBreak lineBreak = LineBreak::WordWrap);

// Characters of the text that no installed font can show.
int countMissingGlyphs(std::string_view text, const Font& font);

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
};

struct TextStyle {
    Colour fill{255, 255, 255};
    bool stroke = false;
    Colour strokeColour{};
    double strokeSize = 0;
    bool shadow = false;
    // Shadow offset with x to the right and y upwards, in pixels; the
    // shadow is black at one third opacity, blurred by `shadowBlur`.
    double shadowOffsetX = 0;
    double shadowOffsetY = 0;
    double shadowBlur = 0;
};

enum class BitmapFormat { A8, RGBA8888 };

// Rows top first, tightly packed. A8 holds coverage; RGBA8888 holds R, G, B, A
// bytes with colours premultiplied by alpha.
struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    BitmapFormat format = BitmapFormat::A8;
    std::vector<std::uint8_t> pixels;
};

// A cleared bitmap; nullopt for a zero side or one beyond 16384 pixels.
std::optional<Bitmap> makeBitmap(std::uint32_t width, std::uint32_t height, BitmapFormat format);

// A rectangle in bitmap pixels, y growing downwards from the top edge.
struct TextRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// Draws the text into `rect` of the bitmap: lines broken at the rect's width
// by `lineBreak` (a width of 0 or less: no limit), truncation marks placed
// within its height, each line aligned by `align`. Ink outside the bitmap is
// dropped. An A8 bitmap receives coverage only, whatever the colours.
void drawText(Bitmap& target, std::string_view text, const Font& font, const TextRect& rect, HAlign align,
              LineBreak lineBreak, const TextStyle& style = {});

// The text drawn into a new bitmap of the box's size (a box side of 0 takes
// the measured size, at least 1), placed by both alignments.
std::optional<Bitmap> renderText(std::string_view text, const Font& font, double boxWidth, double boxHeight,
                                 HAlign align, VAlign valign, LineBreak lineBreak, BitmapFormat format,
                                 const TextStyle& style = {});

} // namespace platform::text
