#pragma once
// How the file readers fail: no value, and the message for a caller who asked
// for one (`return fail(error, "...")`).

#include <optional>
#include <string>
#include <utility>

namespace support {

inline std::nullopt_t fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return std::nullopt;
}

} // namespace support
