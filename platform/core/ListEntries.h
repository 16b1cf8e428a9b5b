#pragma once

#include <string_view>
#include <vector>

namespace platform {

// The entries of a list joined by `separator`, empty ones too: "a::b" has
// three, "" one. Each is a view into `list`.
std::vector<std::string_view> listEntries(std::string_view list, char separator = ':');

} // namespace platform
