#include "platform/core/UserDefaults.h"

#include <gtest/gtest.h>

#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/core/SettingsFile.h"
#include "platform/core/ccLog.h"
#include "tests/support/RunningCopies.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::UserDefaults;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "userdefaults-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        file_ = dir_ / "app" / "user-defaults";
    }
    void TearDown() override {
        UserDefaults::setStandardUserDefaultsPath({});
        fs::remove_all(dir_);
    }

    void writeFile(const std::string& bytes) {
        fs::create_directories(file_.parent_path());
        std::ofstream(file_, std::ios::binary) << bytes;
    }
    std::string readFile() const {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Opens a store on file_ and returns what it printed on stderr.
    std::string openCapturingStderr(std::unique_ptr<UserDefaults>& store) {
        ::testing::internal::CaptureStderr();
        store = std::make_unique<UserDefaults>(file_);
        return ::testing::internal::GetCapturedStderr();
    }

    // Two copies each saving 40 keys of their own at the same moment; every
    // key of both must then be there.
    void expectTwoCopiesSavingAtOnceKeepEveryKey() {
        constexpr int kKeys = 40;
        EXPECT_TRUE(startest::inCopiesAtOnce(2, [this](int copy) {
            CCLogCapture quiet;
            UserDefaults store(file_);
            const std::string name = copy == 0 ? "a" : "b";
            for (int i = 0; i < kKeys; ++i)
                store.setInteger(i, name + std::to_string(i));
        }));
        UserDefaults both(file_);
        for (int i = 0; i < kKeys; ++i) {
            EXPECT_EQ(both.stringForKey("a" + std::to_string(i)), std::to_string(i));
            EXPECT_EQ(both.stringForKey("b" + std::to_string(i)), std::to_string(i));
        }
    }

    static std::set<std::string> names(const fs::path& folder) {
        std::set<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder))
            out.insert(entry.path().filename().string());
        return out;
    }

    fs::path dir_;
    fs::path file_;
};

using startest::exitStatusOf;
using startest::inChildProcess;

TEST_F(UserDefaultsTest, AbsentKeysReadAsZeroFalseAndNothing) {
    UserDefaults store(file_);
    EXPECT_EQ(store.integerForKey("Lang"), 0);
    EXPECT_FALSE(store.boolForKey("SoundEffect"));
    EXPECT_EQ(store.doubleForKey("NexTime"), 0.0);
    EXPECT_EQ(store.stringForKey("IABTCF_VendorConsents"), std::nullopt);
    EXPECT_FALSE(fs::exists(file_)) << "reading must not create the file";
}

