/*
 * Tests CCFileUtils resource lookup: which resolution variants of a file name it tries for each
 * device profile, in what order and under which search paths, and that it never answers with a
 * file outside the folder it searches. The FileLookup fixture makes a temporary base directory
 * holding a "root" bundle with room beside it, and saves the current device profile and engine
 * context, restoring them in its destructor. It must, because lookupFor changes both globally
 * before it builds a CCFileUtils over the root. touch creates files under the root and in() gives
 * the full path a lookup should answer. The tests cover search order, caching, suffix handling,
 * search paths, file managers, directory mode, lookup property lists, links leading out, and the
 * explanations given for a miss.
 */
#include "engine/core/CCFileUtils.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/core/ccEngineContext.h"
#include "platform/core/DeviceProfile.h"

namespace fs = std::filesystem;

namespace {

// The idiom, window size and scale that lookupFor installs before building a lookup.
struct Device {
    const char* what;
    platform::UserInterfaceIdiom idiom;
    CGSize winSize;
    float scale;
};

constexpr Device kPhone480{"device 0", platform::UserInterfaceIdiom::Phone, {320, 480}, 1};
constexpr Device kPhone480HD{"device 1", platform::UserInterfaceIdiom::Phone, {320, 480}, 2};
constexpr Device kPhone{"device 2", platform::UserInterfaceIdiom::Phone, {320, 568}, 1};
constexpr Device kPhoneHD{"device 3", platform::UserInterfaceIdiom::Phone, {320, 568.9}, 2};
constexpr Device kTablet{"device 4", platform::UserInterfaceIdiom::Pad, {768, 1024}, 1};
constexpr Device kTabletHD{"device 5", platform::UserInterfaceIdiom::Pad, {768, 1024}, 2};
// A cast idiom value that neither phone nor tablet uses; its search order holds only "default".
constexpr Device kOther{"device -1", static_cast<platform::UserInterfaceIdiom>(2), {320, 480}, 1};

// A resource root in a fresh temporary directory ("root"), with room beside
// it for files the lookup must never reach ("outside"), and a file lookup over
// it for a chosen device.
class FileLookup : public ::testing::Test {
protected:
    // Both are captured before any test changes them, so the destructor can put them back.
    FileLookup() : savedDevice_(platform::currentDevice()), savedContext_(engine::context()) {
        std::string pattern = (fs::temp_directory_path() / "star-filelookup-XXXXXX").string();
        // mkdtemp needs a writable pattern, hence data(); it replaces the X's with a unique name
        // and creates the folder.
        base_ = mkdtemp(pattern.data());
        root_ = base_ / "root";
        fs::create_directories(root_);
    }
    ~FileLookup() override {
        // The error_code overload keeps cleanup from throwing out of a destructor.
        std::error_code ec;
        fs::remove_all(base_, ec);
        platform::setCurrentDevice(savedDevice_);
        engine::context() = savedContext_;
    }

    // A file lookup over the root, as a device; `appSettings` applies what the
    // application sets at start-up (no fallback, "-hd", empty tablet suffixes).
    RefPtr<CCFileUtils> lookupFor(const Device& device, bool appSettings = true) {
        // Starts from the saved profile so that only the idiom differs.
        platform::DeviceProfile profile = savedDevice_;
        profile.idiom = device.idiom;
        platform::setCurrentDevice(profile);
        // Window size and scale are set before the lookup is created and initialised, alongside
        // the idiom.
        engine::context().winSize = device.winSize;
        engine::context().contentScaleFactor = device.scale;
        auto files = makeRef<CCFileUtils>();
        files->setBundle(platform::ResourceBundle(root_));
        files->init();
        // Without these, the library defaults stay, which the search-order and suffixed-file tests
        // need.
        if (appSettings) {
            files->setEnableFallbackSuffixes(false);
            files->setiPhoneRetinaDisplaySuffix("-hd");
            files->setiPadSuffix("");
            files->setiPadRetinaDisplaySuffix("");
        }
        return files;
    }

    // Creates any missing parent folders and returns the full path written.
    fs::path touch(const fs::path& relative, const std::string& text = "x") {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path;
    }
    std::string in(const std::string& relative) const { return (root_ / relative).string(); }

