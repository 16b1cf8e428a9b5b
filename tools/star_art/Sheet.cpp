/*
 * Packs named frames into one texture on shelves and describes each in a sprite-sheet property
 * list. The frames are sorted by height and placed left to right, with a new shelf whenever the
 * next would pass the chosen width; the sheet's height is wherever the last shelf ends. Then each
 * frame is copied to its place and given an entry with its rectangle and full, untrimmed size.
 */
#include "tools/star_art/Sheet.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace art {
namespace {

constexpr int kPadding = 2;

// rectText(2, 2, 30, 40) gives "{{2,2},{30,40}}".
std::string rectText(int x, int y, int w, int h) {
    return "{{" + std::to_string(x) + "," + std::to_string(y) + "},{" + std::to_string(w) + "," +
           std::to_string(h) + "}}";
}

std::string sizeText(int w, int h) {
    return "{" + std::to_string(w) + "," + std::to_string(h) + "}";
}

} // namespace

PackedSheet packSheet(const std::vector<NamedFrame>& frames, const std::string& textureName) {
    std::vector<std::size_t> order(frames.size());
    std::iota(order.begin(), order.end(), 0);
    // Taller frames first so each shelf's height is set by its first frame; equal heights are
    // ordered by name.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int ha = frames[a].canvas.height(), hb = frames[b].canvas.height();
        return ha != hb ? ha > hb : frames[a].name < frames[b].name;
    });

    double area = 0;
    int widest = 0;
    for (const NamedFrame& f : frames) {
        // Each frame counts with one padding on two of its sides, since neighbours share the gap
        // between them.
        area += double(f.canvas.width() + kPadding) * (f.canvas.height() + kPadding);
        widest = std::max(widest, f.canvas.width() + 2 * kPadding);
    }
    // Sides of any length (the GL takes them without mipmaps and wrapping,
    // which sheets never use): padding a side to a power of two left up to
    // half of the texture empty, and the texture stays resident in full.
    const int width = std::max(widest, static_cast<int>(std::ceil(std::sqrt(area * 1.15))));

    struct Place {
        int x, y;
    };
    std::vector<Place> places(frames.size());
    int x = kPadding, y = kPadding, shelf = 0;
    for (std::size_t i : order) {
        const Canvas& c = frames[i].canvas;
        // A frame that would leave no right-hand padding within the width starts a new shelf below
        // the tallest frame of the current one.
        if (x + c.width() + kPadding > width) {
            x = kPadding;
            y += shelf + kPadding;
            shelf = 0;
        }
        places[i] = {x, y};
        x += c.width() + kPadding;
        shelf = std::max(shelf, c.height());
    }
    const int height = y + shelf + kPadding;

    PackedSheet sheet{Canvas(width, height), {}};
    cairo_t* cr = sheet.texture.cr();
    // SOURCE copies each frame's pixels, alpha included, as they are instead of blending them over
    // the cleared texture.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    platform::plist::Dictionary framesDict;
    std::vector<std::size_t> byName(frames.size());
    std::iota(byName.begin(), byName.end(), 0);
    // Frames are drawn and entered by name.
    std::sort(byName.begin(), byName.end(),
              [&](std::size_t a, std::size_t b) { return frames[a].name < frames[b].name; });
    for (std::size_t i : byName) {
        const Canvas& c = frames[i].canvas;
        cairo_set_source_surface(cr, c.surface(), places[i].x, places[i].y);
        cairo_rectangle(cr, places[i].x, places[i].y, c.width(), c.height());
        cairo_fill(cr);
        platform::plist::Dictionary entry;
        entry.set("frame", rectText(places[i].x, places[i].y, c.width(), c.height()));
        // Frames are neither trimmed nor rotated, so the offset is zero and the source rectangle
        // is the whole frame.
        entry.set("offset", "{0,0}");
        entry.set("rotated", false);
        entry.set("sourceColorRect", rectText(0, 0, c.width(), c.height()));
        entry.set("sourceSize", sizeText(c.width(), c.height()));
        framesDict.set(frames[i].name, std::move(entry));
    }
    platform::plist::Dictionary metadata;
    metadata.set("format", 2);
    metadata.set("realTextureFileName", textureName);
    metadata.set("size", sizeText(width, height));
    metadata.set("textureFileName", textureName);
    sheet.plist.set("frames", std::move(framesDict));
    sheet.plist.set("metadata", std::move(metadata));
    return sheet;
}

} // namespace art
