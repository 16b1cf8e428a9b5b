#pragma once
// The application's resources and its own directories.
//
// A ResourceBundle stands in for the application bundle: one directory (the
// resource root) holding every image, property list, font and sound. Names
// handed to it come from code and from resource files alike, so it treats
// them as untrusted: an absolute name, a ".." component or a symbolic link
// that leads out of the root finds nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class ResourceBundle {
public:
    // A bundle over `root` (made absolute and canonical; a root that does not
    // exist finds nothing).
    explicit ResourceBundle(const std::filesystem::path& root);

    // The application's bundle: the root set with setMainBundleRoot(), else
    // the directory "resources" beside the executable.
    static ResourceBundle& mainBundle();
    static void setMainBundleRoot(const std::filesystem::path& root);
    // "resources" beside the executable; where that cannot be looked up (no
    // /proc), in the working folder, as it is when this is asked.
    static std::filesystem::path defaultMainBundleRoot();

    // The resource root, absolute.
    const std::string& resourcePath() const { return resourcePath_; }
    // The same with every link resolved; empty when the root is missing.
    const std::filesystem::path& canonicalResourcePath() const { return root_; }

    // The path of the regular file `name` (with "." and `type` appended when
    // a type is given) in the bundle subdirectory `directory` (empty: the
    // root), or nothing when there is none or the name would leave the root.
    // The path is the root joined with the directory and the name, as asked
    // (symbolic links inside the root are not resolved in it).
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type = {},
                                               std::string_view directory = {}) const;

    // Whether `path` (relative) names something that stays in any root: no
    // absolute path, no ".." component, no NUL byte.
    static bool isContainedRelativePath(std::string_view path);

private:
    std::filesystem::path root_; // canonical; empty when the root is missing
    std::string resourcePath_;
};

// Whether `path`, with every symbolic link resolved, is a regular file inside
// the folder `root` (canonical, as canonicalRoot() gives it). Readers check
// this just before they trust a path found earlier, since a link may have
// been swapped in since.
bool isRegularFileWithin(const std::filesystem::path& path, const std::filesystem::path& root);
// `folder` with every link resolved; empty when it is no folder.
std::filesystem::path canonicalRoot(const std::filesystem::path& folder);

// The program's own directories, as userFolders() gives them
// (platform/core/UserFolders.h), with the directory name "star-capture":
// - configDirectory(): $XDG_CONFIG_HOME/star-capture ($HOME/.config when
//   XDG_CONFIG_HOME is unset, empty or relative); the settings store.
// - documentsDirectory(): $XDG_DATA_HOME/star-capture/documents
//   ($HOME/.local/share likewise); created when missing, like the documents
//   directory every application is given.
// Both are empty when no home directory can be found.
inline constexpr std::string_view kApplicationDirectoryName = "star-capture";
std::filesystem::path configDirectory();
std::filesystem::path documentsDirectory();

} // namespace platform
