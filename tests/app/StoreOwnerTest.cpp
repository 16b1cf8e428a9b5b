// The files the program replaces whole (the settings, the leaderboard
// store, the --state-file) stay their owner's: root saving over a user's
// file leaves it the user's, and a process that may not give a file away
// still saves, as its own.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/StateFile.h"
#include "platform/core/UserDefaults.h"
#include "platform/core/ccLog.h"
#include "platform/services/Leaderboards.h"
#include "tests/support/RunningCopies.h"

namespace {

namespace fs = std::filesystem;

// nobody and nogroup on the systems the tests run on; any ids do, the
// kernel does not ask whether they name anyone.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

struct Store {
    const char* name;
    const char* before; // a sound file of the store's kind
    std::function<bool(const fs::path&)> save;
    const char* saved; // what the saved file holds
};

const Store kStores[] = {
    {"settings", "StarUserDefaults 1\n",
     [](const fs::path& file) {
         platform::UserDefaults store(file);
         store.setInteger(2, "Lang");
         return !store.hasUnsavedChanges();
     },
     "i\tLang\t2\n"},
    {"leaderboards", "StarLeaderboards 1\n",
     [](const fs::path& file) {
         platform::ScoreStore store(file);
         return !store.load() && !store.setScore("total", "local", 41);
     },
     "\tlocal\t41\n"},
    {"state file", "menu:language\n",
     [](const fs::path& file) {
         app::StateFileWriter(file).write("menu:main");
         return true;
     },
     "menu:main\n"},
};

class StoreOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
        std::string name = (fs::temp_directory_path() / "store-owner-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir_ = name;
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    // `store`'s file, there before the save, owned by `uid`:`gid` and
    // readable by all.
    fs::path planted(const Store& store, uid_t uid, gid_t gid) {
        const fs::path file = dir_ / store.name;
        std::ofstream(file) << store.before;
        EXPECT_EQ(::chown(file.c_str(), uid, gid), 0);
        EXPECT_EQ(::chmod(file.c_str(), 0644), 0);
        return file;
    }
    static std::string contents(const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir_;
};

TEST_F(StoreOwnerTest, RootSavingOverAUsersFileLeavesItTheUsers) {
    for (const Store& store : kStores) {
        SCOPED_TRACE(store.name);
        const fs::path file = planted(store, kOtherUser, kOtherGroup);
        CCLogCapture quiet;
        ASSERT_TRUE(store.save(file));
        ASSERT_NE(contents(file).find(store.saved), std::string::npos) << "not saved: " << contents(file);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOtherUser);
        EXPECT_EQ(st.st_gid, kOtherGroup);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
}

TEST_F(StoreOwnerTest, AUserWhoMayNotGiveAFileAwaySavesAsBefore) {
    // The user saves over root's file in a folder open to all: the file
    // cannot stay root's, the save goes on and makes it the user's.
    fs::permissions(dir_, fs::perms::all);
    for (const Store& store : kStores) {
        SCOPED_TRACE(store.name);
        const fs::path file = planted(store, 0, 0);
        EXPECT_TRUE(startest::inChildProcess([&] {
            CCLogCapture quiet;
            if (::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0) ::_exit(2);
            if (!store.save(file)) ::_exit(1);
        }));
        EXPECT_NE(contents(file).find(store.saved), std::string::npos) << "not saved: " << contents(file);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOtherUser);
        EXPECT_EQ(st.st_gid, kOtherGroup);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
}

} // namespace
