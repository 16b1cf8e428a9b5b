#include "engine/support/ResourceName.h"

#include <filesystem>
#include <system_error>

#include "platform/core/Resources.h"

namespace support {

namespace fs = std::filesystem;

namespace {

std::nullopt_t refuse(std::string* error, std::string_view name, const char* why) {
    if (error) {
        *error = "file name \"";
        // A NUL byte would cut the message short wherever it is printed.
        for (const char c : name)
            *error += c == '\0' ? '?' : c;
        *error += "\" ";
        *error += why;
    }
    return std::nullopt;
}

// Whether `path` is `root` or lies beneath it, component by component.
bool isWithin(const fs::path& path, const fs::path& root) {
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty()) continue; // the trailing separator of a folder
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

// For an absolute folder no lookup stands between the name and the disk, so
// the links are resolved here. A file that does not exist yet is left to fail
// as missing when it is read.
bool staysInFolder(const std::string& folder, const std::string& joined) {
    std::error_code ec;
    const fs::path root = fs::canonical(folder, ec);
    if (ec) return true; // no folder, so no file to read through it
    const fs::path resolved = fs::weakly_canonical(joined, ec);
    return !ec && isWithin(resolved, root);
}

} // namespace

bool isContainedResourceName(std::string_view name) {
    return !name.empty() && platform::ResourceBundle::isContainedRelativePath(name);
}

std::optional<std::string> resourceNameInFolder(std::string_view folder, std::string_view name,
                                                std::string* error) {
    if (name.empty()) return refuse(error, name, "is empty");
    if (!isContainedResourceName(name)) return refuse(error, name, "leads out of its file's folder");
    std::string joined(folder);
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += name;
    if (!folder.empty() && folder.front() == '/' && !staysInFolder(std::string(folder), joined))
        return refuse(error, name, "is a link out of its file's folder");
    return joined;
}

std::optional<std::string> resourceNameBeside(std::string_view container, std::string_view name,
                                              std::string* error) {
    const std::size_t slash = container.rfind('/');
    std::string_view folder;
    if (slash != std::string_view::npos) folder = container.substr(0, slash == 0 ? 1 : slash);
    return resourceNameInFolder(folder, name, error);
}

} // namespace support
