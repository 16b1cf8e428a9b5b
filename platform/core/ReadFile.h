#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Why a file could not be opened or read: a kind for the caller to decide by,
// and a sentence for the log. Readers decide on `kind`, never on the words.
struct FileError {
    enum class Kind {
        None,
        Missing,     // nothing at the path (or a component is no folder)
        Denied,      // no permission
        NotRegular,  // a FIFO, a folder, a device, a socket: there, but no file to read
        Unreadable,  // any other failure of the system to open or read it
        OutOfMemory, // the contents do not fit in memory
    };
    Kind kind = Kind::None;
    int code = 0;     // the system's error number, where it gave one
    std::string text; // "cannot open <path>: <reason>", "cannot read <path>: not a regular file", ...

    // The reason without the path: the system's words, "not a regular file"
    // or "out of memory".
    std::string reason() const;
};

// Opens `path` for reading only when it is a regular file (at the end of its
// links): a FIFO, a folder or a device is refused as NotRegular without
// blocking (the open never waits for a FIFO's writer, and nothing is read
// from it). Answers the descriptor (close-on-exec; the caller closes it) or
// -1 with the reason in `error`.
int openRegularFile(const std::string& path, FileError* error);
// The same with the reason's sentence only.
int openRegularFile(const std::string& path, std::string* error = nullptr);

// Reads a whole regular file into memory (opened as above). On failure
// returns nothing and, when `error` is given, says why (cannot open, not a
// regular file, cannot read, out of memory).
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, FileError* error);
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::string* error = nullptr);

} // namespace platform
