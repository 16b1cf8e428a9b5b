#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Reads a whole file into memory. On failure returns nothing and, when `error`
// is given, says why (cannot open, cannot read, out of memory).
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::string* error = nullptr);

} // namespace platform