    fs::path base_;
    fs::path root_;

private:
    platform::DeviceProfile savedDevice_;
    engine::Context savedContext_;
};

TEST_F(FileLookup, SearchOrderByDevice) {
    using Order = std::vector<std::string>;
    // Expected order per device: the tall high-scale phone tries "iphone5hd", "iphonehd",
    // "iphone5", "iphone", then "default"; with fallback on, a tablet adds the two phone
    // high-scale keys before "default", while the phones' orders do not change.
    const struct {
        Device device;
        bool fallback;
        Order order;
    } cases[] = {
        {kPhone480, false, {"iphone", "default"}},
        {kPhone480HD, false, {"iphonehd", "iphone", "default"}},
        {kPhone, false, {"iphone5", "iphone", "default"}},
        {kPhoneHD, false, {"iphone5hd", "iphonehd", "iphone5", "iphone", "default"}},
        {kPhoneHD, true, {"iphone5hd", "iphonehd", "iphone5", "iphone", "default"}},
        {kTablet, false, {"ipad", "default"}},
        {kTablet, true, {"ipad", "iphone5hd", "iphonehd", "default"}},
        {kTabletHD, false, {"ipadhd", "ipad", "default"}},
        {kTabletHD, true, {"ipadhd", "ipad", "iphone5hd", "iphonehd", "default"}},
        {kOther, true, {"default"}},
    };
    for (const auto& c : cases) {
        // Application settings are off here so that each case sets fallback itself.
        auto files = lookupFor(c.device, false);
        files->setEnableFallbackSuffixes(c.fallback);
        EXPECT_EQ(files->searchResolutionsOrder(), c.order) << c.device.what << " fallback " << c.fallback;
    }
}

TEST_F(FileLookup, SettingTheFallbackToItsValueDoesNotRebuild) {
    auto files = lookupFor(kTablet);
    // Fallback is already off, so setting it to false again must keep the custom order; only a
    // real change of setting rebuilds it.
    files->setSearchResolutionsOrder({"custom"});
    files->setEnableFallbackSuffixes(false);
    EXPECT_EQ(files->searchResolutionsOrder(), std::vector<std::string>{"custom"});
    files->setEnableiPhoneResourcesOniPad(true);
    EXPECT_TRUE(files->isEnablediPhoneResourcesOniPad());
    EXPECT_EQ(files->searchResolutionsOrder(),
              (std::vector<std::string>{"ipad", "iphone5hd", "iphonehd", "default"}));
}

// bg.png on a tall retina phone with the application's settings: each variant
// in turn as the better ones go away.
TEST_F(FileLookup, TallRetinaPhoneTriesItsVariantsInOrder) {
    const struct {
        const char* file;
        CCResolutionType type;
    } variants[] = {
        {"bg-iphone5hd.png", kCCResolutioniPhone5RetinaDisplay},
        {"bg-hd.png", kCCResolutioniPhoneRetinaDisplay},
        {"bg-iphone5.png", kCCResolutioniPhone5},
        {"bg.png", kCCResolutionUnknown},
    };
    for (const auto& v : variants)
        touch(v.file);
    // A fresh lookup each round, because answers are cached; removing the best file each round
    // exposes the next variant.
    for (const auto& v : variants) {
        auto files = lookupFor(kPhoneHD);
        // Starts as the tablet type so the test sees it overwritten, to Unknown for the plain
        // file.
        CCResolutionType type = kCCResolutioniPad;
        EXPECT_EQ(files->fullPathForFilename("bg.png", &type), in(v.file));
        EXPECT_EQ(type, v.type) << v.file;
        fs::remove(root_ / v.file);
    }
    EXPECT_EQ(lookupFor(kPhoneHD)->fullPathForFilename("bg.png"), std::nullopt);
}

TEST_F(FileLookup, AnswersAreCachedAndMissesAreNot) {
    auto files = lookupFor(kPhone480HD);
    // A miss gives nullopt, and the relative-path form falls back to the name unchanged.
    EXPECT_EQ(files->fullPathForFilename("bg.png"), std::nullopt);
    EXPECT_EQ(files->fullPathFromRelativePath("bg.png"), "bg.png");

    touch("bg.png");
    // The file is found once it exists, so the miss was not cached.
    EXPECT_EQ(files->fullPathForFilename("bg.png"), in("bg.png")); // searched anew
    touch("bg-hd.png");
    fs::remove(root_ / "bg.png");
    CCResolutionType type = kCCResolutioniPad;
    // bg.png is gone and bg-hd.png now exists, yet the cached answer still comes back.
    EXPECT_EQ(files->fullPathForFilename("bg.png", &type), in("bg.png")); // the cached answer
    EXPECT_EQ(type, kCCResolutionUnknown);

    // After the purge, the search runs again and finds the better variant.
    files->purgeCachedEntries();
    EXPECT_EQ(files->fullPathForFilename("bg.png", &type), in("bg-hd.png"));
    EXPECT_EQ(type, kCCResolutioniPhoneRetinaDisplay);
}

TEST_F(FileLookup, CompoundExtensionsAndSubdirectories) {
    auto files = lookupFor(kPhone480HD);
    const struct {
        const char* requested;
        const char* found;
    } cases[] = {
        {"bg.pvr.ccz", "bg-hd.pvr.ccz"}, {"bg.pvr.gz", "bg-hd.pvr.gz"},     {"ui/bg.png", "ui/bg-hd.png"},
        {"sheet.ccz", "sheet-hd.ccz"},   {"noextension", "noextension-hd"}, {"a.b.png", "a.b-hd.png"},
    };
    for (const auto& c : cases) {
        touch(c.requested);
        touch(c.found);
        EXPECT_EQ(files->fullPathForFilename(c.requested), in(c.found)) << c.requested;
    }
}

TEST_F(FileLookup, NamesThatAlreadyCarryASuffix) {
    touch("bg-hd.png");
    touch("bg-hd-hd.png");
    touch("shadow-hdr.png");
    touch("shadow-hdr-hd.png");
    auto files = lookupFor(kPhone480HD);
    CCResolutionType type = kCCResolutionUnknown;
    // Tried unchanged; found through the "-hd" key.
    EXPECT_EQ(files->fullPathForFilename("bg-hd.png", &type), in("bg-hd.png"));
    EXPECT_EQ(type, kCCResolutioniPhoneRetinaDisplay);
    // A name that merely contains the suffix gets no suffixed variant.
    EXPECT_EQ(files->fullPathForFilename("shadow-hdr.png"), in("shadow-hdr.png"));
}

TEST_F(FileLookup, AbsoluteNamesAreAnsweredAsTheyStand) {
    auto files = lookupFor(kPhone480HD);
    CCResolutionType type = kCCResolutioniPad;
    // An absolute name comes back as given, without checking the file exists, and the type is
    // reset to Unknown.
    EXPECT_EQ(files->fullPathForFilename("/no/such/file.png", &type), "/no/such/file.png");
    EXPECT_EQ(type, kCCResolutionUnknown);
    EXPECT_EQ(files->fullPathForFilenameIgnoringResolutions("/no/such/file.png"), "/no/such/file.png");
}

TEST_F(FileLookup, SearchPathsAreTheOuterLoop) {
    touch("first/bg.png");
    touch("second/bg-hd.png");
    auto files = lookupFor(kPhone480HD);
    files->setSearchPath({"first", "second"});
    // Each search path is tried with every variant before the next one, so the plain file in
    // "first" beats the better variant in "second".
    EXPECT_EQ(files->fullPathForFilename("bg.png"), in("first/bg.png"));
    // Asked for by its suffixed name, the file is missing from "first" and found in "second".
    EXPECT_EQ(files->fullPathForFilename("bg-hd.png"), in("second/bg-hd.png"));

    // An absolute search path is read directly.
    files->setSearchPath({(root_ / "second").string()});
    // bg.png's answer from "first" is cached, so the purge is needed before the new path can
    // count.
    files->purgeCachedEntries();
    EXPECT_EQ(files->fullPathForFilename("bg.png"), in("second/bg-hd.png"));
}

// Outside the bundle the lookup asks its file manager whether each variant is
// there, in the search order, and takes the first it finds that is really a
// file inside the folder; without a file manager it finds none there.
TEST_F(FileLookup, AFileManagerOfOnesOwnAnswersTheExistenceTests) {
    // Records each path asked about and answers from the listed set alone.
    struct Listing : platform::FileManager {
        std::set<std::string> listed;
        mutable std::vector<std::string> asked;
        bool fileExistsAtPath(const std::string& path) const override {
            asked.push_back(path);
            return listed.count(path) > 0;
        }
    };
    touch("art/bg.png");
    touch("art/bg-hd.png");
    auto files = lookupFor(kPhone480HD);
    // A lookup comes with a file manager of its own by default.
    ASSERT_NE(files->fileManager(), nullptr);

    auto listing = std::make_shared<Listing>();
    listing->listed = {in("art/bg.png"), in("art/ghost.png")};
    files->setFileManager(listing);
    EXPECT_EQ(files->fileManager(), listing);
    files->setSearchPath({(root_ / "art").string()});
    EXPECT_EQ(files->fullPathForFilename("bg.png"), in("art/bg.png")) << "bg-hd.png is not listed";
    // The high-scale variant is asked first and the search stops at the first yes.
    EXPECT_EQ(listing->asked, (std::vector<std::string>{in("art/bg-hd.png"), in("art/bg.png")}));
    // ghost.png is listed but does not exist on disk, so the lookup also needs a regular file
    // there.
    EXPECT_EQ(files->fullPathForFilename("ghost.png"), std::nullopt) << "listed, but no file";
    EXPECT_EQ(files->fullPathForFilenameIgnoringResolutions("ghost.png"), std::nullopt);
    // bg-hd.png exists on disk but is not listed, so the file manager's no wins.
    EXPECT_EQ(files->fullPathForFilenameIgnoringResolutions("bg-hd.png"), std::nullopt);

    files->setFileManager(nullptr);
    files->purgeCachedEntries();
    // With no file manager, nothing is found under the absolute search path.
    EXPECT_EQ(files->fullPathForFilename("bg.png"), std::nullopt);
}

TEST_F(FileLookup, DirectoryMode) {
    // In directory mode the variant is a subfolder, "resources-iphonehd", next to the requested
    // file rather than a suffixed name.
    touch("fonts/resources-iphonehd/score.fnt");
    touch("fonts/score.fnt");
    touch("title.png");
    auto files = lookupFor(kPhone480HD);
    files->setSearchMode(kCCFileUtilsSearchDirectoryMode);
    CCResolutionType type = kCCResolutionUnknown;
    EXPECT_EQ(files->fullPathForFilename("fonts/score.fnt", &type), in("fonts/resources-iphonehd/score.fnt"));
    EXPECT_EQ(type, kCCResolutioniPhoneRetinaDisplay);
    // With no variant folder, the plain file is found and the type is Unknown.
    EXPECT_EQ(files->fullPathForFilename("title.png", &type), in("title.png"));
    EXPECT_EQ(type, kCCResolutionUnknown);
    // The standard path keeps its suffixes in directory mode.
    EXPECT_EQ(files->standarizePath("ui/./bg-hd.png"), "ui/bg-hd.png");
}

TEST_F(FileLookup, LookupWithoutResolutions) {
    touch("shaders/plain.vsh");
    touch("bg.png");
    touch("bg-hd.png");
    auto files = lookupFor(kPhone480HD);
    EXPECT_EQ(files->fullPathForFilenameIgnoringResolutions("bg.png"), in("bg.png"));
    EXPECT_EQ(files->fullPathForFilenameIgnoringResolutions("shaders/plain.vsh"), in("shaders/plain.vsh"));
    EXPECT_EQ(files->fullPathForFilenameIgnoringResolutions("missing.vsh"), std::nullopt);
    // The relative form falls back to the name unchanged on a miss.
    EXPECT_EQ(files->fullPathFromRelativePathIgnoringResolutions("missing.vsh"), "missing.vsh");
    // A relative name is never looked for under the working directory.
    const fs::path saved = fs::current_path();
    // The working directory is moved to a folder that holds the file, and must still not be
    // searched; it is restored afterwards.
    fs::current_path(base_);
    std::ofstream(base_ / "cwd.vsh") << "x";
    EXPECT_EQ(files->fullPathForFilenameIgnoringResolutions("cwd.vsh"), std::nullopt);
    fs::current_path(saved);
}

TEST_F(FileLookup, SuffixRemovalAndStandardPaths) {
    auto files = lookupFor(kPhoneHD);
    const struct {
        const char* path;
        const char* stripped;
    } cases[] = {
        {"bg-hd.png", "bg.png"},      {"ui/bg-iphone5hd.png", "ui/bg.png"},
        {"bg-iphone5.png", "bg.png"}, {"bg-hd.pvr.ccz", "bg.pvr.ccz"},
        {"bg.png", "bg.png"},         {"shadow-hdr.png", "shadow-hdr.png"}, // a suffix inside a name stays
        {"-hd.png", "-hd.png"},       {"ui-hd/bg.png", "ui-hd/bg.png"},     // directories keep theirs
    };
    for (const auto& c : cases)
        EXPECT_EQ(files->removeSuffixFromFile(c.path), c.stripped) << c.path;

    // Both variants of a file share one texture-cache key.
    EXPECT_EQ(files->standarizePath("bg-hd.png"), "bg.png");
    EXPECT_EQ(files->standarizePath("bg.png"), "bg.png");
    // Doubled slashes, "." and ".." are folded first, then the suffix is stripped.
    EXPECT_EQ(files->standarizePath("/res//ui/./x/../bg-hd.png"), "/res/ui/bg.png");

    // An empty suffix leaves the name alone; a suffix that is not there gives nullopt rather than
    // the name.
    EXPECT_EQ(CCFileUtils::removeSuffix("", "a-hd.png"), "a-hd.png");
    EXPECT_EQ(CCFileUtils::removeSuffix("-hd", "a.png"), std::nullopt);
}

TEST_F(FileLookup, SuffixedFileExists) {
    touch("bg.png");
    touch("bg-hd.png");
    touch("pad-ipad.png");
    // Application settings are off so the default tablet suffix applies, under which pad-ipad.png
    // counts for "pad.png".
    auto files = lookupFor(kPhone480HD, false);
    EXPECT_TRUE(files->iPhoneRetinaDisplayFileExistsAtPath("bg.png"));
    // A full path answers the same as a name relative to the root.
    EXPECT_TRUE(files->iPhoneRetinaDisplayFileExistsAtPath(in("bg.png")));
    EXPECT_FALSE(files->iPadFileExistsAtPath("bg.png"));
    EXPECT_TRUE(files->iPadFileExistsAtPath("pad.png"));
    EXPECT_FALSE(files->iPadRetinaDisplayFileExistsAtPath("bg.png"));
}

TEST_F(FileLookup, LookupPropertyListRenamesWithinTheRoot) {
    touch("new.png");
    std::ofstream(base_ / "outside.png") << "secret";
    touch("lookup.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>metadata</key><dict><key>version</key><integer>1</integer></dict>
  <key>filenames</key><dict>
    <key>old.png</key><string>new.png</string>
    <key>escape.png</key><string>../outside.png</string>
    <key>absolute.png</key><string>)" +
                              (base_ / "outside.png").string() +
                              R"(</string>
    <key>number.png</key><integer>3</integer>
  </dict>
</dict></plist>)");
    touch("version2.plist", R"(<plist version="1.0"><dict>
  <key>metadata</key><dict><key>version</key><integer>2</integer></dict>
  <key>filenames</key><dict><key>old.png</key><string>other.png</string></dict>
</dict></plist>)");
    touch("broken.plist", "<plist><dict><key>metadata</key>");

