#pragma once
// Existence tests of paths on the file system. The file lookup asks one
// whether a candidate file is there; a program (or a test) may give the
// lookup a file manager of its own to change what counts as present.

#include <string>

namespace platform {

class FileManager {
public:
    virtual ~FileManager() = default;
    // Whether `path` names a regular file, symbolic links followed (a
    // folder of that name is no file to read).
    virtual bool fileExistsAtPath(const std::string& path) const;
};

} // namespace platform
