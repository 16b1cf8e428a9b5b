#pragma once
// The file lookup: turns the relative name of a resource ("element.plist")
// into the full path of the best file for the running device. It tries the
// device variants of the name (a suffix before the extension, or a device
// subdirectory) in a fixed order per device class, inside each search path in
// turn, through the application's resource bundle, and remembers each answer.
//
// Names come from code and from resource files alike. A relative name (or a
// name the lookup dictionary maps to) that is absolute, holds a ".." component
// or a NUL byte finds nothing, so a resource file can never lead the lookup out
// of the resource root or out of a search path. An absolute name asked for by
// the code itself is answered as it stands.
//
// Links count too: an answer found in an absolute search path must resolve,
// with every symbolic link followed, to a file inside that search path, and
// one found in the bundle (relative search paths are the bundle's folders) to
// a file inside the resource root. A cached answer is checked again before it
// is handed out, so a link swapped in after the first lookup finds nothing
// (and the name is searched anew); a cached file since removed is still the
// answer until purgeCachedEntries.
//
// The caches hold only answers found; a missing file is searched anew on
// every request. Changing suffixes, directories, search paths or the lookup
// dictionary does not purge them (purgeCachedEntries does). The three caches
// are locked, so lookups may also come from a loader thread; everything else
// is main-thread only.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/CCObject.h"
#include "platform/core/FileManager.h"
#include "platform/core/Resources.h"

// Through which device variant a file was found.
enum CCResolutionType : int {
    kCCResolutionUnknown = 0, // "default", absolute names, anything not matched
    kCCResolutioniPhone = 1,
    kCCResolutioniPhoneRetinaDisplay = 2,
    kCCResolutioniPhone5 = 3,
    kCCResolutioniPhone5RetinaDisplay = 4,
    kCCResolutioniPad = 5,
    kCCResolutioniPadRetinaDisplay = 6,
};

// The resolution keys.
inline constexpr const char* kCCFileUtilsDefault = "default";
inline constexpr const char* kCCFileUtilsiPhone = "iphone";
inline constexpr const char* kCCFileUtilsiPhoneHD = "iphonehd";
inline constexpr const char* kCCFileUtilsiPhone5 = "iphone5";
inline constexpr const char* kCCFileUtilsiPhone5HD = "iphone5hd";
inline constexpr const char* kCCFileUtilsiPad = "ipad";
inline constexpr const char* kCCFileUtilsiPadHD = "ipadhd";

// searchMode(): variants are names with a suffix, or files of the same name in
// a device subdirectory.
inline constexpr int kCCFileUtilsSearchSuffixMode = 0;
inline constexpr int kCCFileUtilsSearchDirectoryMode = 1;

// One answer of the lookups: the full path found and the device variant it
// was found through.
class CCCacheValue {
public:
    CCCacheValue() = default;
    bool initWithFullPath(std::string fullpath, CCResolutionType resolutionType) {
        fullpath_ = std::move(fullpath);
        resolutionType_ = resolutionType;
        return true;
    }

    const std::string& fullpath() const noexcept { return fullpath_; }
    void setFullpath(std::string fullpath) { fullpath_ = std::move(fullpath); }
    CCResolutionType resolutionType() const noexcept { return resolutionType_; }
    void setResolutionType(CCResolutionType type) noexcept { resolutionType_ = type; }

private:
    std::string fullpath_;
    CCResolutionType resolutionType_ = kCCResolutionUnknown;
};

class CCFileUtils : public CCObject {
public:
    // Resolution key → suffix or directory name (walked in key order), and
    // requested name → name to look for.
    using Dictionary = std::map<std::string, std::string, std::less<>>;

    // The shared instance, made once (thread-safe) and never destroyed.
    static CCFileUtils* sharedFileUtils();
    // Releases the shared instance; the next use makes a new one with the defaults.
    static void purgeSharedFileUtils();

    CCFileUtils() = default;
    // Default suffixes and directories, one empty search path (the bundle's
    // own resource directory), suffix mode, then the search order.
    virtual bool init();

    // Refills the search order for the running device (CCConfiguration).
    void buildSearchResolutionsOrder();