    auto files = lookupFor(kPhone480HD);
    files->loadFilenameLookupDictionaryFromFile("lookup.plist");
    // Only old.png survives loading: entries leading out with "..", absolute targets, and
    // non-string values are all dropped.
    EXPECT_EQ(files->filenameLookup(), (CCFileUtils::Dictionary{{"old.png", "new.png"}}));
    EXPECT_EQ(files->fullPathForFilename("old.png"), in("new.png"));
    EXPECT_EQ(files->fullPathForFilename("escape.png"), std::nullopt);
    EXPECT_EQ(files->fullPathForFilename("absolute.png"), std::nullopt);

    // Another version, a broken file or a missing one leave the lookup as it was.
    for (const char* name : {"version2.plist", "broken.plist", "missing.plist"}) {
        files->loadFilenameLookupDictionaryFromFile(name);
        EXPECT_EQ(files->filenameLookup(), (CCFileUtils::Dictionary{{"old.png", "new.png"}})) << name;
    }
}

TEST_F(FileLookup, TheResourceRootIsNeverEscaped) {
    std::ofstream(base_ / "outside.png") << "secret";
    std::ofstream(base_ / "outside-hd.png") << "secret";
    fs::create_directories(root_ / "sub");
    // A link inside the root pointing at a file outside it.
    fs::create_symlink(base_ / "outside.png", root_ / "link.png");
    auto files = lookupFor(kPhone480HD);

    // Leaving the root through "..", through a subfolder and "..", or through a link must all
    // miss, with and without resolutions.
    for (const char* name : {"../outside.png", "sub/../../outside.png", "link.png"}) {
        EXPECT_EQ(files->fullPathForFilename(name), std::nullopt) << name;
        EXPECT_EQ(files->fullPathForFilenameIgnoringResolutions(name), std::nullopt) << name;
    }
    // Nor out of an absolute search path, nor through a code-set lookup.
    files->setSearchPath({(root_ / "sub").string()});
    EXPECT_EQ(files->fullPathForFilename("../../outside.png"), std::nullopt);
    EXPECT_EQ(files->fullPathForFilenameIgnoringResolutions("../../outside.png"), std::nullopt);
    // An empty search path means the bundle's root again.
    files->setSearchPath({""});
    files->setFilenameLookup({{"a.png", "../outside.png"}});
    EXPECT_EQ(files->fullPathForFilename("a.png"), std::nullopt);
    // A resource name with ".." under the root is refused.
    EXPECT_EQ(files->pathForResource("../outside.png", {}, root_.string()), std::nullopt);
    // The same file asked for directly in its own folder is inside that folder, so it is found.
    EXPECT_EQ(files->pathForResource("outside", "png", base_.string()), (base_ / "outside.png").string());
}

