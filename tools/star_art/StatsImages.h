#pragma once
// The engine's statistics glyphs: ".", "/" and "0" to "9" (character codes
// 46 to 57) in one row of cells 12 points wide and 32 high, white with a dark
// rim on transparent, the glyphs standing on a common baseline in the lower
// 17 points of their cells (the labels stand 17 points apart). A standard
// image of 256 × 32 pixels and a high-resolution one of 512 × 64.
//
// The engine builds them in, so it shows its statistics without the game's
// resource folder: star_stats_images writes them as a C++ source
// (engine/director/ccStatsImages.h declares what it defines).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace art {

// The PNG file of the glyphs at `scale` pixels per point (1 or 2).
std::optional<std::vector<std::uint8_t>> statsImagePNG(int scale, std::string* error);

// Writes both images into `file` as the engine's source. False, with a
// message, when one cannot be made or the file cannot be written.
bool writeStatsImagesSource(const std::filesystem::path& file, std::string* error);

} // namespace art