    // --- lookups ---------------------------------------------------------
    // The best variant's full path, or nothing; `resolutionType` (may be null)
    // gets the variant's type when one is found.
    std::optional<std::string> fullPathForFilename(std::string_view filename,
                                                   CCResolutionType* resolutionType = nullptr);
    // As fullPathForFilename, but the name itself where that finds nothing.
    std::string fullPathFromRelativePath(std::string_view relPath,
                                         CCResolutionType* resolutionType = nullptr);
    // Why fullPathForFilename finds nothing for `filename`, for a line in the
    // log. The places it tries (lookupCandidates) are looked at in its order,
    // never opened: "not a regular file" when one holds a FIFO, a folder or a
    // device; for a regular file it passed over, why it did (a link out of
    // its folder, or the file manager not counting it); else "file not found".
    std::string whyNotFound(std::string_view filename) const;
    // The same for fullPathForFilenameIgnoringResolutions.
    std::string whyNotFoundIgnoringResolutions(std::string_view filename) const;

    // One place a lookup tries: `fileName` in `directory` (absolute, or
    // inside the bundle's resources), found through search path number
    // `searchPathIndex` as the device variant `type`.
    struct Candidate {
        std::string directory;
        std::string fileName;
        std::size_t searchPathIndex = 0;
        CCResolutionType type = kCCResolutionUnknown;
    };
    // Every place fullPathForFilename (`withResolutions`) or
    // fullPathForFilenameIgnoringResolutions tries for a relative name, in
    // its order; the lookups and their explanations both walk this list.
    // Empty for a name that may not be looked up (and for absolute names,
    // which are answered as they stand).
    std::vector<Candidate> lookupCandidates(std::string_view filename, bool withResolutions) const;
    // The name itself, with no device variants, or nothing.
    std::optional<std::string> fullPathForFilenameIgnoringResolutions(std::string_view filename);
    std::string fullPathFromRelativePathIgnoringResolutions(std::string_view relPath);