TEST_F(FileLookup, LinksMayNotLeadOutOfAnAbsoluteSearchPath) {
    std::ofstream(base_ / "outside.png") << "secret";
    std::ofstream(base_ / "outside-hd.png") << "secret";
    // A folder outside the bundle, used as an absolute search path.
    const fs::path paths = base_ / "paths";
    fs::create_directories(paths / "hd");
    std::ofstream(paths / "inside.png") << "x";
    fs::create_symlink(base_ / "outside.png", paths / "link.png");
    fs::create_symlink(base_ / "outside-hd.png", paths / "link-hd.png");
    fs::create_symlink("inside.png", paths / "alias.png"); // stays inside: found
    fs::create_symlink(base_, paths / "up");               // a folder link out

    // Both search modes must refuse links leading out.
    for (const int mode : {kCCFileUtilsSearchSuffixMode, kCCFileUtilsSearchDirectoryMode}) {
        SCOPED_TRACE(mode);
        auto files = lookupFor(kPhone480HD);
        files->setSearchMode(mode);
        files->setSearchPath({paths.string()});
        for (const char* name : {"link.png", "up/outside.png"}) {
            EXPECT_EQ(files->fullPathForFilename(name), std::nullopt) << name;
            EXPECT_EQ(files->fullPathForFilenameIgnoringResolutions(name), std::nullopt) << name;
        }
        // A link resolving inside the folder is found and answered with the link's own path, not
        // its target.
        EXPECT_EQ(files->fullPathForFilename("alias.png"), (paths / "alias.png").string());
        EXPECT_EQ(files->fullPathForFilenameIgnoringResolutions("alias.png"), (paths / "alias.png").string());
    }
}

