#pragma once
// Packing frames into one texture and describing them in a sprite-sheet
// property list (frame format 2: rectangle, offset, rotation, source size).

#include <string>
#include <utility>
#include <vector>

#include "platform/plist/PropertyList.h"
#include "tools/star_art/Canvas.h"

namespace art {

struct NamedFrame {
    std::string name;
    Canvas canvas;
};

struct PackedSheet {
    Canvas texture;
    platform::plist::Dictionary plist;
};

// Shelf packing, tallest frames first (names break ties, so the layout never
// changes with the order frames were made in), two transparent pixels between
// frames; the texture is about square and no larger than the shelves need.
PackedSheet packSheet(const std::vector<NamedFrame>& frames, const std::string& textureName);

} // namespace art
