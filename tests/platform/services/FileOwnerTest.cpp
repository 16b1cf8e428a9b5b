// Who owns what the game makes: run as root with a user's home, every folder
// and file it makes there (missing parents, stores, lock files, damaged
// copies, share records) is the user's, so the user's own runs can still
// save and lock the same files; in a folder of its own, what it makes stays
// its own.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/FileOwner.h"
#include "platform/core/Resources.h"
#include "platform/core/SettingsFile.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ccLog.h"
#include "platform/services/Leaderboards.h"
#include "platform/services/Sharing.h"
#include "tests/platform/services/ServiceTestSupport.h"
#include "tests/support/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;

// A file as its user wrote it, with its folders.
void writeAs(const fs::path& home, const fs::path& file, const std::string& text, uid_t uid, gid_t gid) {
    fs::create_directories(file.parent_path());
    startest::writeText(file, text);
    for (fs::path p = file; p != home; p = p.parent_path())
        ASSERT_EQ(::lchown(p.c_str(), uid, gid), 0) << p;
}

// Every name under `home` not owned by uid:gid.
std::string notOwnedBy(const fs::path& home, uid_t uid, gid_t gid) {
    std::string out;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || st.st_uid != uid || st.st_gid != gid)
            out += fs::relative(entry.path(), home).string() + " ";
    }
    return out;
}

TEST(FileOwner, WhatRootMakesInAUsersHomeIsTheUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    constexpr uid_t kUser = 12345;
    constexpr gid_t kGroup = 12346;
    const fs::path settings = ".config/star-capture/user-defaults";
    const fs::path scores = ".local/share/star-capture/scores";
    struct Case {
        const char* what;
        std::function<void(const fs::path& home, uid_t, gid_t)> run;
    };
    const Case cases[] = {
        {"settings saved, with their folders",
         [](const fs::path&, uid_t, gid_t) {
             platform::UserDefaults store(platform::configDirectory() / "user-defaults");
             store.setInteger(2, "Lang");
             EXPECT_TRUE(store.synchronize());
         }},
        {"damaged settings set aside and saved over",
         [&](const fs::path& home, uid_t uid, gid_t gid) {
             writeAs(home, home / settings, "garbage\n", uid, gid);
             platform::UserDefaults store(home / settings);
             store.setInteger(2, "Lang");
             EXPECT_TRUE(store.synchronize());
             EXPECT_TRUE(fs::exists(home / (settings.string() + ".damaged")));
         }},
        {"a lock file an earlier run as root left",
         [&](const fs::path& home, uid_t uid, gid_t gid) {
             writeAs(home, home / settings, "StarUserDefaults 1\n", uid, gid);
             startest::writeText(home / (settings.string() + ".lock"), "");
             platform::UserDefaults store(home / settings);
             store.setInteger(2, "Lang");
             EXPECT_TRUE(store.synchronize());
         }},
        {"a score saved, with the documents folder and its missing parents",
         [](const fs::path&, uid_t, gid_t) {
             platform::ScoreStore store(platform::ScoreStore::defaultPath());
             EXPECT_FALSE(store.load());
             EXPECT_FALSE(store.setScore("total", "local", 7));
         }},
        {"a damaged score store set aside",
         [&](const fs::path& home, uid_t uid, gid_t gid) {
             writeAs(home, home / scores, "garbage\n", uid, gid);
             platform::ScoreStore store(home / scores);
             EXPECT_FALSE(store.load());
             EXPECT_TRUE(fs::exists(home / (scores.string() + ".damaged")));
         }},
        {"a share recorded with its picture",
         [](const fs::path&, uid_t, gid_t) {
             platform::ShareServices shares(platform::ShareServices::defaultFolder());
             platform::Image image{4, 4, false, std::vector<std::uint8_t>(4 * 4 * 4, 200)};
             EXPECT_TRUE(
                 shares.record({platform::ShareService::Twitter, "text", "https://a.example/x", image}));
         }},
        {"a file written deep in folders that are missing",
         [](const fs::path& home, uid_t, gid_t) {
             EXPECT_EQ(platform::settings_file::writeAtomically(home / "a" / "b" / "state", "x\n"), 0);
         }},
    };
    struct Owner {
        const char* who;
        uid_t uid;
        gid_t gid;
    };
    // The second: a home of the process's own, where nothing is given away.
    for (const Owner& owner : {Owner{"a user's home", kUser, kGroup}, Owner{"root's own home", 0, 0}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(owner.who) + ": " + c.what);
            startest::TempFolder dir;
            const fs::path home = dir.path / "home";
            fs::create_directories(home);
            ASSERT_EQ(::chown(home.c_str(), owner.uid, owner.gid), 0);
            ScopedEnv homeVar("HOME", home.c_str()), config("XDG_CONFIG_HOME", nullptr),
                data("XDG_DATA_HOME", nullptr);
            CCLogCapture log;
            platform::ScopedServiceLogCapture serviceLog;
            c.run(home, owner.uid, owner.gid);
            EXPECT_EQ(notOwnedBy(home, owner.uid, owner.gid), "");
        }
    }
}

