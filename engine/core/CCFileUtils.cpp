/*
 * Turns a relative resource name into a full path. The name is first mapped through the lookup
 * dictionary. lookupCandidates then expands it into an ordered list of places: each search path,
 * crossed with the resolution order, built either as suffixed names or as device subdirectories.
 * firstFound takes the first place that exists and resolves inside its folder. fullPathForFilename
 * and its no-resolutions twin store each answer, together with that folder, under cacheMutex_, and
 * cachedAnswer checks it again on every reuse. explainNotFound walks the same candidate list to
 * say why nothing was found.
 */
#include "engine/core/CCFileUtils.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/core/ccDeviceClass.h"
#include "engine/core/ccShared.h"
#include "platform/plist/PropertyList.h"

namespace fs = std::filesystem;

namespace {

// Only a leading '/' makes a path absolute; an empty path counts as relative.
bool isAbsolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

// A name that may be looked up under a root: relative, no "..", no NUL byte.
bool isContained(std::string_view name) {
    return platform::ResourceBundle::isContainedRelativePath(name);
}

// Path operations as the resource names use them: '/' separates components,
// a trailing '/' is ignored.
std::string_view trimTrailingSlashes(std::string_view path) {
    // A lone "/" is kept so the root stays a path: "/" stays "/", and "a//" becomes "a".
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    return path;
}

std::string_view lastPathComponent(std::string_view path) {
    path = trimTrailingSlashes(path);
    const std::size_t slash = path.rfind('/');
    // With no slash the whole path is the component: "a/b/" gives "b", and "b" gives "b".
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The directory part; empty when there is none.
std::string_view directoryPart(std::string_view path) {
    path = trimTrailingSlashes(path);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // A slash at index 0 means the directory is the root: "/x" gives "/", while "a/b" gives "a".
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string join(std::string_view a, std::string_view b) {
    a = trimTrailingSlashes(a);
    // An empty side yields the other one unchanged, so join("", "/x") keeps its leading slash.
    if (a.empty()) return std::string(b);
    if (b.empty()) return std::string(a);
    while (!b.empty() && b.front() == '/')
        b.remove_prefix(1);
    std::string out(a);
    // After trimming, `a` ends in '/' only when it is "/" itself, so join("/", "x") gives "/x" and
    // not "//x".
    if (out.back() != '/') out += '/';
    out += b;
    return out;
}

// A file name split into the stem that device suffixes attach to and the
// extension after it. The compressed containers ("ccz", "gz") carry the inner
// extension with them: "bg.pvr.ccz" is "bg" + ".pvr.ccz". A leading dot
// belongs to the stem.
struct NameParts {
    std::string_view stem;
    std::string_view extension; // with its dot(s); may be empty
};

NameParts splitName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A name with no dot, or whose last dot is its first character (".profile"), is all stem.
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    std::size_t start = dot;
    const std::string_view last = name.substr(dot + 1);
    if (last == "ccz" || last == "gz") {
        const std::size_t inner = name.substr(0, dot).rfind('.');
        // For "bg.pvr.ccz" the last dot is at 6 and the inner one at 2, giving "bg" + ".pvr.ccz".
        // For "bg.ccz" no inner dot exists, giving "bg" + ".ccz". For ".pvr.ccz" the inner dot is
        // at 0, giving ".pvr" + ".ccz".
        if (inner != std::string_view::npos && inner != 0) start = inner;
    }
    return {name.substr(0, start), name.substr(start)};
}

// The name a device variant has: the suffix before the extension. A name that
// already carries the suffix anywhere in its stem is tried as it is.
std::string suffixedName(std::string_view fileName, std::string_view suffix) {
    // Only the part before the last dot is searched: "bg-hd.png" with "-hd" is returned unchanged,
    // and "bg.pvr.ccz" becomes "bg-hd.pvr.ccz".
    if (suffix.empty() || fileName.substr(0, fileName.rfind('.')).find(suffix) != std::string_view::npos)
        return std::string(fileName);
    const NameParts parts = splitName(fileName);
    return std::string(parts.stem) + std::string(suffix) + std::string(parts.extension);
}

CCResolutionType resolutionTypeOfKey(std::string_view key) {
    if (key == kCCFileUtilsiPad) return kCCResolutioniPad;
    if (key == kCCFileUtilsiPadHD) return kCCResolutioniPadRetinaDisplay;
    if (key == kCCFileUtilsiPhone) return kCCResolutioniPhone;
    if (key == kCCFileUtilsiPhoneHD) return kCCResolutioniPhoneRetinaDisplay;
    if (key == kCCFileUtilsiPhone5HD) return kCCResolutioniPhone5RetinaDisplay;
    if (key == kCCFileUtilsiPhone5) return kCCResolutioniPhone5;
    // "default" and any key not listed here give kCCResolutionUnknown.
    return kCCResolutionUnknown;
}

std::string_view valueOr(const CCFileUtils::Dictionary& dictionary, std::string_view key) {
    const auto it = dictionary.find(key);
    // A missing key reads as an empty suffix or directory, which then tries the plain name or the
    // search path itself.
    return it == dictionary.end() ? std::string_view() : std::string_view(it->second);
}

} // namespace

CCFileUtils* CCFileUtils::sharedFileUtils() {
    return engine::sharedInstance<CCFileUtils>([] { return makeInit<CCFileUtils>(&CCFileUtils::init); });
}

void CCFileUtils::purgeSharedFileUtils() {
    engine::purgeShared<CCFileUtils>();
}

void CCFileUtils::setRetinaDisplaySuffix(std::string_view suffix) {
    // Writes into the shared instance's suffix table only; it purges no cache.
    sharedFileUtils()->setiPhoneRetinaDisplaySuffix(suffix);
}

bool CCFileUtils::init() {
    // Each init gets a fresh file manager; without one, fileExists answers false for every
    // absolute place.
    fileManager_ = std::make_shared<platform::FileManager>();
    suffixesDict_ = {
        {kCCFileUtilsDefault, ""},
        {kCCFileUtilsiPhone, ""},
        {kCCFileUtilsiPhoneHD, "-hd"},
        {kCCFileUtilsiPhone5, "-iphone5"},
        {kCCFileUtilsiPhone5HD, "-iphone5hd"},
        {kCCFileUtilsiPad, "-ipad"},
        {kCCFileUtilsiPadHD, "-ipadhd"},
    };
    directoriesDict_ = {
        {kCCFileUtilsDefault, ""},
        {kCCFileUtilsiPhone, "resources-iphone"},
        {kCCFileUtilsiPhoneHD, "resources-iphonehd"},
        {kCCFileUtilsiPhone5, "resources-iphone5"},
        {kCCFileUtilsiPhone5HD, "resources-iphone5hd"},
        {kCCFileUtilsiPad, "resources-ipad"},
        {kCCFileUtilsiPadHD, "resources-ipadhd"},
    };
    // join("", name) is the name itself, so lookups start in the bundle's own resource directory.
    searchPath_ = {""};
    searchMode_ = kCCFileUtilsSearchSuffixMode;
    enableiPhoneResourcesOniPad_ = false;
    // Runs last because it reads enableiPhoneResourcesOniPad_, which is set just above.
    buildSearchResolutionsOrder();
    return true;
}

void CCFileUtils::buildSearchResolutionsOrder() {
    std::vector<std::string> order;
    // Only the two tablet cases read the flag, appending the phone HD variants; phone orders
    // ignore it.
    const bool fallback = enableiPhoneResourcesOniPad_;
    switch (ccRunningDevice()) {
    case kCCDevicePhone480:
        order = {kCCFileUtilsiPhone};
        break;
    case kCCDevicePhone480HD:
        order = {kCCFileUtilsiPhoneHD, kCCFileUtilsiPhone};
        break;
    case kCCDevicePhone:
        order = {kCCFileUtilsiPhone5, kCCFileUtilsiPhone};
        break;
    case kCCDevicePhoneHD:
        // On kCCDevicePhoneHD the order becomes iphone5hd, iphonehd, iphone5, iphone, then
        // default.
        order = {kCCFileUtilsiPhone5HD, kCCFileUtilsiPhoneHD, kCCFileUtilsiPhone5, kCCFileUtilsiPhone};
        break;
    case kCCDeviceTablet:
        order = {kCCFileUtilsiPad};
        if (fallback) order.insert(order.end(), {kCCFileUtilsiPhone5HD, kCCFileUtilsiPhoneHD});
        break;
    case kCCDeviceTabletHD:
        order = {kCCFileUtilsiPadHD, kCCFileUtilsiPad};
        if (fallback) order.insert(order.end(), {kCCFileUtilsiPhone5HD, kCCFileUtilsiPhoneHD});
        break;
    default:
        // An unlisted device class is left with only "default".
        break;
    }
    // "default" always closes the order, so the variant with the default entry's suffix or
    // directory is the last try in each search path.
    order.emplace_back(kCCFileUtilsDefault);
    searchResolutionsOrder_ = std::move(order);
}

bool CCFileUtils::fileExists(const std::string& path) const {
    // A null file manager makes every absolute place count as absent.
    return fileManager_ && fileManager_->fileExistsAtPath(path);
}

const platform::ResourceBundle& CCFileUtils::bundle() const {
    return bundle_ ? *bundle_ : platform::ResourceBundle::mainBundle();
}

std::string CCFileUtils::lookedUpName(std::string_view name) const {
    const auto it = filenameLookup_.find(name);
    return it == filenameLookup_.end() ? std::string(name) : it->second;
}

fs::path CCFileUtils::containingRoot(std::string_view searchPath) const {
    // An absolute search path is its own root, in canonical form; a relative one is confined to
    // the bundle's canonical resource path.
    if (isAbsolute(searchPath)) return platform::canonicalRoot(fs::path(searchPath));
    return bundle().canonicalResourcePath();
}

std::optional<CCCacheValue> CCFileUtils::cachedAnswer(AnswerCache& cache, const std::string& key) {
    // The lock is held across the filesystem checks below, so one stale entry is erased only once.
    std::lock_guard lock(cacheMutex_);
    const auto it = cache.find(key);
    if (it == cache.end()) return std::nullopt;
    if (platform::isRegularFileWithin(it->second.value.fullpath(), it->second.root)) return it->second.value;
    // A file removed since is still the answer (until purgeCachedEntries), as
    // it always was: reading it fails as a missing file. Anything standing in
    // its place now that is not a file inside the folder is never handed out.
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as something standing there
    // and drops the entry.
    if (!fs::exists(fs::symlink_status(it->second.value.fullpath(), ec))) return it->second.value;
    cache.erase(it);
    return std::nullopt;
}

std::vector<CCFileUtils::Candidate> CCFileUtils::lookupCandidates(std::string_view filename,
                                                                  bool withResolutions) const {
    std::vector<Candidate> out;
    // Absolute names produce no candidates; each caller answers them before asking.
    if (isAbsolute(filename)) return out;
    const std::string name = lookedUpName(filename);
    // Checked after the lookup dictionary mapping, so a dictionary target is vetted as well.
    if (name.empty() || !isContained(name)) return out;
    const auto add = [&](std::size_t index, std::string_view directory, std::string fileName,
                         CCResolutionType type) {
        // Only places a lookup can reach: a file name that stays in its
        // folder, and a bundle folder inside the resources.
        if (fileName.empty() || !isContained(fileName)) return;
        // An absolute directory can only come from an absolute search path, so it is taken as it
        // is.
        if (!isAbsolute(directory) && !isContained(directory)) return;
        out.push_back(Candidate{std::string(directory), std::move(fileName), index, type});
    };
    const bool suffixMode = searchMode_ == kCCFileUtilsSearchSuffixMode;
    for (std::size_t index = 0; index < searchPath_.size(); ++index) {
        // Search path "art" with name "ui/bg.png" gives "art/ui/bg.png": directory "art/ui", file
        // "bg.png".
        const std::string path = join(searchPath_[index], name);
        if (!withResolutions) {
            add(index, directoryPart(path), std::string(lastPathComponent(path)), kCCResolutionUnknown);
            continue;
        }
        for (const std::string& resolution : searchResolutionsOrder_) {
            if (suffixMode) {
                const std::string_view suffix = valueOr(suffixesDict_, resolution);
                // With "iphonehd" the place is "art/ui" + "bg-hd.png". The type comes from the
                // suffix, not the resolution: with the default table, the empty suffix of "iphone"
                // first matches "default" in key order and so reports kCCResolutionUnknown.
                add(index, directoryPart(path), suffixedName(lastPathComponent(path), suffix),
                    resolutionTypeForKey(suffix, suffixesDict_));
            } else {
                const std::string_view directory = valueOr(directoriesDict_, resolution);
                // The device directory goes after the name's own directory: "art" + "ui" +
                // "resources-iphonehd", with file "bg.png".
                add(index, join(join(searchPath_[index], directoryPart(name)), directory),
                    std::string(lastPathComponent(name)), resolutionTypeForKey(directory, directoriesDict_));
            }
        }
    }
    return out;
}

std::optional<std::pair<CCFileUtils::Candidate, std::string>>
CCFileUtils::firstFound(const std::vector<Candidate>& candidates, fs::path* root) const {
    // Each search path's folder is resolved once, when a file is found in it.
    std::vector<std::optional<fs::path>> roots(searchPath_.size());
    for (const Candidate& candidate : candidates) {
        // A relative folder is the bundle's, never one under the working directory.
        std::optional<std::string> found = pathForResource(candidate.fileName, {}, candidate.directory);
        if (!found) continue;
        std::optional<fs::path>& folder = roots[candidate.searchPathIndex];
        if (!folder) folder = containingRoot(searchPath_[candidate.searchPathIndex]);
        // A file that resolves outside its folder is skipped, and later candidates are still
        // tried.
        if (!platform::isRegularFileWithin(*found, *folder)) continue;
        *root = *folder;
        // `root` is written only on success.
        return std::pair{candidate, std::move(*found)};
    }
    return std::nullopt;
}

std::optional<std::string> CCFileUtils::fullPathForFilename(std::string_view filename,
                                                            CCResolutionType* resolutionType) {
    if (isAbsolute(filename)) {
        if (resolutionType) *resolutionType = kCCResolutionUnknown;
        // Absolute names are returned unchecked and uncached, with type unknown.
        return std::string(filename);
    }
    const std::string key(filename);
    // The cache is keyed by the name as requested, before lookup dictionary mapping.
    if (std::optional<CCCacheValue> cached = cachedAnswer(fullPathCache_, key)) {
        if (resolutionType) *resolutionType = cached->resolutionType();
        return cached->fullpath();
    }
    fs::path root;
    auto found = firstFound(lookupCandidates(filename, true), &root);
    if (!found) return std::nullopt;
    const CCResolutionType type = found->first.type;
    // The search itself ran unlocked; when two misses run at once, both search and the later store
    // replaces the earlier one.
    std::lock_guard lock(cacheMutex_);
    CCCacheValue value;
    value.initWithFullPath(found->second, type);
    fullPathCache_[key] = CachedAnswer{std::move(value), root};
    if (resolutionType) *resolutionType = type;
    return std::move(found->second);
}

std::string CCFileUtils::whyNotFound(std::string_view filename) const {
    return explainNotFound(filename, true);
}

std::string CCFileUtils::whyNotFoundIgnoringResolutions(std::string_view filename) const {
    return explainNotFound(filename, false);
}

std::string CCFileUtils::explainNotFound(std::string_view filename, bool withResolutions) const {
    // What stands at a place: nothing (the next is tried), or something that
    // is there but no file to read (a FIFO, a folder, a device).
    const auto standing = [](const std::string& path) -> std::optional<bool> {
        std::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (ec || !fs::exists(status)) return std::nullopt;
        return fs::is_regular_file(status);
    };
    if (isAbsolute(filename)) {
        const std::optional<bool> regular = standing(std::string(filename));
        // An existing regular file also gives "file not found" here, since fullPathForFilename
        // answers such names as they stand.
        return regular && !*regular ? "not a regular file" : "file not found";
    }
    std::vector<std::optional<fs::path>> roots(searchPath_.size());
    for (const Candidate& candidate : lookupCandidates(filename, withResolutions)) {
        std::string path = join(candidate.directory, candidate.fileName);
        if (!isAbsolute(path)) {
            // A relative place cannot be examined without the bundle's resource path, so it is
            // passed over.
            if (bundle().canonicalResourcePath().empty()) continue;
            path = join(bundle().resourcePath(), path);
        }
        const std::optional<bool> regular = standing(path);
        if (!regular) continue;
        if (!*regular) return "not a regular file";
        // A regular file the lookup passed over: say why it did.
        std::optional<fs::path>& folder = roots[candidate.searchPathIndex];
        if (!folder) folder = containingRoot(searchPath_[candidate.searchPathIndex]);
        // An empty root means the folder could not be resolved; the place is passed over.
        if (folder->empty()) continue;
        if (!platform::isRegularFileWithin(path, *folder)) {
            // The place lies inside its folder by name (an absolute search
            // path, or the bundle's resources for a relative one); only a
            // link on the way down from there can lead it out.
            const std::string& searchPath = searchPath_[candidate.searchPathIndex];
            const fs::path base =
                fs::path(isAbsolute(searchPath) ? searchPath : bundle().resourcePath()).lexically_normal();
            // Walks up from the file while it is still longer than the base. With base "/res", it
            // checks "/res/a/b.png" and "/res/a", then stops at "/res".
            for (fs::path at = fs::path(path).lexically_normal();
                 at.native().size() > base.native().size() && at.has_relative_path(); at = at.parent_path()) {
                std::error_code ec;
                if (fs::is_symlink(fs::symlink_status(at, ec)))
                    return "the file is reached through a link out of its folder";
            }
            return "the file lies outside its folder";
        }
        // Only absolute places go through the file manager; a relative one already passed the
        // bundle check. If the manager finds the file, the loop simply moves on.
        if (isAbsolute(candidate.directory) && !fileExists(path))
            return fileManager_ ? "the lookup's file manager does not count the file as present"
                                : "the lookup has no file manager to find the file with";
        // Found now: it came after the lookup; the places after it are no answer.
    }
    return "file not found";
}

std::string CCFileUtils::fullPathFromRelativePath(std::string_view relPath,
                                                  CCResolutionType* resolutionType) {
    // When nothing is found, the name itself is returned and `resolutionType` is left untouched.
    return fullPathForFilename(relPath, resolutionType).value_or(std::string(relPath));
}

std::optional<std::string> CCFileUtils::fullPathForFilenameIgnoringResolutions(std::string_view filename) {
    if (isAbsolute(filename)) return std::string(filename);
    const std::string key(filename);
    if (std::optional<CCCacheValue> cached = cachedAnswer(fullPathNoResolutionsCache_, key))
        return cached->fullpath();
    fs::path root;
    // One candidate per search path: the name exactly, with no suffixes or device directories.
    auto found = firstFound(lookupCandidates(filename, false), &root);
    if (!found) return std::nullopt;
    std::lock_guard lock(cacheMutex_);
    CCCacheValue value;
    value.initWithFullPath(found->second, kCCResolutionUnknown);
    fullPathNoResolutionsCache_[key] = CachedAnswer{std::move(value), root};
    return std::move(found->second);
}

std::string CCFileUtils::fullPathFromRelativePathIgnoringResolutions(std::string_view relPath) {
    return fullPathForFilenameIgnoringResolutions(relPath).value_or(std::string(relPath));
}

std::optional<std::string> CCFileUtils::getPathForFilename(std::string_view path,
                                                           std::string_view suffix) const {
    const std::string_view directory = directoryPart(path);
    // "ui/bg.png" with "-hd" gives directory "ui" and name "bg-hd.png".
    const std::string candidateName = suffixedName(lastPathComponent(path), suffix);

    if (isAbsolute(path)) {
        std::string candidate = join(directory, candidateName);
        if (fileExists(candidate)) return candidate;
        return std::nullopt;
    }
    return pathForResource(candidateName, {}, directory);
}

std::optional<std::string> CCFileUtils::getPathForFilename(std::string_view filename,
                                                           std::string_view resourceDirectory,
                                                           std::string_view searchPath) const {
    // "ui/bg.png", "resources-ipad" and "art" give "art/ui/resources-ipad" with the name "bg.png".
    const std::string directory = join(join(searchPath, directoryPart(filename)), resourceDirectory);
    return pathForResource(lastPathComponent(filename), {}, directory);
}

std::optional<std::string> CCFileUtils::pathForResource(std::string_view name, std::string_view type,
                                                        std::string_view directory) const {
    // A relative directory is left entirely to the bundle, including its name checks.
    if (!isAbsolute(directory)) return bundle().pathForResource(name, type, directory);
    if (name.empty() || !isContained(name)) return std::nullopt;
    std::string file(name);
    if (!type.empty()) file += "." + std::string(type);
    // Checked again because the appended type could make the combined name leave its folder.
    if (!isContained(file)) return std::nullopt;
    std::string candidate = join(directory, file);
    if (fileExists(candidate)) return candidate;
    return std::nullopt;
}

CCResolutionType CCFileUtils::resolutionTypeForKey(std::string_view value, const Dictionary& dictionary) {
    for (const auto& [key, entry] : dictionary) {
        if (entry != value) continue;
        const CCResolutionType type = resolutionTypeOfKey(key);
        // A key with no type other than "default" is skipped, so a custom key sharing the value
        // cannot hide a device key; for "-hd" only "iphonehd" matches.
        if (type != kCCResolutionUnknown || key == kCCFileUtilsDefault) return type;
    }
    return kCCResolutionUnknown;
}

std::optional<std::string> CCFileUtils::removeSuffix(std::string_view suffix, std::string_view path) {
    // An empty suffix succeeds without change, so removeSuffixFromFile stops at the first
    // resolution whose suffix is empty.
    if (suffix.empty()) return std::string(path);
    const std::string_view fileName = lastPathComponent(path);
    const NameParts parts = splitName(fileName);
    // Only the suffix the lookup inserts, at the end of the stem, comes off:
    // taking it from inside a name would give two files one name.
    if (parts.stem.size() <= suffix.size() || !parts.stem.ends_with(suffix)) return std::nullopt;
    const std::string stripped =
        std::string(parts.stem.substr(0, parts.stem.size() - suffix.size())) + std::string(parts.extension);
    const std::string_view directory = directoryPart(path);
    return directory.empty() ? stripped : join(directory, stripped);
}

std::string CCFileUtils::removeSuffixFromFile(std::string_view path) {
    const std::string key(path);
    {
        std::lock_guard lock(cacheMutex_);
        // Keyed by the input path; changing suffixes or the order leaves old results here until
        // purgeCachedEntries.
        if (const auto it = removeSuffixCache_.find(key); it != removeSuffixCache_.end()) return it->second;
    }
    std::string result = key;
    // On kCCDevicePhoneHD, "bg-hd.png" fails "-iphone5hd" and then matches "-hd", giving "bg.png".
    // "bg.png" matches none of the first three suffixes, then meets the empty "iphone" suffix and
    // stays as it is.
    for (const std::string& resolution : searchResolutionsOrder_) {
        if (auto stripped = removeSuffix(valueOr(suffixesDict_, resolution), path)) {
            result = std::move(*stripped);
            break;
        }
    }
    std::lock_guard lock(cacheMutex_);
    // Every result is stored, unchanged paths included.
    removeSuffixCache_[key] = result;
    return result;
}

std::string CCFileUtils::standarizePath(std::string_view path) {
    std::string expanded(path);
    // Only "~" or a leading "~/" is expanded; "~name" is left alone, as is a path when HOME is
    // unset or empty.
    if (!expanded.empty() && expanded.front() == '~' && (expanded.size() == 1 || expanded[1] == '/')) {
        if (const char* home = std::getenv("HOME"); home && *home) expanded = home + expanded.substr(1);
    }
    // "a/./b/../c" becomes "a/c". A trailing separator survives normalisation and is trimmed next;
    // "a/.." normalises to ".", which is cleared.
    std::string standard = expanded.empty() ? expanded : fs::path(expanded).lexically_normal().string();
    while (standard.size() > 1 && standard.back() == '/')
        standard.pop_back();
    if (standard == ".") standard.clear();
    if (searchMode_ != kCCFileUtilsSearchSuffixMode) return standard;
    return removeSuffixFromFile(standard);
}

bool CCFileUtils::fileExistsAtPath(std::string_view path, std::string_view suffix) const {
    std::optional<std::string> inBundle;
    if (!isAbsolute(path))
        inBundle = bundle().pathForResource(lastPathComponent(path), {}, directoryPart(path));
    return getPathForFilename(inBundle ? std::string_view(*inBundle) : path, suffix).has_value();
}

bool CCFileUtils::iPhoneRetinaDisplayFileExistsAtPath(std::string_view path) const {
    // Reads the current suffix; a missing entry checks the plain name.
    return fileExistsAtPath(path, valueOr(suffixesDict_, kCCFileUtilsiPhoneHD));
}

bool CCFileUtils::iPadFileExistsAtPath(std::string_view path) const {
    return fileExistsAtPath(path, valueOr(suffixesDict_, kCCFileUtilsiPad));
}

bool CCFileUtils::iPadRetinaDisplayFileExistsAtPath(std::string_view path) const {
    return fileExistsAtPath(path, valueOr(suffixesDict_, kCCFileUtilsiPadHD));
}

void CCFileUtils::setiPhoneRetinaDisplaySuffix(std::string_view suffix) {
    // The caches and the search order are left as they are.
    suffixesDict_[kCCFileUtilsiPhoneHD] = std::string(suffix);
}

void CCFileUtils::setiPadSuffix(std::string_view suffix) {
    suffixesDict_[kCCFileUtilsiPad] = std::string(suffix);
}

void CCFileUtils::setiPadRetinaDisplaySuffix(std::string_view suffix) {
    suffixesDict_[kCCFileUtilsiPadHD] = std::string(suffix);
}

void CCFileUtils::setEnableiPhoneResourcesOniPad(bool enable) {
    if (enableiPhoneResourcesOniPad_ == enable) return;
    enableiPhoneResourcesOniPad_ = enable;
    // Rebuilding replaces any order given through setSearchResolutionsOrder.
    buildSearchResolutionsOrder();
}

void CCFileUtils::purgeCachedEntries() {
    // All three caches are cleared under the one lock, so a loader thread sees none partly
    // cleared.
    std::lock_guard lock(cacheMutex_);
    fullPathCache_.clear();
    fullPathNoResolutionsCache_.clear();
    removeSuffixCache_.clear();
}

void CCFileUtils::loadFilenameLookupDictionaryFromFile(std::string_view filename) {
    // The lookup file is found through the current lookup dictionary and search paths, and its
    // answer is cached.
    const std::optional<std::string> path = fullPathForFilenameIgnoringResolutions(filename);
    if (!path) return;
    const std::optional<platform::plist::Dictionary> root = platform::plist::readDictionaryFile(*path);
    if (!root) return;
    const platform::plist::Dictionary* metadata = root->dictionary("metadata");
    const platform::plist::Value* version = metadata ? metadata->find("version") : nullptr;
    // The version must be the integer 1; a file without metadata leaves the lookup as it was.
    if (!version || version->integerValue() != 1) return;

    Dictionary lookup;
    if (const platform::plist::Dictionary* filenames = root->dictionary("filenames")) {
        for (const auto& [requested, target] : *filenames) {
            const std::string* name = target.string();
            // Empty targets and targets that are not contained relative names are dropped.
            if (name && !name->empty() && isContained(*name)) lookup.emplace(requested, *name);
        }
    }
    // Replaced only after a successful read; a valid file with no "filenames" entry clears the
    // previous lookup.
    filenameLookup_ = std::move(lookup);
}
