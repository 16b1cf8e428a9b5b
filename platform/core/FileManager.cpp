/*
 * Answers whether a path names a regular file, with symbolic links followed.
 */
#include "platform/core/FileManager.h"

#include <filesystem>
#include <system_error>

namespace platform {

bool FileManager::fileExistsAtPath(const std::string& path) const {
    // Passing an error code makes a failed check return false instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

} // namespace platform
