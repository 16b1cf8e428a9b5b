#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/core/Resources.h"

namespace fs = std::filesystem;
using platform::ResourceBundle;

namespace {

// A resource root with a few files, links that stay inside and links that
// lead out, beside a secret file outside it.
struct ResourcesTest : ::testing::Test {
    fs::path base;
    fs::path root;

    void SetUp() override {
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
    EXPECT_FALSE(ResourceBundle::isContainedRelativePath(std::string("a\0b", 3)));
    EXPECT_TRUE(ResourceBundle::isContainedRelativePath("a/..b/c..d"));
}

TEST_F(ResourcesTest, AMissingRootFindsNothingAndTheMainBundleCanBeMoved) {
    const ResourceBundle missing(base / "nowhere");
    EXPECT_EQ(missing.pathForResource("element.plist"), std::nullopt);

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

TEST_F(ResourcesTest, ApplicationDirectoriesFollowTheXdgVariables) {
    const ScopedEnv home("HOME", (base / "home").c_str());
    {
        const ScopedEnv config("XDG_CONFIG_HOME", (base / "cfg").c_str());
        const ScopedEnv data("XDG_DATA_HOME", (base / "data").c_str());
        EXPECT_EQ(platform::configDirectory(), base / "cfg" / "star-capture");
        EXPECT_EQ(platform::documentsDirectory(), base / "data" / "star-capture" / "documents");
        EXPECT_TRUE(fs::is_directory(base / "data" / "star-capture" / "documents"));
    }
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        const ScopedEnv config("XDG_CONFIG_HOME", unusable);
        const ScopedEnv data("XDG_DATA_HOME", unusable);
        EXPECT_EQ(platform::configDirectory(), base / "home" / ".config" / "star-capture");
        EXPECT_EQ(platform::documentsDirectory(),
                  base / "home" / ".local" / "share" / "star-capture" / "documents");
    }
}

} // namespace
