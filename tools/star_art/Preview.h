#pragma once
// Mock-ups of the game's screens and contact sheets of the sheets, built
// from the files the generator wrote and placed where the screens place
// them, so the art can be judged by eye before and beside the real screens.

#include <filesystem>
#include <string>

namespace art {

bool writePreviews(const std::filesystem::path& resources, const std::filesystem::path& out,
                   std::string* error);

} // namespace art
