#pragma once
// The one table of what the generator writes. The game's screens ask for
// these names as they stand; the test of the generated folder compares the
// folder against this table.

#include <string>
#include <vector>

namespace art {

enum class FileKind { Image, Sheet, Particle, Sound };

struct CatalogEntry {
    std::string name;
    FileKind kind;
    // Asked for by name in the game's code (false: a device variant that the
    // file lookup finds for such a name, or a sheet's texture).
    bool named;
};

// Every file of the resource folder.
const std::vector<CatalogEntry>& catalog();

// The frames of the shared sheet, the same names in every sheet.
const std::vector<std::string>& sheetFrameNames();

// The three shared sheets: phones, retina phones and tablets.
struct SheetSpec {
    std::string plist;
    std::string texture;
    double pitch; // hole pitch in pixels
    double ui;    // pixels per phone point for the interface pieces
    // Width of the next-player pill in phone points. The tablet scene parks
    // the button 92 points past its right edge before sliding it in, so its
    // image there must stay narrower than twice that; the small phone slides
    // it in to x 40, so there the whole image, shadow included, must stay
    // narrower than 80 points.
    double nextPlayerPt;
};
const std::vector<SheetSpec>& sheetSpecs();

// Texts drawn into images, by language (0 English, 1 traditional Chinese,
// 2 simplified Chinese).
const std::string& nextPlayerText(bool chinese);
const std::string& selectText(int language);

} // namespace art
