/*
 * Turns resource names into paths under a bundle root and refuses any name that could leave it. A
 * name is first checked by its text (no NUL, not absolute, no ".."), then joined onto the absolute
 * root, and the result is resolved and compared component by component with the canonical root.
 * The main bundle is built lazily, and setMainBundleRoot() drops it so that the next mainBundle()
 * builds a new one. The config and documents directories come from userFolders().
 */
#include "platform/core/Resources.h"

#include "platform/core/UserFolders.h"

#include <memory>
#include <system_error>

namespace platform {
namespace fs = std::filesystem;

namespace {

fs::path& mainBundleRoot() {
    static fs::path root = ResourceBundle::defaultMainBundleRoot();
    return root;
}

std::unique_ptr<ResourceBundle>& mainBundleInstance() {
    static std::unique_ptr<ResourceBundle> bundle;
    return bundle;
}

// Whether `path` is `root` or lies beneath it; both canonical.
bool isWithin(const fs::path& path, const fs::path& root) {
    // Compared by component, not as a string prefix: with root /a/res, the path /a/resources/x
    // fails at "res" against "resources".
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) return false;
    }
    return true;
}

} // namespace

ResourceBundle::ResourceBundle(const fs::path& root) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(root, ec);
    // Falls back to the root as given when it cannot be made absolute.
    resourcePath_ = (ec ? root : absolute.lexically_normal()).string();
    // lexically_normal keeps a trailing separator ("/x/res/" stays as it is), so it is cut, except
    // for "/" itself.
    if (resourcePath_.size() > 1 && resourcePath_.back() == '/') resourcePath_.pop_back();
    root_ = fs::canonical(root, ec);
    if (ec || !fs::is_directory(root_, ec)) root_.clear();
}

fs::path ResourceBundle::defaultMainBundleRoot() {
    std::error_code ec;
    // If current_path fails as well, it returns an empty path, and the root becomes the relative
    // "resources".
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return (ec ? fs::current_path(ec) : exe.parent_path()) / "resources";
}

ResourceBundle& ResourceBundle::mainBundle() {
    auto& bundle = mainBundleInstance();
    if (!bundle) bundle = std::make_unique<ResourceBundle>(mainBundleRoot());
    return *bundle;
}

void ResourceBundle::setMainBundleRoot(const fs::path& root) {
    mainBundleRoot() = root;
    // Destroys the old bundle: a reference taken earlier from mainBundle() must not be used after
    // this.
    mainBundleInstance().reset();
}

bool ResourceBundle::isContainedRelativePath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return false;
    if (!path.empty() && path.front() == '/') return false;
    // A purely lexical rule: "a/../b" is refused even though it stays inside the root.
    for (const auto& part : fs::path(path)) {
        if (part == "..") return false;
    }
    return true;
}

std::optional<std::string> ResourceBundle::pathForResource(std::string_view name, std::string_view type,
                                                           std::string_view directory) const {
    if (root_.empty() || name.empty()) return std::nullopt;
    std::string file(name);
    if (!type.empty()) {
        // "png" and ".png" both give "name.png".
        if (type.front() != '.') file += '.';
        file += type;
    }
    // The joined name is checked too, so a `type` that holds ".." or starts with "/" cannot
    // escape.
    if (!isContainedRelativePath(file) || !isContainedRelativePath(directory)) return std::nullopt;

    fs::path path(resourcePath_);
    if (!directory.empty()) path /= fs::path(directory);
    path /= fs::path(file);
    path = path.lexically_normal();

    // The text checks cannot see symbolic links; this resolves them and rejects a link inside the
    // root that leads out of it.
    if (!isRegularFileWithin(path, root_)) return std::nullopt;
    return path.string();
}

bool isRegularFileWithin(const fs::path& path, const fs::path& root) {
    if (root.empty()) return false;
    std::error_code ec;
    const fs::path resolved = fs::canonical(path, ec);
    // canonical() fails on a path that does not exist, so a missing file answers false.
    return !ec && isWithin(resolved, root) && fs::is_regular_file(resolved, ec);
}

fs::path canonicalRoot(const fs::path& folder) {
    std::error_code ec;
    fs::path root = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(root, ec)) return {};
    return root;
}

fs::path configDirectory() {
    return userFolders().config;
}

fs::path documentsDirectory() {
    fs::path documents = userFolders().documents;
    if (documents.empty()) return documents;
    std::error_code ec;
    // Errors are ignored: the path is returned even when it could not be created.
    fs::create_directories(documents, ec);
    return documents;
}

} // namespace platform