TEST_F(FileLookup, ALinkSwappedInAfterACachedLookupIsNotRead) {
    std::ofstream(base_ / "outside.png") << "secret";
    const fs::path paths = base_ / "paths";
    fs::create_directories(paths);
    const struct {
        const char* what;
        std::string searchPath; // "" : the bundle's root
        fs::path folder;
    } places[] = {{"the bundle", "", root_}, {"an absolute search path", paths.string(), paths}};
    for (const auto& place : places) {
        SCOPED_TRACE(place.what);
        std::ofstream(place.folder / "bg.png") << "x";
        std::ofstream(place.folder / "sound.wav") << "x";
        auto files = lookupFor(kPhone480);
        files->setSearchPath({place.searchPath});
        // value_or("") turns a miss into a path the canonical assertion below rejects.
        const std::string image = (fs::path(files->fullPathForFilename("bg.png").value_or("")).string());
        const std::string sound = files->fullPathForFilenameIgnoringResolutions("sound.wav").value_or("");
        // Canonical forms are compared since the answer may spell the same file differently.
        ASSERT_EQ(fs::canonical(image), fs::canonical(place.folder / "bg.png"));
        ASSERT_EQ(fs::canonical(sound), fs::canonical(place.folder / "sound.wav"));

        // Both files become links out after their answers were cached.
        for (const char* name : {"bg.png", "sound.wav"}) {
            fs::remove(place.folder / name);
            fs::create_symlink(base_ / "outside.png", place.folder / name);
        }
        // Cached answers are checked again on use: now that they are links out, both miss, and the
        // relative form falls back to the name.
        EXPECT_EQ(files->fullPathForFilename("bg.png"), std::nullopt);
        EXPECT_EQ(files->fullPathForFilenameIgnoringResolutions("sound.wav"), std::nullopt);
        EXPECT_EQ(files->fullPathFromRelativePath("bg.png"), "bg.png");

        // Put back as files, they are found again (nothing stale was kept).
        for (const char* name : {"bg.png", "sound.wav"}) {
            fs::remove(place.folder / name);
            std::ofstream(place.folder / name) << "x";
        }
        // Restored as plain files, both give the same answers as before.
        EXPECT_EQ(files->fullPathForFilename("bg.png"), image);
        EXPECT_EQ(files->fullPathForFilenameIgnoringResolutions("sound.wav"), sound);
    }
}