    // The suffixed variant of one candidate path, if that file exists.
    std::optional<std::string> getPathForFilename(std::string_view path, std::string_view suffix) const;
    // The name in a device subdirectory of a search path, if that file exists.
    std::optional<std::string> getPathForFilename(std::string_view filename,
                                                  std::string_view resourceDirectory,
                                                  std::string_view searchPath) const;
    // An absolute directory: directory/name(.type) if that file exists; a
    // relative one: the bundle's lookup in that subdirectory.
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type,
                                               std::string_view directory) const;
    // The type of the first key whose value is `value`; 0 when none is.
    static CCResolutionType resolutionTypeForKey(std::string_view value, const Dictionary& dictionary);

    // --- suffixes ----------------------------------------------------------
    // The path with `suffix` taken off the end of its file name (before the
    // extension), or nothing when the name does not end with it; the path
    // itself for an empty suffix.
    static std::optional<std::string> removeSuffix(std::string_view suffix, std::string_view path);
    // The path without the first device suffix of the search order it ends with.
    std::string removeSuffixFromFile(std::string_view path);
    // The path with redundant separators, "." and ".." and a leading "~"
    // resolved; in suffix mode also without its device suffix. The texture
    // cache keys its textures by it.
    std::string standarizePath(std::string_view path);

    bool fileExistsAtPath(std::string_view path, std::string_view suffix) const;
    bool iPhoneRetinaDisplayFileExistsAtPath(std::string_view path) const;
    bool iPadFileExistsAtPath(std::string_view path) const;
    bool iPadRetinaDisplayFileExistsAtPath(std::string_view path) const;

    void setiPhoneRetinaDisplaySuffix(std::string_view suffix);
    void setiPadSuffix(std::string_view suffix);
    void setiPadRetinaDisplaySuffix(std::string_view suffix);
    void setEnableiPhoneResourcesOniPad(bool enable);
    void setEnableFallbackSuffixes(bool enable) { setEnableiPhoneResourcesOniPad(enable); }
    bool isEnablediPhoneResourcesOniPad() const noexcept { return enableiPhoneResourcesOniPad_; }

    void purgeCachedEntries();
    // Reads the lookup property list: { metadata: { version: 1 }, filenames:
    // { requested name: name to look for } }. A missing or unreadable file, or
    // another version, leaves the lookup as it was; entries whose target is not
    // a contained relative name are left out.
    void loadFilenameLookupDictionaryFromFile(std::string_view filename);

    // --- accessors (none purges a cache) -------------------------------------
    // Tests whether a candidate file outside the bundle is there (absolute
    // search paths and names); init gives the lookup a fresh one. Without one
    // no such file is found. A found file must still lie inside its folder.
    const std::shared_ptr<platform::FileManager>& fileManager() const noexcept { return fileManager_; }
    void setFileManager(std::shared_ptr<platform::FileManager> fileManager) {
        fileManager_ = std::move(fileManager);
    }
    // The bundle set here, else the application's main bundle.
    const platform::ResourceBundle& bundle() const;
    void setBundle(const platform::ResourceBundle& bundle) { bundle_ = bundle; }
    const std::vector<std::string>& searchResolutionsOrder() const noexcept {
        return searchResolutionsOrder_;
    }
    void setSearchResolutionsOrder(std::vector<std::string> order) {
        searchResolutionsOrder_ = std::move(order);
    }
    const Dictionary& suffixesDict() const noexcept { return suffixesDict_; }
    void setSuffixesDict(Dictionary suffixes) { suffixesDict_ = std::move(suffixes); }
    const Dictionary& directoriesDict() const noexcept { return directoriesDict_; }
    void setDirectoriesDict(Dictionary directories) { directoriesDict_ = std::move(directories); }
    int searchMode() const noexcept { return searchMode_; }
    void setSearchMode(int mode) { searchMode_ = mode; }
    const std::vector<std::string>& searchPath() const noexcept { return searchPath_; }
    void setSearchPath(std::vector<std::string> paths) { searchPath_ = std::move(paths); }
    const Dictionary& filenameLookup() const noexcept { return filenameLookup_; }
    void setFilenameLookup(Dictionary lookup) { filenameLookup_ = std::move(lookup); }

    // For older callers: the shared instance's setiPhoneRetinaDisplaySuffix.
    // (The other class operations of older callers share their names with
    // instance operations; they are sharedFileUtils()->… here.)
    static void setRetinaDisplaySuffix(std::string_view suffix);

private:
    // The name to look for: the lookup dictionary's target for `name`, or `name`.
    std::string lookedUpName(std::string_view name) const;

    // An answer with the folder (canonical) it must still lie in when it is
    // handed out again.
    struct CachedAnswer {
        CCCacheValue value;
        std::filesystem::path root;
    };
    using AnswerCache = std::unordered_map<std::string, CachedAnswer>;
    // The folder an answer found through `searchPath` must lie in.
    std::filesystem::path containingRoot(std::string_view searchPath) const;
    // The cached answer for `key` if its file is still inside its folder;
    // a stale one is dropped.
    std::optional<CCCacheValue> cachedAnswer(AnswerCache& cache, const std::string& key);

    // Whether the file manager finds a file at `path`.
    bool fileExists(const std::string& path) const;
    // The first candidate found (inside its folder) and the folder, or nothing.
    std::optional<std::pair<Candidate, std::string>> firstFound(const std::vector<Candidate>& candidates,
                                                                std::filesystem::path* root) const;
    std::string explainNotFound(std::string_view filename, bool withResolutions) const;

    std::shared_ptr<platform::FileManager> fileManager_;
    std::optional<platform::ResourceBundle> bundle_;
    mutable std::mutex cacheMutex_;
    AnswerCache fullPathCache_;
    AnswerCache fullPathNoResolutionsCache_;
    std::unordered_map<std::string, std::string> removeSuffixCache_;
    Dictionary directoriesDict_;
    Dictionary suffixesDict_;
    Dictionary filenameLookup_;
    std::vector<std::string> searchResolutionsOrder_;
    std::vector<std::string> searchPath_;
    int searchMode_ = kCCFileUtilsSearchSuffixMode;
    bool enableiPhoneResourcesOniPad_ = false;
};
