#pragma once
// Names read from inside resource files: the image a bitmap font's page line
// names, the texture of a particle description, of a character map or of a
// sprite sheet. Such a name is as untrusted as the file it came from. It may
// only lead to a file in the folder of the file that names it or beneath that
// folder, never anywhere else on disk: joining a folder with an absolute name
// would drop the folder, and ".." would climb out of it.
//
// Every reader that takes a file name from inside a file goes through
// resourceNameBeside (or, where it joins names its own way, through
// isContainedResourceName first).

#include <optional>
#include <string>
#include <string_view>

namespace support {

// Whether `name`, read from inside a resource file, may be joined to a folder:
// not empty, relative, no ".." component and no NUL byte.
bool isContainedResourceName(std::string_view name);

// The name of the file that `name` (read from inside the file `container`,
// as the code named that file) stands for: `name` in the folder of
// `container`. Nothing, with the reason in `error`, when `name` is not a
// contained resource name, or when `container` is an absolute path and
// `name` resolves, through symbolic links, outside the container's folder.
// (A relative result is resolved later by the file lookup, which keeps it
// inside its search paths and refuses links out of them.)
std::optional<std::string> resourceNameBeside(std::string_view container, std::string_view name,
                                              std::string* error = nullptr);

// The same for a reader that already holds the folder (empty: the root).
std::optional<std::string> resourceNameInFolder(std::string_view folder, std::string_view name,
                                                std::string* error = nullptr);

} // namespace support
