#pragma once
// Writes the game's whole resource folder: every image, sprite sheet,
// particle description and sound in the catalogue (Catalog.h). The same
// build writes the same bytes on every run.

#include <filesystem>
#include <string>

namespace art {

// Creates `folder` when missing and writes every file of the catalogue into
// it. False, with a message, at the first file that cannot be made.
bool generateResources(const std::filesystem::path& folder, std::string* error);

} // namespace art