// The explanation walks the lookup's own places: for a place that holds a
// regular file the lookup passed over, the reason it did; a link is named
// only where there is one; and each lookup is explained by its own search.
TEST_F(FileLookup, WhyNotFoundFollowsTheLookupsOwnSearch) {
    // Answers no for every path, so a real file outside the bundle still misses.
    struct Nothing : platform::FileManager {
        bool fileExistsAtPath(const std::string&) const override { return false; }
    };
    std::ofstream(base_ / "outside.png") << "secret";
    const fs::path paths = base_ / "paths";
    fs::create_directories(paths);
    fs::create_directories(base_ / "elsewhere");
    std::ofstream(base_ / "elsewhere" / "near.png") << "x";
    std::ofstream(paths / "plain.png") << "x";
    fs::create_symlink(base_ / "outside.png", paths / "link.png");
    fs::create_symlink(base_, paths / "up");
    fs::create_directories(root_ / "dir.png");
    // A FIFO named as the high-scale variant, which only the lookup with resolutions tries; mode
    // 0600 limits it to the owner.
    ASSERT_EQ(::mkfifo((root_ / "pipe-hd.png").c_str(), 0600), 0);

    const struct {
        const char* what;
        std::vector<std::string> searchPath;
        const char* name;
        bool noFileManager;
        const char* withResolutions;     // what whyNotFound says
        const char* ignoringResolutions; // what whyNotFoundIgnoringResolutions says
    } cases[] = {
        {"nothing there", {""}, "absent.png", false, "file not found", "file not found"},
        {"a folder", {""}, "dir.png", false, "not a regular file", "not a regular file"},
        {"a FIFO as the device variant", {""}, "pipe.png", false, "not a regular file", "file not found"},
        {"a file link out",
         {paths.string()},
         "link.png",
         false,
         "link out of its folder",
         "link out of its folder"},
        {"a folder link out",
         {paths.string()},
         "up/outside.png",
         false,
         "link out of its folder",
         "link out of its folder"},
        {"a plain file the file manager does not count",
         {paths.string()},
         "plain.png",
         true,
         "file manager",
         "file manager"},
        {"a search path leading out of the bundle",
         {"../elsewhere"},
         "near.png",
         false,
         "file not found",
         "file not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto files = lookupFor(kPhone480HD);
        files->setSearchPath(c.searchPath);
        if (c.noFileManager) files->setFileManager(std::make_shared<Nothing>());
        ASSERT_EQ(files->fullPathForFilename(c.name), std::nullopt);
        ASSERT_EQ(files->fullPathForFilenameIgnoringResolutions(c.name), std::nullopt);
        const std::string with = files->whyNotFound(c.name);
        const std::string without = files->whyNotFoundIgnoringResolutions(c.name);
        EXPECT_NE(with.find(c.withResolutions), std::string::npos) << with;
        EXPECT_NE(without.find(c.ignoringResolutions), std::string::npos) << without;
        // When the expected reason is not a link, neither explanation may mention one.
        if (std::string_view(c.withResolutions).find("link") == std::string_view::npos) {
            EXPECT_EQ(with.find("link"), std::string::npos) << with;
            EXPECT_EQ(without.find("link"), std::string::npos) << without;
        }
    }
}

// The explanation and the lookup try the same places in the same order.
TEST_F(FileLookup, TheCandidatesAreTheLookupsPlaces) {
    touch("ui/bg-hd.png");
    auto files = lookupFor(kPhone480HD);
    // Two search paths: the bundle's root and the absolute folder root/ui.
    files->setSearchPath({"", (root_ / "ui").string()});
    // One candidate per search path and variant key; for this phone, "iphonehd", "iphone" and
    // "default" give bg-hd.png, bg.png and bg.png in folder "ui", then the same three under
    // root/ui/ui.
    const auto places = files->lookupCandidates("ui/bg.png", true);
    std::vector<std::string> named;
    for (const auto& place : places)
        named.push_back(place.directory + "|" + place.fileName);
    // The phone's own variant, then the plain name as the phone's and as the default.
    EXPECT_EQ(named,
              (std::vector<std::string>{"ui|bg-hd.png", "ui|bg.png", "ui|bg.png", in("ui/ui") + "|bg-hd.png",
                                        in("ui/ui") + "|bg.png", in("ui/ui") + "|bg.png"}));
    EXPECT_EQ(places[0].type, kCCResolutioniPhoneRetinaDisplay);
    // Candidates 3 to 5 come from the second search path.
    EXPECT_EQ(places[3].searchPathIndex, 1u);
    // Without resolutions, each search path gives one candidate, two in all.
    EXPECT_EQ(files->lookupCandidates("ui/bg.png", false).size(), 2u);
    // A name leading out with ".." gives no candidates at all.
    EXPECT_TRUE(files->lookupCandidates("../bg.png", true).empty());
    // The answer is the first candidate that exists, bg-hd.png under "ui".
    EXPECT_EQ(files->fullPathForFilename("ui/bg.png"), in("ui/bg-hd.png"));
}

TEST_F(FileLookup, ResolutionTypeOfAValue) {
    const CCFileUtils::Dictionary suffixes{{"custom", "-x"}, {"ipad", "-x"}, {"iphone", ""}, {"default", ""}};
    EXPECT_EQ(CCFileUtils::resolutionTypeForKey("-x", suffixes), kCCResolutioniPad);  // "custom" passed over
    EXPECT_EQ(CCFileUtils::resolutionTypeForKey("", suffixes), kCCResolutionUnknown); // "default" first
    // A value that no key holds gives Unknown.
    EXPECT_EQ(CCFileUtils::resolutionTypeForKey("-none", suffixes), kCCResolutionUnknown);
}

} // namespace