TEST_F(UserDefaultsTest, ValuesSurviveANewStoreOnTheSameFile) {
    const std::string oddKey = "tab\there\nnew line \\ back\x01 \xE5\x9B\x9E";
    const std::string oddValue = "\\x41 \r\n\t\x7F end\\";
    {
        UserDefaults store(file_);
        store.setInteger(-42, "Lang");
        store.setInteger(std::numeric_limits<long>::max(), "big");
        store.setBool(true, "SoundEffect");
        store.setDouble(0.1 + 0.2, "NexTime");
        store.setDouble(-std::numeric_limits<double>::infinity(), "inf");
        store.setString("0", "IABTCF_VendorConsents");
        store.setString("", "empty");
        store.setString(oddValue, oddKey);
        store.setInteger(5, "gone");
        store.removeObjectForKey("gone");
    }
    UserDefaults again(file_);
    EXPECT_EQ(again.integerForKey("Lang"), -42);
    EXPECT_EQ(again.integerForKey("big"), std::numeric_limits<long>::max());
    EXPECT_TRUE(again.boolForKey("SoundEffect"));
    EXPECT_EQ(again.doubleForKey("NexTime"), 0.1 + 0.2);
    EXPECT_EQ(again.doubleForKey("inf"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(again.stringForKey("IABTCF_VendorConsents"), "0");
    EXPECT_EQ(again.stringForKey("empty"), "");
    EXPECT_EQ(again.stringForKey(oddKey), oddValue);
    EXPECT_EQ(again.stringForKey("gone"), std::nullopt);
    // One line per setting: escaping kept every newline out of the records.
    std::string text = readFile();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 8);
    // The atomic write leaves no temporary file behind; the lock file stays.
    EXPECT_EQ(names(file_.parent_path()), (std::set<std::string>{"user-defaults", "user-defaults.lock"}));
}

TEST_F(UserDefaultsTest, ReadsConvertBetweenTypes) {
    UserDefaults store(file_);
    store.setString(" +12abc", "s");
    store.setString("yes", "yes");
    store.setString("007", "digits");
    store.setString("no", "no");
    store.setDouble(3.9, "d");
    store.setBool(true, "b");
    store.setInteger(2, "i");
    EXPECT_EQ(store.integerForKey("s"), 12);
    EXPECT_EQ(store.doubleForKey("s"), 12.0);
    EXPECT_TRUE(store.boolForKey("yes"));
    EXPECT_TRUE(store.boolForKey("digits"));
    EXPECT_FALSE(store.boolForKey("no"));
    EXPECT_EQ(store.integerForKey("no"), 0);
    EXPECT_EQ(store.integerForKey("d"), 3);
    EXPECT_EQ(store.stringForKey("d"), "3.9");
    EXPECT_EQ(store.integerForKey("b"), 1);
    EXPECT_EQ(store.stringForKey("b"), "1");
    EXPECT_TRUE(store.boolForKey("i"));
    EXPECT_EQ(store.doubleForKey("i"), 2.0);
    EXPECT_EQ(store.stringForKey("i"), "2");
    store.setDouble(std::nan(""), "nan");
    EXPECT_EQ(store.integerForKey("nan"), 0);
}

TEST_F(UserDefaultsTest, DamagedLinesAreLeftOutTheRestIsKeptAndTheFileBackedUpOnce) {
    const std::string header = "StarUserDefaults 1\n";
    const std::string good = "i\tgood\t1\n";
    const struct {
        std::string bytes;
        bool keepsGood; // false: not a settings file at all
    } cases[] = {
        {"", false},                                       // empty file
        {"garbage\n" + good, false},                       // not ours
        {std::string("\0\xFF\x01", 3), false},             // binary
        {header + good + "i\tLang\t2", true},              // cut short (no final newline)
        {header + "i\tLang\t2x\n" + good, true},           // bad integer
        {header + good + "b\tSound\t2\n", true},           // bad boolean
        {header + "d\tNexTime\t\n" + good, true},          // empty number
        {header + "q\tLang\t2\n" + good, true},            // a type of a newer version
        {header + "i\tLang\n" + good, true},               // missing field
        {header + "s\tk\tbad\\q escape\n" + good, true},   // unknown escape
        {header + "s\tk\ttrailing\\\n" + good, true},      // escape cut short
        {header + "s\tk\t\\x4\n" + good, true},            // hex escape cut short
        {header + good + "s\tk\traw\x01\n", true},         // raw control byte after a good line
        {header + "x\ta\t1\n" + good + "y\tb\t2\n", true}, // two bad lines around a good one
    };
    const fs::path backup = file_.string() + ".damaged";
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        fs::remove(backup);
        writeFile(c.bytes);
        std::unique_ptr<UserDefaults> store;
        std::string err = openCapturingStderr(store);
        EXPECT_NE(err.find(file_.string()), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(store->integerForKey("Lang"), 0);
        EXPECT_EQ(store->integerForKey("good"), c.keepsGood ? 1 : 0);
        // The damaged bytes are kept as they were, except an empty file's nothing.
        if (c.bytes.empty()) {
            EXPECT_FALSE(fs::exists(backup));
        } else {
            EXPECT_NE(err.find(backup.string()), std::string::npos) << err;
            std::ifstream in(backup, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes);
        }
        // Reads say nothing more; the next write replaces the file with a sound one.
        ::testing::internal::CaptureStderr();
        store->setInteger(3, "Lang");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        UserDefaults reread(file_);
        EXPECT_EQ(reread.integerForKey("Lang"), 3);
        EXPECT_EQ(reread.integerForKey("good"), c.keepsGood ? 1 : 0);
    }

    // A second damaged file never replaces the first one's backup.
    fs::remove(backup);
    writeFile(header + "q\tfirst\t1\n");
    std::unique_ptr<UserDefaults> store;
    openCapturingStderr(store);
    writeFile(header + "q\tsecond\t1\n" + good);
    const std::string err = openCapturingStderr(store);
    EXPECT_NE(err.find("an earlier backup is kept at " + backup.string()), std::string::npos) << err;
    EXPECT_EQ(store->integerForKey("good"), 1);
    std::ifstream in(backup, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), header + "q\tfirst\t1\n");
}

