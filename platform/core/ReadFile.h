#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Opens `path` for reading only when it is a regular file (at the end of its
// links): a FIFO, a folder or a device is refused as "not a regular file"
// without blocking (the open never waits for a FIFO's writer, and nothing is
// read from it). Answers the descriptor (close-on-exec; the caller closes it)
// or -1 with the reason in `error`: "cannot open <path>: <system's reason>"
// or "cannot read <path>: not a regular file".
int openRegularFile(const std::string& path, std::string* error = nullptr);

// Reads a whole regular file into memory (opened as above). On failure
// returns nothing and, when `error` is given, says why (cannot open, not a
// regular file, cannot read, out of memory).
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::string* error = nullptr);

} // namespace platform