TEST(FileOwner, MakeFoldersMakesWhatIsMissingAndSaysWhatIsInTheWay) {
    startest::TempFolder dir;
    startest::writeText(dir.path / "file", "");
    fs::create_directories(dir.path / "there");
    fs::create_directory_symlink(dir.path / "there", dir.path / "link");
    struct Case {
        const char* what;
        fs::path folder;
        int error;
    };
    const Case cases[] = {
        {"already there", dir.path / "there", 0},
        {"missing, with its parents", dir.path / "new" / "deeper" / "deepest", 0},
        {"a trailing separator", dir.path / "slash" / "", 0},
        {"through a link to a folder", dir.path / "link" / "inside", 0},
        {"a file in its place", dir.path / "file", ENOTDIR},
        {"a file on the way", dir.path / "file" / "below", ENOTDIR},
        {"nothing asked", fs::path(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(platform::file_owner::makeFolders(c.folder), c.error);
        if (c.error == 0 && !c.folder.empty()) {
            EXPECT_TRUE(fs::is_directory(c.folder));
        }
    }
    // A relative path is taken from the current folder.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path);
    EXPECT_EQ(platform::file_owner::makeFolders("relative/one"), 0);
    fs::current_path(before);
    EXPECT_TRUE(fs::is_directory(dir.path / "relative" / "one"));
}

// A library's folder made as root in a user's folder (the audio system's
// config folder) is handed over with what is in it; links are changed
// themselves, not what they point at; anything else is left alone.
TEST(FileOwner, AFolderALibraryMadeIsHandedToTheUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    startest::TempFolder dir;
    const fs::path user = dir.path / "config";
    fs::create_directories(user / "pulse");
    ASSERT_EQ(::chown(user.c_str(), 12345, 12346), 0);
    startest::writeText(user / "pulse" / "cookie", "");
    startest::writeText(dir.path / "outside", "");
    fs::create_symlink(dir.path / "outside", user / "pulse" / "runtime");
    fs::create_directories(dir.path / "mine" / "pulse"); // in a folder of root's own

    platform::file_owner::giveMadeFolderToOwner(user / "pulse");
    platform::file_owner::giveMadeFolderToOwner(dir.path / "mine" / "pulse");
    platform::file_owner::giveMadeFolderToOwner(dir.path / "missing" / "pulse");

    EXPECT_EQ(notOwnedBy(user, 12345, 12346), "");
    struct stat st {};
    ASSERT_EQ(::stat((dir.path / "outside").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "a link was followed";
    ASSERT_EQ(::stat((dir.path / "mine" / "pulse").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}

// A lock file that is a second name of one of root's files (a link the user
// planted) is locked, never given away.
TEST(FileOwner, ALinkToRootsFileIsNeverGivenAway) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
    startest::TempFolder dir;
    const fs::path user = dir.path / "user";
    fs::create_directories(user);
    ASSERT_EQ(::chown(user.c_str(), 12345, 12346), 0);
    startest::writeText(dir.path / "roots", "secret");
    fs::create_hard_link(dir.path / "roots", user / "store.lock");
    {
        const platform::settings_file::StoreLock lock(user / "store");
        EXPECT_TRUE(lock.locked());
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir.path / "roots").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
}

} // namespace