TEST_F(UserDefaultsTest, OpeningRemovesTheTemporariesOfSavesThatDiedAndNothingElse) {
    writeFile("StarUserDefaults 1\ni\tLang\t2\n");
    const fs::path folder = file_.parent_path();
    auto plant = [&](const std::string& name) {
        std::ofstream(folder / name) << "StarUserDefaults 1\n";
        fs::permissions(folder / name,
                        fs::perms::owner_read | fs::perms::owner_write); // 0600, as a save makes them
    };
    plant(".user-defaults.star-capture-save-a1B2c3");
    plant(".user-defaults.star-capture-save-zzzzzz");
    // The user's files, however much they look like temporaries: six letters
    // after a dot, the names earlier versions used, and near misses of ours.
    const std::set<std::string> users = {"user-defaults.123456",
                                         "user-defaults.Backup",
                                         "user-defaults.v2Save",
                                         "user-defaults.tmp-abcdef",
                                         "user-defaults.Q7xk2P",
                                         ".user-defaults.star-capture-save-a1B2c3d",
                                         "user-defaults.star-capture-save-a1B2c3",
                                         ".other.star-capture-save-a1B2c3"};
    for (const auto& name : users)
        plant(name);
    // A link and a folder under a temporary's name are not a save's.
    fs::create_symlink("user-defaults.123456", folder / ".user-defaults.star-capture-save-L1nk00");
    fs::create_directory(folder / ".user-defaults.star-capture-save-F0lder");
    // A save under way holds its temporary locked: it is left alone.
    plant(".user-defaults.star-capture-save-HELD01");
    const int held =
        ::open((folder / ".user-defaults.star-capture-save-HELD01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    UserDefaults store(file_);
    EXPECT_EQ(store.integerForKey("Lang"), 2);
    std::set<std::string> expected = users;
    expected.insert({"user-defaults", ".user-defaults.star-capture-save-L1nk00",
                     ".user-defaults.star-capture-save-F0lder", ".user-defaults.star-capture-save-HELD01"});
    EXPECT_EQ(names(folder), expected);
    ::close(held);
}

TEST_F(UserDefaultsTest, ASettingsFileThatIsALinkIsWrittenThrough) {
    // The real file lives elsewhere (a dotfiles folder, say), reached by a
    // relative link; a second link in the chain must be followed too.
    const fs::path real = dir_ / "dotfiles" / "settings";
    fs::create_directories(real.parent_path());
    std::ofstream(real) << "StarUserDefaults 1\ni\tLang\t2\n";
    fs::create_directories(file_.parent_path());
    fs::create_symlink("dotfiles/settings", dir_ / "middle");
    fs::create_symlink("../middle", file_);

    UserDefaults store(file_);
    EXPECT_EQ(store.integerForKey("Lang"), 2);
    store.setInteger(5, "Lang");
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_TRUE(fs::is_symlink(dir_ / "middle"));
    EXPECT_EQ(UserDefaults(real).integerForKey("Lang"), 5);
    EXPECT_EQ(UserDefaults(file_).integerForKey("Lang"), 5);
    // No temporary is left beside either end; the store's lock file is
    // beside the file it guards.
    EXPECT_EQ(names(real.parent_path()), (std::set<std::string>{"settings", "settings.lock"}));
    EXPECT_EQ(names(file_.parent_path()), std::set<std::string>{"user-defaults"});

    // A link to a file not made yet: the first save makes it, the link stays.
    fs::remove(real);
    UserDefaults fresh(file_);
    fresh.setBool(true, "SoundEffect");
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_TRUE(UserDefaults(real).boolForKey("SoundEffect"));
}

// The settings' folder reached through a link, the file a link going up
// from it: ".." is the parent of the folder the kernel finds, as when the
// file is read, not the one the path's text names.
TEST_F(UserDefaultsTest, ALinksParentIsTheOneTheKernelFinds) {
    const fs::path real = dir_ / "real" / "a";
    fs::create_directories(real / "sc");
    std::ofstream(real / "ud") << "StarUserDefaults 1\ni\tLang\t2\n";
    fs::create_symlink(real / "sc", dir_ / "linked");
    fs::create_symlink("../ud", real / "sc" / "user-defaults");
    const fs::path file = dir_ / "linked" / "user-defaults";

    UserDefaults store(file);
    EXPECT_EQ(store.integerForKey("Lang"), 2);
    store.setInteger(5, "Lang");
    EXPECT_EQ(UserDefaults(real / "ud").integerForKey("Lang"), 5);
    EXPECT_TRUE(fs::is_symlink(real / "sc" / "user-defaults"));
    EXPECT_FALSE(fs::exists(dir_ / "ud")) << "saved beside the link by the path's text";
}

TEST_F(UserDefaultsTest, UnreadablePathsAreReportedAndNeverHang) {
    // A folder and a FIFO in place of the file: neither is read, nor blocks.
    fs::create_directories(file_);
    std::unique_ptr<UserDefaults> store;
    std::string err = openCapturingStderr(store);
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
    EXPECT_EQ(store->integerForKey("Lang"), 0);
    // Saving over a folder fails: said once, the value stays for this run.
    ::testing::internal::CaptureStderr();
    store->setInteger(1, "Lang");
    store->setInteger(2, "Lang");
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(store->integerForKey("Lang"), 2);
    for (const auto& entry : fs::directory_iterator(file_.parent_path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << "a failed save must not leave its temporary file";

    fs::remove_all(file_);
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    err = openCapturingStderr(store);
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
}

TEST_F(UserDefaultsTest, WhatIsNotARegularFileIsReadAsNoSettingsAndNeverReplaced) {
    const fs::path folder = file_.parent_path();
    fs::create_directories(folder);
    // Devices are made here, never the system's own: a regression must not
    // replace the machine's null device.
    const fs::path device = dir_ / "null";
    const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        std::function<bool()> make;
        fs::file_type kind;
        bool link;
    } cases[] = {
        {"a FIFO", [&] { return ::mkfifo(file_.c_str(), 0600) == 0; }, fs::file_type::fifo, false},
        {"a link to a FIFO", [&] { return ::symlink(fifo.c_str(), file_.c_str()) == 0; }, fs::file_type::fifo,
         true},
        {"a link to a device", [&] { return haveDevice && ::symlink(device.c_str(), file_.c_str()) == 0; },
         fs::file_type::character, true},
        {"a device", [&] { return ::mknod(file_.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         fs::file_type::character, false},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file_);
        if (!c.make()) continue;
        ++made;
        CCLogCapture log;
        UserDefaults store(file_);
        EXPECT_EQ(store.integerForKey("Lang"), 0);
        store.setInteger(1, "Lang");
        store.setBool(true, "SoundEffect");
        EXPECT_EQ(store.integerForKey("Lang"), 1) << "kept for the run";
        // Said at the start, and once by the saves: why they cannot be kept.
        const auto said = log.messages(CCLogItem::USER_DEFAULTS);
        ASSERT_EQ(said.size(), 2u);
        for (const auto& line : said)
            EXPECT_NE(line.find("not a regular file"), std::string::npos) << line;
        EXPECT_EQ(fs::is_symlink(file_), c.link);
        EXPECT_EQ(fs::status(file_).type(), c.kind);
        EXPECT_EQ(names(folder), (std::set<std::string>{"user-defaults", "user-defaults.lock"}));
    }
    if (made < static_cast<int>(std::size(cases))) GTEST_SKIP() << "no device node can be made here";
}

TEST_F(UserDefaultsTest, ASettingsFileThatCannotBeReadIsNeverReplaced) {
    const std::string original = "StarUserDefaults 1\ni\tLang\t2\ni\tStartup\t1\ni\tCurrentBoard\t3\n";
    writeFile(original);
    fs::permissions(file_, fs::perms::none);
    // Root reads a file of mode 000: its copy runs as nobody, in folders
    // anyone may write, so only the store's own rule keeps the file.
    fs::permissions(dir_, fs::perms::all);
    fs::permissions(file_.parent_path(), fs::perms::all);
    const int status = exitStatusOf([this] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
        int failures = 0;
        const auto check = [&failures](bool ok, const char* what) {
            if (!ok) std::fprintf(stderr, "failed: %s\n", what), ++failures;
        };
        CCLogCapture log;
        UserDefaults store(file_);
        check(store.integerForKey("Lang") == 0 && store.integerForKey("CurrentBoard") == 0, "defaults");
        store.setInteger(1, "Lang");
        store.setInteger(1, "Startup");
        store.setInteger(2, "CurrentBoard");
        check(store.integerForKey("CurrentBoard") == 2, "the change holds for the run");
        const auto said = log.messages(CCLogItem::USER_DEFAULTS);
        check(said.size() == 2, "said at the start and once by the saves");
        for (const auto& line : said)
            check(line.find(std::strerror(EACCES)) != std::string::npos, "the reason is given");
        ::_exit(failures ? 1 : 0);
    });
    if (status == 77) GTEST_SKIP() << "running as root, and no other user can be taken on";
    EXPECT_EQ(status, 0);
    fs::permissions(file_, fs::perms::owner_read);
    EXPECT_EQ(readFile(), original);
    EXPECT_EQ(names(file_.parent_path()), (std::set<std::string>{"user-defaults", "user-defaults.lock"}))
        << "no temporary, no .damaged copy";

    // A loop of links cannot be read by anyone: the link stays as it is.
    fs::remove(file_);
    fs::create_symlink("user-defaults", file_);
    CCLogCapture log;
    UserDefaults store(file_);
    store.setInteger(1, "Lang");
    EXPECT_EQ(log.count(CCLogItem::USER_DEFAULTS), 2u);
    EXPECT_EQ(fs::read_symlink(file_), "user-defaults");
}

TEST_F(UserDefaultsTest, OversizedFileIsRefusedAndKeptAside) {
    const std::string big = "StarUserDefaults 1\n" + std::string(2 << 20, 'x');
    writeFile(big);
    std::unique_ptr<UserDefaults> store;
    std::string err = openCapturingStderr(store);
    EXPECT_NE(err.find("larger"), std::string::npos) << err;
    EXPECT_NE(err.find(file_.string() + ".damaged"), std::string::npos) << err;
    // The next save replaces the file; the refused one survives beside it.
    ::testing::internal::CaptureStderr();
    store->setInteger(1, "Lang");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(UserDefaults(file_).integerForKey("Lang"), 1);
    EXPECT_EQ(fs::file_size(file_.string() + ".damaged"), big.size());
}

TEST_F(UserDefaultsTest, LinesEndingInCarriageReturnLineFeedAreRead) {
    writeFile("StarUserDefaults 1\r\ni\tLang\t2\r\ns\tName\ta\\rb\r\nb\tSoundEffect\t1\r\n");
    std::unique_ptr<UserDefaults> store;
    EXPECT_EQ(openCapturingStderr(store), "");
    EXPECT_EQ(store->integerForKey("Lang"), 2);
    EXPECT_EQ(store->stringForKey("Name"), "a\rb");
    EXPECT_TRUE(store->boolForKey("SoundEffect"));
    EXPECT_FALSE(fs::exists(file_.string() + ".damaged"));
}

TEST_F(UserDefaultsTest, AFolderThatCannotBeMadeIsTheErrorReported) {
    // A folder that refuses a new entry: read-only for an ordinary user, or
    // sysfs, where not even root may make one.
    fs::path parent = dir_ / "locked";
    if (::geteuid() != 0) {
        fs::create_directories(parent);
        fs::permissions(parent, fs::perms::owner_read | fs::perms::owner_exec);
    } else if (::mkdir("/sys/star-capture-probe", 0700) != 0 && errno != ENOENT) {
        parent = "/sys";
    } else {
        ::rmdir("/sys/star-capture-probe");
        GTEST_SKIP() << "no folder here refuses root a new entry";
    }
    UserDefaults store(parent / "star-capture" / "user-defaults");
    ::testing::internal::CaptureStderr();
    store.setInteger(1, "Lang");
    const std::string err = ::testing::internal::GetCapturedStderr();
    std::error_code ignored;
    fs::permissions(dir_ / "locked", fs::perms::owner_all, fs::perm_options::replace, ignored);
    EXPECT_NE(err.find("cannot save"), std::string::npos) << err;
    EXPECT_EQ(err.find(std::strerror(ENOENT)), std::string::npos) << err;
}

TEST_F(UserDefaultsTest, TwoRunningCopiesKeepEachOthersSettings) {
    UserDefaults first(file_);
    first.setInteger(1, "Lang");
    first.setInteger(7, "Kept");
    // A second copy starts, changes its own keys and ends.
    ASSERT_TRUE(inChildProcess([this] {
        UserDefaults second(file_);
        second.setBool(true, "SoundEffect");
        second.removeObjectForKey("Lang");
    }));
    // The first copy's next save keeps them, though its own copy is stale.
    first.setInteger(2, "CurrentBoard");
    EXPECT_TRUE(first.boolForKey("SoundEffect"));
    UserDefaults reread(file_);
    EXPECT_TRUE(reread.boolForKey("SoundEffect"));
    EXPECT_EQ(reread.stringForKey("Lang"), std::nullopt);
    EXPECT_EQ(reread.integerForKey("Kept"), 7);
    EXPECT_EQ(reread.integerForKey("CurrentBoard"), 2);

    // Setting the value this copy last saw, after another copy changed it,
    // is still this copy's word: it is saved (and a removal of a key this
    // copy never saw removes it).
    first.setInteger(3, "Volume");
    ASSERT_TRUE(inChildProcess([this] {
        UserDefaults second(file_);
        second.setInteger(4, "Volume");
        second.setBool(true, "Music");
    }));
    first.setInteger(3, "Volume");
    first.removeObjectForKey("Music");
    EXPECT_EQ(UserDefaults(file_).integerForKey("Volume"), 3);
    EXPECT_EQ(UserDefaults(file_).stringForKey("Music"), std::nullopt);

    // Two copies saving at the same moment: every key of both is there.
    expectTwoCopiesSavingAtOnceKeepEveryKey();
    EXPECT_EQ(UserDefaults(file_).integerForKey("CurrentBoard"), 2);
}

TEST_F(UserDefaultsTest, ALockFileThatCannotBeUsedGivesWayToTheFolderAndNoKeyIsLost) {
    const fs::path lockFile = file_.string() + ".lock";
    fs::create_directories(lockFile); // a folder in its place
    {
        CCLogCapture log;
        UserDefaults store(file_);
        store.setInteger(1, "Lang");
        store.setInteger(2, "Lang");
        const auto said = log.messages(CCLogItem::USER_DEFAULTS);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("locked instead"), std::string::npos) << said[0];
    }
    // Two copies saving at the same moment, both on the folder's lock.
    expectTwoCopiesSavingAtOnceKeepEveryKey();
    EXPECT_EQ(UserDefaults(file_).integerForKey("Lang"), 2);
    EXPECT_TRUE(fs::is_directory(lockFile));
}

TEST_F(UserDefaultsTest, AChangeNeverWaitsForAnotherCopysLock) {
    // A wait would run on a virtual clock: one shows as time gone by.
    platform::VirtualClock clock;
    platform::settings_file::StoreLock::setClock(&clock);
    struct Restore {
        ~Restore() { platform::settings_file::StoreLock::setClock(nullptr); }
    } restore;
    const fs::path folder = file_.parent_path();
    const fs::path lockFile = file_.string() + ".lock";
    for (const bool lockFileIsFolder : {false, true}) {
        SCOPED_TRACE(lockFileIsFolder ? "the folder's lock" : "the lock file");
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (lockFileIsFolder) fs::create_directories(lockFile);
        // Another copy holds the lock and never lets it go.
        const int held = lockFileIsFolder ? ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                          : ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);

        CCLogCapture log;
        UserDefaults store(file_);
        const double start = clock.now();
        store.setInteger(1, "Lang");
        store.setInteger(3, "CurrentBoard");
        EXPECT_EQ(clock.now(), start) << "a change waited for another copy's lock";
        EXPECT_EQ(store.integerForKey("Lang"), 1);
        EXPECT_FALSE(fs::exists(file_)) << "written under another copy's lock";
        const auto said = log.messages(CCLogItem::USER_DEFAULTS);
        ASSERT_EQ(said.size(), 1u) << "the skipped saves are said once";
        EXPECT_NE(said[0].find("not saved"), std::string::npos) << said[0];

        // Let go: the next save brings every change kept meanwhile.
        ::close(held);
        store.setBool(true, "SoundEffect");
        UserDefaults reread(file_);
        EXPECT_EQ(reread.integerForKey("Lang"), 1);
        EXPECT_EQ(reread.integerForKey("CurrentBoard"), 3);
        EXPECT_TRUE(reread.boolForKey("SoundEffect"));
    }
}

// Another copy holding the store's lock, and the clocks of the lock's wait
// and of the main loop on one virtual time.
class PutOffSaveTest : public UserDefaultsTest {
protected:
    void SetUp() override {
        UserDefaultsTest::SetUp();
        platform::settings_file::StoreLock::setClock(&clock_);
        platform::RunLoop::setMainRunLoop(&loop_);
        fs::create_directories(file_.parent_path());
    }
    void TearDown() override {
        letGo();
        platform::RunLoop::setMainRunLoop(nullptr);
        platform::settings_file::StoreLock::setClock(nullptr);
        UserDefaultsTest::TearDown();
    }
    void holdLock() {
        held_ = ::open((file_.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held_, 0);
        ASSERT_EQ(::flock(held_, LOCK_EX), 0);
    }
    void letGo() {
        if (held_ >= 0) ::close(held_);
        held_ = -1;
    }
    // The file's inode: a save renames a new file over it.
    ino_t written() const {
        struct stat st {};
        return ::stat(file_.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    long langOnDisk() const { return UserDefaults(file_).integerForKey("Lang"); }

    platform::VirtualClock clock_;
    platform::RunLoop loop_{clock_};
    int held_ = -1;
};

TEST_F(PutOffSaveTest, TheMainLoopTriesAgainWithoutWaitingAndWritesTheChangeOnce) {
    constexpr double kEvery = UserDefaults::kRetryInterval;
    CCLogCapture log;
    holdLock();
    UserDefaults store(file_);
    store.setInteger(2, "Lang");
    // The next change, with a try on its way, does not wait for the lock again.
    double start = clock_.now();
    store.setInteger(1, "Startup");
    EXPECT_EQ(clock_.now(), start);
    EXPECT_TRUE(store.hasUnsavedChanges());
    // Three tries while the lock is held: none writes, none waits for it.
    start = clock_.now();
    loop_.runFor(3.5 * kEvery);
    EXPECT_EQ(clock_.now(), start + 3.5 * kEvery) << "a try waited for the lock";
    EXPECT_FALSE(fs::exists(file_));

    letGo();
    loop_.runFor(kEvery);
    EXPECT_FALSE(store.hasUnsavedChanges());
    EXPECT_EQ(langOnDisk(), 2);
    EXPECT_EQ(UserDefaults(file_).integerForKey("Startup"), 1);
    // Nothing is left to try, and nothing is written again: not by the loop,
    // not by the end.
    const ino_t once = written();
    loop_.runFor(UserDefaults::kRetryLimit * kEvery);
    EXPECT_EQ(loop_.nextFireTime(), platform::kNever);
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(written(), once);
    EXPECT_EQ(log.count(CCLogItem::USER_DEFAULTS), 1u) << "the put-off saves are said once";
    EXPECT_EQ(log.count(CCLogItem::USER_DEFAULTS_NOT_SAVED), 0u);
}

TEST_F(PutOffSaveTest, TheTriesStopInTimeAndTheEndWritesWhatIsLeft) {
    constexpr double kEvery = UserDefaults::kRetryInterval;
    CCLogCapture log;
    holdLock();
    {
        UserDefaults store(file_);
        store.setInteger(2, "Lang");
        loop_.runFor((UserDefaults::kRetryLimit + 5) * kEvery);
        EXPECT_EQ(loop_.nextFireTime(), platform::kNever) << "still trying";
        EXPECT_FALSE(fs::exists(file_));

        // The end waits for the lock once, as a save does, and says once
        // that the change is lost; the later ends (the store's going away)
        // try again without waiting.
        const double start = clock_.now();
        EXPECT_FALSE(store.synchronize());
        EXPECT_EQ(clock_.now(), start + platform::settings_file::StoreLock::kWaitLimit);
        EXPECT_FALSE(store.synchronize());
        EXPECT_EQ(clock_.now(), start + platform::settings_file::StoreLock::kWaitLimit);
        EXPECT_EQ(log.count(CCLogItem::USER_DEFAULTS_NOT_SAVED), 1u);

        // Let go before the last end: the store's going away writes it.
        letGo();
    }
    EXPECT_EQ(langOnDisk(), 2);
    EXPECT_EQ(log.count(CCLogItem::USER_DEFAULTS_NOT_SAVED), 1u);

    // A change made with no main loop at all still reaches the disk at the end.
    platform::RunLoop::setMainRunLoop(nullptr);
    holdLock();
    {
        UserDefaults store(file_);
        store.setInteger(1, "Lang");
        letGo();
    }
    EXPECT_EQ(langOnDisk(), 1);
}

TEST_F(PutOffSaveTest, TheEndWaitsForTheLockOnceForAllItsCalls) {
    constexpr double kLimit = platform::settings_file::StoreLock::kWaitLimit;
    CCLogCapture log;
    holdLock();
    UserDefaults store(file_);
    const double start = clock_.now();
    store.setInteger(2, "Lang");
    EXPECT_EQ(clock_.now(), start) << "a change waited for the lock";
    // The terminate event's end waits once, in vain.
    EXPECT_FALSE(store.synchronize());
    EXPECT_EQ(clock_.now(), start + kLimit);
    // The lock is let go and taken again between the end's calls: a change
    // made meanwhile is saved, the next is put off, and the later ends
    // (the application's, the store's going away) try without waiting.
    letGo();
    store.setInteger(3, "Lang");
    EXPECT_EQ(langOnDisk(), 3);
    holdLock();
    store.setInteger(4, "Lang");
    EXPECT_FALSE(store.synchronize());
    EXPECT_EQ(clock_.now(), start + kLimit) << "the end waited twice";
    EXPECT_EQ(langOnDisk(), 3);
    EXPECT_EQ(log.count(CCLogItem::USER_DEFAULTS_NOT_SAVED), 2u) << "each loss is said once";
}

// The lock's clock, whose first wait on another thread than the test's
// stops until the test lets it go on (or a generous bound runs out). The
// bound only ends a test whose main thread is stuck on the ending store: a
// loaded machine may hold the main thread back for seconds, so it is far
// beyond any such delay.
class StoppingClock final : public platform::Clock {
public:
    double now() const override { return inner_.now(); }
    void waitUntil(double deadline) override {
        if (std::this_thread::get_id() != main_) {
            std::unique_lock lock(mutex_);
            if (!stopped_) {
                stopped_ = true;
                changed_.notify_all();
                goOnInTime_ = changed_.wait_for(lock, std::chrono::seconds(120), [this] { return goOn_; });
            }
        }
        inner_.waitUntil(deadline);
    }
    void wake() override {}
    bool waitForStop() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return stopped_; });
    }
    void letGoOn() {
        std::lock_guard lock(mutex_);
        goOn_ = true;
        changed_.notify_all();
    }
    bool wentOnInTime() {
        std::lock_guard lock(mutex_);
        return goOnInTime_;
    }

private:
    platform::VirtualClock inner_;
    const std::thread::id main_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopped_ = false, goOn_ = false, goOnInTime_ = false;
};

TEST_F(PutOffSaveTest, AStoreEndingOnAnotherThreadIsNotUsedByATryDueMeanwhile) {
    StoppingClock lockClock;
    platform::settings_file::StoreLock::setClock(&lockClock);
    CCLogCapture quiet;
    holdLock();
    auto* store = new UserDefaults(file_);
    store->setInteger(2, "Lang");
    loop_.runFor(0.5 * UserDefaults::kRetryInterval); // the try is due in half a second
    // The store ends on another thread, and stops in its end's wait for the
    // lock while the main loop's try comes due: the try must not reach it.
    std::thread ending([store] { delete store; });
    const bool stopped = lockClock.waitForStop();
    if (stopped) loop_.runFor(UserDefaults::kRetryInterval);
    lockClock.letGoOn();
    ending.join();
    ASSERT_TRUE(stopped) << "the end did not wait for the lock";
    EXPECT_TRUE(lockClock.wentOnInTime()) << "the try waited for a store that was ending";
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(PutOffSaveTest, TheSharedStoreWritesWhatIsLeftAsTheProgramExits) {
    UserDefaults::setStandardUserDefaultsPath(file_);
    platform::RunLoop::setMainRunLoop(nullptr);
    // A copy whose change was put off ends through exit(), its last save
    // not yet tried again.
    EXPECT_TRUE(inChildProcess([this] {
        CCLogCapture quiet;
        holdLock();
        UserDefaults::standardUserDefaults().setInteger(2, "Lang");
        if (fs::exists(file_)) ::_exit(1);
        letGo();
        std::exit(0);
    }));
    EXPECT_EQ(langOnDisk(), 2);
}

TEST_F(UserDefaultsTest, SharedStoreFollowsXdgConfigHomeAndCanBeMovedAndReset) {
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    EXPECT_EQ(UserDefaults::standardUserDefaultsPath(), dir_ / "star-capture" / "user-defaults");
    ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    ::setenv("HOME", dir_.c_str(), 1);
    EXPECT_EQ(UserDefaults::standardUserDefaultsPath(), dir_ / ".config" / "star-capture" / "user-defaults");

    UserDefaults::setStandardUserDefaultsPath(file_);
    UserDefaults::standardUserDefaults().setInteger(2, "CurrentBoard");
    UserDefaults::resetStandardUserDefaults();
    writeFile("StarUserDefaults 1\ni\tCurrentBoard\t1\n"); // changed while the program was away
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey("CurrentBoard"), 1);
    EXPECT_EQ(&UserDefaults::standardUserDefaults(), &UserDefaults::standardUserDefaults());
}

} // namespace
