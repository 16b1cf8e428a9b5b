/*
 * Checks ResourceBundle lookups inside a resource root, the refusal of names that would lead out
 * of it, and moving the main bundle. It also checks the folders derived from the XDG variables,
 * HOME and the password database. The fixture tree is per process and is removed after each test.
 * ScopedEnv puts back the earlier value of its variable, or unsets it, when the scope ends.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/core/Resources.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/UserFolders.h"

namespace fs = std::filesystem;
using platform::ResourceBundle;

namespace {

// A resource root with a few files, links that stay inside and links that
// lead out, beside a secret file outside it.
struct ResourcesTest : ::testing::Test {
    fs::path base;
    fs::path root;

    void SetUp() override {
        // The process id keeps concurrent runs apart; the removal clears a tree left by an earlier
        // run with the same id.
        base = fs::temp_directory_path() / ("star-resources-" + std::to_string(getpid()));
        fs::remove_all(base);
        root = base / "bundle";
        fs::create_directories(root / "fonts" / "resources-iphonehd");
        fs::create_directories(root / "sub");
        write(root / "element.plist");
        write(root / "bg-hd.png");
        write(root / "bg.pvr.ccz");
        write(root / "fonts" / "score.fnt");
        write(root / "fonts" / "resources-iphonehd" / "score.fnt");
        write(base / "secret.txt");
        // A relative link target resolves from the link's folder: sub/../element.plist stays in
        // the root. The next link reaches base/secret.txt, and out points at base itself.
        fs::create_symlink("../element.plist", root / "sub" / "inside-link.plist");
        fs::create_symlink("../../secret.txt", root / "sub" / "outside-link.txt");
        fs::create_symlink(base, root / "out");
    }
    void TearDown() override { fs::remove_all(base); }

    static void write(const fs::path& p) { std::ofstream(p) << "x"; }
};

TEST_F(ResourcesTest, FindsFilesByNameTypeAndDirectory) {
    const ResourceBundle bundle(root);
    EXPECT_EQ(bundle.resourcePath(), root.string());
    const std::string r = root.string();
    struct Case {
        const char *name, *type, *directory;
        std::optional<std::string> expected;
    };
    // A type is appended with or without its dot, and a trailing slash on the directory is
    // ignored. The result keeps the path as asked, not a link's target, as the
    // sub/inside-link.plist row shows. Nothing is guessed: a name without its type, a directory or
    // an empty name finds nothing.
    const Case cases[] = {
        {"element.plist", "", "", r + "/element.plist"},
        {"element", "plist", "", r + "/element.plist"},
        {"element", ".plist", "", r + "/element.plist"},
        {"bg-hd.png", "", "", r + "/bg-hd.png"},
        {"bg.pvr.ccz", "", "", r + "/bg.pvr.ccz"},
        {"score.fnt", "", "fonts", r + "/fonts/score.fnt"},
        {"score.fnt", "", "fonts/resources-iphonehd", r + "/fonts/resources-iphonehd/score.fnt"},
        {"fonts/score.fnt", "", "", r + "/fonts/score.fnt"},
        {"score.fnt", "", "fonts/", r + "/fonts/score.fnt"},
        {"./element.plist", "", "", r + "/element.plist"},
        {"inside-link.plist", "", "sub", r + "/sub/inside-link.plist"},
        {"bg.png", "", "", std::nullopt},  // missing
        {"element", "", "", std::nullopt}, // no such name without its type
        {"fonts", "", "", std::nullopt},   // a directory is no resource
        {"", "plist", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bundle.pathForResource(c.name, c.type, c.directory), c.expected)
            << c.name << " / " << c.type << " / " << c.directory;
    }
}

TEST_F(ResourcesTest, NamesThatWouldLeaveTheRootFindNothing) {
    const ResourceBundle bundle(root);
    const std::string secret = (base / "secret.txt").string();
    struct Case {
        const char *name, *type, *directory;
    };
    // Each row would reach base/secret.txt through .., an absolute path, a link or the type, so
    // each must find nothing.
    const Case cases[] = {
        {"../secret.txt", "", ""},
        {"secret", "txt", ".."},
        {"..", "", ""},
        {"sub/../../secret.txt", "", ""},
        {"secret.txt", "", "fonts/../.."},
        {secret.c_str(), "", ""},         // absolute name
        {"secret.txt", "", base.c_str()}, // absolute directory
        {"outside-link.txt", "", "sub"},  // link out of the root
        {"secret.txt", "", "out"},        // through a linked directory
        {"secret", "/../../secret.txt", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bundle.pathForResource(c.name, c.type, c.directory), std::nullopt)
            << c.name << " / " << c.type << " / " << c.directory;
    }
    // The length 3 keeps the embedded NUL in the string, and such a path is refused.
    EXPECT_FALSE(ResourceBundle::isContainedRelativePath(std::string("a\0b", 3)));
    // Only a whole .. component counts as leaving; "..b" and "c..d" are ordinary names.
    EXPECT_TRUE(ResourceBundle::isContainedRelativePath("a/..b/c..d"));
}

TEST_F(ResourcesTest, AMissingRootFindsNothingAndTheMainBundleCanBeMoved) {
    // A root that does not exist gives nothing rather than an error.
    const ResourceBundle missing(base / "nowhere");
    EXPECT_EQ(missing.pathForResource("element.plist"), std::nullopt);

    // The main bundle's root is global and follows the last call.
    ResourceBundle::setMainBundleRoot(root);
    EXPECT_EQ(ResourceBundle::mainBundle().pathForResource("element", "plist"),
              (root / "element.plist").string());
    ResourceBundle::setMainBundleRoot(base / "nowhere");
    EXPECT_EQ(ResourceBundle::mainBundle().pathForResource("element", "plist"), std::nullopt);
}

// Sets an environment variable for one scope.
struct ScopedEnv {
    std::string name;
    std::optional<std::string> old;
    // The earlier value is saved before the change; a null value unsets the variable.
    ScopedEnv(const char* n, const char* value) : name(n) {
        if (const char* v = std::getenv(n)) old = v;
        if (value) {
            setenv(n, value, 1);
        } else {
            unsetenv(n);
        }
    }
    ~ScopedEnv() {
        if (old) {
            setenv(name.c_str(), old->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
};

// HOME points into the temporary tree, so no fallback touches the real home.
TEST_F(ResourcesTest, ApplicationDirectoriesFollowTheXdgVariables) {
    const ScopedEnv home("HOME", (base / "home").c_str());
    {
        const ScopedEnv config("XDG_CONFIG_HOME", (base / "cfg").c_str());
        const ScopedEnv data("XDG_DATA_HOME", (base / "data").c_str());
        const ScopedEnv cache("XDG_CACHE_HOME", (base / "cache").c_str());
        // Config and data get the program's folder below the variable, and documents is one level
        // further down and is created by the call. The cache is the variable's folder itself.
        EXPECT_EQ(platform::configDirectory(), base / "cfg" / "star-capture");
        EXPECT_EQ(platform::documentsDirectory(), base / "data" / "star-capture" / "documents");
        EXPECT_TRUE(fs::is_directory(base / "data" / "star-capture" / "documents"));
        const platform::UserFolders folders = platform::userFolders();
        EXPECT_EQ(folders.shares, base / "data" / "star-capture" / "shares");
        EXPECT_EQ(folders.cache, base / "cache");
    }
    // Unset, empty and relative values are all unusable and fall back to .config, .local/share and
    // .cache under HOME.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        const ScopedEnv config("XDG_CONFIG_HOME", unusable);
        const ScopedEnv data("XDG_DATA_HOME", unusable);
        const ScopedEnv cache("XDG_CACHE_HOME", unusable);
        EXPECT_EQ(platform::configDirectory(), base / "home" / ".config" / "star-capture");
        EXPECT_EQ(platform::documentsDirectory(),
                  base / "home" / ".local" / "share" / "star-capture" / "documents");
        EXPECT_EQ(platform::userFolders().cache, base / "home" / ".cache");
    }
}

// Without an absolute $HOME every folder is below the one home the system
// gives the real user, read once; each store asks the same function.
TEST_F(ResourcesTest, WithoutAHomeTheRealUsersHomeIsTheOneHome) {
    // getpwuid returns shared storage, so its home is copied into a path at once; the test is
    // skipped when that home is missing or relative.
    const passwd* pw = ::getpwuid(::getuid());
    if (!pw || !pw->pw_dir || pw->pw_dir[0] != '/') GTEST_SKIP() << "the real user has no home";
    const fs::path users = pw->pw_dir;
    const ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    const ScopedEnv data("XDG_DATA_HOME", nullptr);
    const ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/home"}) {
        const ScopedEnv home("HOME", unusable);
        const platform::UserFolders folders = platform::userFolders();
        // An unusable HOME falls back to the password database home, and the user defaults file
        // lives in the config folder derived from it.
        EXPECT_EQ(folders.home, users);
        EXPECT_EQ(folders.config, users / ".config/star-capture");
        EXPECT_EQ(folders.data, users / ".local/share/star-capture");
        EXPECT_EQ(folders.cache, users / ".cache");
        EXPECT_EQ(platform::configDirectory(), folders.config);
        EXPECT_EQ(platform::UserDefaults::standardUserDefaultsPath(), folders.config / "user-defaults");
    }
}

// An entry larger than the first buffer is looked up again in a larger one,
// never taken for a user the system does not know.
TEST_F(ResourcesTest, AUserEntryLargerThanTheBufferIsStillFound) {
    const passwd* pw = ::getpwuid(::getuid());
    if (!pw) GTEST_SKIP() << "the real user has no entry";
    // The name and home are copied out of getpwuid's shared storage before any further
    // password-database calls can overwrite it.
    const std::string name = pw->pw_name, home = pw->pw_dir;
    // Each starting buffer size, 0 included, must still find the full entry and leave error at 0.
    for (const std::size_t first : {std::size_t{1}, std::size_t{7}, std::size_t{0}}) {
        int error = -1;
        const auto account = platform::lookUpUser(::getuid(), &error, first);
        ASSERT_TRUE(account) << "first buffer " << first << ": " << error;
        EXPECT_EQ(account->name, name);
        EXPECT_EQ(account->home, home);
        EXPECT_EQ(error, 0);
    }
    int error = -1;
    // An unknown uid gives no account and leaves error at 0, which tells a missing entry apart
    // from a failed lookup.
    EXPECT_FALSE(platform::lookUpUser(4000000123u, &error, 1));
    EXPECT_EQ(error, 0) << "a user the system does not know is no failure";
}

} // namespace
