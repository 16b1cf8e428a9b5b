// Root with another user's folders becomes that user, for good, and says so
// once; root in folders of its own, and any other user, stay who they are;
// where it cannot become one user, it says why and must not go on.
//
// Each case runs in a child process of its own (a switch cannot be undone),
// which writes who it is afterwards to a file the parent reads.

#include "platform/privileged/HomeOwner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/RunningCopies.h"

namespace {

namespace fs = std::filesystem;

// A user the system knows (nobody), and ids it does not.
constexpr uid_t kKnownUser = 65534;
constexpr uid_t kUnknownUser = 12345;
constexpr gid_t kUnknownGroup = 12346;

std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct After {
    bool skipped = false; // the child could not set up what the case needs
    bool goesOn = false;
    std::string ids; // "uid gid groups..." afterwards
    bool rootCameBack = false;
    std::string said;        // stderr
    std::string environment; // afterwards, one variable a line
    std::string workingFolder;
    bool opensFileThere = false; // "file-there", by that relative name
};

// Runs runAsOwnerOfHome in a child with the environment `setUp` leaves (and
// nothing of the test's own).
After runSwitch(const fs::path& dir, const std::function<void()>& setUp,
                const platform::ProgramStart& start = {}) {
    const fs::path report = dir / "report", said = dir / "said", environment = dir / "environment",
                   where = dir / "where";
    // An earlier child's, which this one may not write over.
    for (const fs::path& file : {report, environment, where})
        fs::remove(file);
    const int status = startest::exitStatusOf([&] {
        const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (err < 0 || ::dup2(err, 2) < 0) ::_exit(10);
        ::clearenv();
        setUp();
        const uid_t before = ::geteuid();
        const bool goesOn = platform::runAsOwnerOfHome("prog", {}, start);
        std::string variables;
        for (char** at = environ; at && *at; ++at)
            variables += std::string(*at) + "\n";
        std::string line = std::string(goesOn ? "on" : "off");
        uid_t ru = 0, eu = 0, su = 0;
        gid_t rg = 0, eg = 0, sg = 0;
        ::getresuid(&ru, &eu, &su);
        ::getresgid(&rg, &eg, &sg);
        if (ru != eu || eu != su || rg != eg || eg != sg) line += " mixed";
        line += " " + std::to_string(eu) + " " + std::to_string(eg);
        gid_t groups[64];
        const int n = ::getgroups(64, groups);
        for (int i = 0; i < n; ++i)
            line += " " + std::to_string(groups[i]);
        // The report goes where anyone may write: the child may be anyone now.
        const bool back = eu != 0 && (::setresuid(0, 0, 0) == 0 || ::setresgid(0, 0, 0) == 0);
        // A switched process leaves no core and takes no debugger of the user's.
        if (before == 0 && eu != 0 && ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) line += " dumpable";
        line += back ? " back" : "";
        std::ofstream(report) << line;
        std::ofstream(environment) << variables;
        // What the user's code loaded into the run would find by relative names.
        std::error_code ec;
        const fs::path workingFolder = fs::current_path(ec);
        const int there = ::open("file-there", O_RDONLY | O_CLOEXEC);
        std::ofstream(where) << workingFolder.string() << "\n" << (there >= 0 ? "opens file-there" : "");
        ::_exit(0);
    });
    After out;
    if (status == 77) {
        out.skipped = true;
        return out;
    }
    EXPECT_EQ(status, 0);
    const std::string line = readAll(report);
    out.goesOn = line.starts_with("on");
    out.ids = line.substr(std::min(line.size(), line.find(' ') + 1));
    out.rootCameBack = line.ends_with(" back");
    if (out.rootCameBack) out.ids.resize(out.ids.size() - 5);
    out.said = readAll(said);
    out.environment = readAll(environment);
    const std::string seen = readAll(where);
    out.workingFolder = seen.substr(0, seen.find('\n'));
    out.opensFileThere = seen.ends_with("\nopens file-there");
    return out;
}

// The ids and groups the system gives `uid`.
std::string knownIds(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    if (!pw) return "";
    gid_t groups[64];
    int n = 64;
    if (::getgrouplist(pw->pw_name, pw->pw_gid, groups, &n) < 0) return "";
    std::string out = std::to_string(uid) + " " + std::to_string(pw->pw_gid);
    for (int i = 0; i < n; ++i)
        out += " " + std::to_string(groups[i]);
    return out;
}

class HomeOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "becoming another user needs root";
        std::string name = (fs::temp_directory_path() / "home-owner-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir_ = name;
        // Whoever the child becomes writes its report here (sticky, as /tmp:
        // a folder anyone may write without it is refused as a root run's).
        fs::permissions(dir_, fs::perms::all | fs::perms::sticky_bit);
        folder("root-home", 0, 0);
        folder("known", kKnownUser, kKnownUser);
        folder("unknown", kUnknownUser, kUnknownGroup);
        folder("unknown-roots-group", kUnknownUser, 0);
        fs::create_directory_symlink(dir_ / "root-home", dir_ / "known" / "link-to-roots");
        ASSERT_EQ(::lchown((dir_ / "known" / "link-to-roots").c_str(), kKnownUser, kKnownUser), 0);
        std::ofstream(dir_ / "known" / "file").flush();
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    void folder(const char* name, uid_t uid, gid_t gid) {
        fs::create_directories(dir_ / name);
        ASSERT_EQ(::chown((dir_ / name).c_str(), uid, gid), 0);
    }

    fs::path dir_;
};

TEST_F(HomeOwnerTest, RootWithAnotherUsersFoldersBecomesThatUser) {
    const std::string known = knownIds(kKnownUser);
    if (known.empty()) GTEST_SKIP() << "the system knows no user " << kKnownUser;
    const std::string unknown = std::to_string(kUnknownUser) + " " + std::to_string(kUnknownGroup) + " " +
                                std::to_string(kUnknownGroup);
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> environment;
        std::string ids;                // afterwards; "" for root as it was
        const char* takenOut = nullptr; // the variables said to be taken out
    };
    const std::string d = dir_.string();
    const Case cases[] = {
        {"a home of a user the system knows", {{"HOME", d + "/known"}}, known},
        {"a home of a uid it does not know: the folder's group alone", {{"HOME", d + "/unknown"}}, unknown},
        {"a home not made yet, in a user's folder", {{"HOME", d + "/known/not-yet/deeper"}}, known},
        {"a home that is a user's link to root's folder", {{"HOME", d + "/known/link-to-roots"}}, known},
        {"a home that is a file in a user's folder", {{"HOME", d + "/known/file"}}, known},
        {"root's home, the config folder a user's",
         {{"HOME", d + "/root-home"}, {"XDG_CONFIG_HOME", d + "/known/.config"}},
         known},
        {"root's home, the data folder a user's",
         {{"HOME", d + "/root-home"}, {"XDG_DATA_HOME", d + "/unknown/data"}},
         unknown},
        {"root's own home", {{"HOME", d + "/root-home"}}, ""},
        {"root's home not made yet", {{"HOME", d + "/root-home/missing"}}, ""},
        {"no home", {}, ""},
        {"a home that is no absolute path", {{"HOME", "known"}, {"XDG_CONFIG_HOME", "unknown"}}, "", "HOME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const After after = runSwitch(dir_, [&] {
            ::chdir(dir_.c_str());
            for (const auto& [name, value] : c.environment)
                ::setenv(name, value.c_str(), 1);
        });
        EXPECT_TRUE(after.goesOn);
        EXPECT_FALSE(after.rootCameBack);
        if (c.ids.empty()) {
            EXPECT_TRUE(after.ids.starts_with("0 0")) << after.ids;
            EXPECT_EQ(after.said,
                      c.takenOut
                          ? std::string("prog: run as root, it took out the variables (or values) it does "
                                        "not keep: ") +
                                c.takenOut + "\n"
                          : "");
        } else {
            EXPECT_EQ(after.ids, c.ids);
            // Said once, on one line, short: the first place and how many
            // more.
            EXPECT_TRUE(after.said.starts_with("prog: ")) << after.said;
            EXPECT_EQ(std::count(after.said.begin(), after.said.end(), '\n'), 1) << after.said;
            EXPECT_NE(after.said.find("running as that user"), std::string::npos) << after.said;
            EXPECT_LT(after.said.size(), 300u) << after.said;
        }
    }
}

TEST_F(HomeOwnerTest, WhereNoOneUserCanBeBecomeTheProgramEnds) {
    const std::string d = dir_.string();
    // Folders of two users: becoming either leaves the other's in reach.
    const After two = runSwitch(dir_, [&] {
        ::setenv("HOME", (d + "/known").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (d + "/unknown/data").c_str(), 1);
    });
    EXPECT_FALSE(two.goesOn);
    EXPECT_TRUE(two.ids.starts_with("0 0")) << two.ids;
    EXPECT_NE(two.said.find("several other users"), std::string::npos) << two.said;
    EXPECT_EQ(std::count(two.said.begin(), two.said.end(), '\n'), 1) << two.said;
    // Whose each place is.
    EXPECT_NE(two.said.find("user nobody, uid 65534: settings " + d + "/known/"), std::string::npos)
        << two.said;
    EXPECT_NE(two.said.find("uid 12345: data " + d + "/unknown/data/"), std::string::npos) << two.said;

    // Root's home that a group may write: open to others, and said once.
    folder("group-home", 0, 0);
    fs::permissions(dir_ / "group-home", fs::perms::owner_all | fs::perms::group_all);
    const After open = runSwitch(dir_, [&] { ::setenv("HOME", (d + "/group-home").c_str(), 1); });
    EXPECT_FALSE(open.goesOn);
    const std::string once = d + "/group-home (a folder that others may write, from $HOME)";
    EXPECT_NE(open.said.find(once), std::string::npos) << open.said;
    EXPECT_EQ(open.said.find(d + "/group-home (", open.said.find(once) + 1), std::string::npos) << open.said;

    // A user the system does not know, whose folder's group is root's: the
    // process would keep root's group.
    const After rootsGroup =
        runSwitch(dir_, [&] { ::setenv("HOME", (d + "/unknown-roots-group").c_str(), 1); });
    EXPECT_FALSE(rootsGroup.goesOn);
    EXPECT_TRUE(rootsGroup.ids.starts_with("0 0")) << rootsGroup.ids;
    EXPECT_NE(rootsGroup.said.find("the folder's group is root's"), std::string::npos) << rootsGroup.said;

    // Root that may not change its ids (a container's, a confined service's).
    const After confined = runSwitch(dir_, [&] {
        ::setenv("HOME", (d + "/known").c_str(), 1);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct caps[_LINUX_CAPABILITY_U32S_3] = {};
        if (::syscall(SYS_capget, &header, caps) != 0) ::_exit(12);
        for (const int cap : {CAP_SETUID, CAP_SETGID}) {
            caps[0].effective &= ~(1u << cap);
            caps[0].permitted &= ~(1u << cap);
        }
        if (::syscall(SYS_capset, &header, caps) != 0) ::_exit(13);
    });
    EXPECT_FALSE(confined.goesOn);
    EXPECT_TRUE(confined.ids.starts_with("0 0")) << confined.ids;
    EXPECT_NE(confined.said.find("cannot become that user"), std::string::npos) << confined.said;
    EXPECT_EQ(std::count(confined.said.begin(), confined.said.end(), '\n'), 1) << confined.said;
}

TEST_F(HomeOwnerTest, AnotherUsersRunIsLeftAsItIs) {
    const After after = runSwitch(dir_, [&] {
        ::setenv("HOME", (dir_ / "unknown").c_str(), 1);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kKnownUser, kKnownUser, kKnownUser) != 0 ||
            ::setresuid(kKnownUser, kKnownUser, kKnownUser) != 0)
            ::_exit(11);
    });
    EXPECT_TRUE(after.goesOn);
    EXPECT_EQ(after.ids, std::to_string(kKnownUser) + " " + std::to_string(kKnownUser));
    EXPECT_EQ(after.said, "");
}

// A run that became the user goes on where the user may be: the home judged,
// or "/" where the user may not enter it (the kernel decides, as the user),
// never in root's working folder, whose files the user's code could open
// there by relative names though their path is closed to the user. A run
// that stays root, and a user's own run, stay where they were started.
TEST_F(HomeOwnerTest, ASwitchedRunLeavesRootsWorkingFolder) {
    const std::string d = dir_.string();
    // Open to all, inside a folder of root's alone.
    folder("roots", 0, 0);
    fs::permissions(dir_ / "roots", fs::perms::owner_all);
    folder("roots/work", 0, 0);
    std::ofstream(dir_ / "roots/work/file-there") << "root's\n";
    fs::permissions(dir_ / "roots/work/file-there",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    folder("known/closed", kKnownUser, kKnownUser);
    fs::permissions(dir_ / "known/closed", fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        const char* what;
        std::string startedIn;
        std::string home;
        std::string workingFolder; // afterwards
        bool usersOwnRun = false;
    };
    const std::string roots = d + "/roots/work";
    const Case cases[] = {
        {"root, a user's home", roots, d + "/known", d + "/known"},
        {"root, a user's home the user may not enter", roots, d + "/known/closed", "/"},
        {"root, a user's home not made yet", roots, d + "/known/not-yet", "/"},
        {"root in its own home", roots, d + "/root-home", roots},
        {"the user's own run, its home elsewhere", d + "/known", d + "/root-home", d + "/known", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const After after = runSwitch(dir_, [&] {
            if (::chdir(c.startedIn.c_str()) != 0) ::_exit(12);
            ::setenv("HOME", c.home.c_str(), 1);
            if (c.usersOwnRun &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(kKnownUser, kKnownUser, kKnownUser) != 0 ||
                 ::setresuid(kKnownUser, kKnownUser, kKnownUser) != 0))
                ::_exit(11);
        });
        EXPECT_TRUE(after.goesOn) << after.said;
        EXPECT_EQ(after.workingFolder, c.workingFolder);
        EXPECT_EQ(after.opensFileThere, c.workingFolder == roots);
    }
}

// The switch names the first place and what led there, and how many more,
// as the refusal for several users does for each; each refusal names the
// variable that led to the place refused.
TEST_F(HomeOwnerTest, MessagesNameWhatLedToThePlace) {
    const std::string d = dir_.string();
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> environment;
        std::string said;
    };
    folder("group-home", 0, 0);
    fs::permissions(dir_ / "group-home", fs::perms::owner_all | fs::perms::group_all);
    const std::string tooLong(300, 'a');
    const Case cases[] = {
        {"a user's home",
         {{"HOME", d + "/known"}},
         "prog: run as root with the folders of user nobody, uid 65534 (settings " + d +
             "/known/.config/star-capture from $HOME, and 11 more): running as that user\n"},
        {"root's home, a user's config folder",
         {{"HOME", d + "/root-home"}, {"XDG_CONFIG_HOME", d + "/known/.config"}},
         "prog: run as root with the folders of user nobody, uid 65534 (settings " + d +
             "/known/.config/star-capture from $XDG_CONFIG_HOME, and 2 more): running as that user\n"},
        {"root's home, a data folder in a folder a group may write",
         {{"HOME", d + "/root-home"}, {"XDG_DATA_HOME", d + "/group-home/data"}},
         "prog: run as root where others may write (" + d +
             "/group-home (a folder that others may write, from $XDG_DATA_HOME), " + d +
             "/group-home/data (not made yet, in a folder where others may make names, from $XDG_DATA_HOME)) "
             "and "
             "no one user whose it is: not starting as root there\n"},
        {"a user's home, another user's data folder: each user's first place, and how many more",
         {{"HOME", d + "/known"}, {"XDG_DATA_HOME", d + "/unknown/data"}},
         "prog: run as root with folders of several other users (uid 12345: data " + d +
             "/unknown/data/star-capture from $XDG_DATA_HOME, and 4 more; user nobody, uid 65534: settings " +
             d +
             "/known/.config/star-capture from $HOME, and 6 more): not starting as root, nor as any one of "
             "them\n"},
        {"root's home, a search list entry root cannot look at",
         {{"HOME", d + "/root-home"}, {"XDG_DATA_DIRS", "/usr/share:" + d + "/root-home/" + tooLong}},
         "prog: run as root where " + d + "/root-home/" + tooLong +
             " cannot be looked at (File name too long), from $XDG_DATA_DIRS: not starting as root there\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const After after = runSwitch(dir_, [&] {
            for (const auto& [name, value] : c.environment)
                ::setenv(name, value.c_str(), 1);
        });
        EXPECT_EQ(after.said, c.said);
    }
}

// A root run says once which variables it took out: the first few and how
// many more; the run goes on without them.
TEST_F(HomeOwnerTest, ARootRunNamesWhatItTookOut) {
    const After after = runSwitch(dir_, [&] {
        ::setenv("HOME", (dir_ / "root-home").c_str(), 1);
        for (const char* name : {"TERM", "SHELL", "V1", "V2", "V3", "V4", "V5", "V6"})
            ::setenv(name, "x", 1);
        ::setenv("PATH", "/usr/bin:bin", 1);
    });
    EXPECT_TRUE(after.goesOn);
    EXPECT_TRUE(after.ids.starts_with("0 0")) << after.ids;
    EXPECT_EQ(after.said,
              "prog: run as root, it took out the variables (or values) it does not keep: TERM, SHELL, "
              "V1, V2, V3, V4 and 3 more\n");
    EXPECT_EQ(after.environment.find("TERM="), std::string::npos) << after.environment;
    // Staying root, it finds programs in the system's folders alone.
    EXPECT_NE(after.environment.find("PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\n"),
              std::string::npos)
        << after.environment;
}

// Where the program cannot start itself again (no /proc, as in a chroot), a
// root run whose variables taken out include none the loader may have read
// before main takes them out in place and goes on; else it does not go on,
// and says only that, on one line naming those to take out.
TEST_F(HomeOwnerTest, WithoutProcItStartsAgainOnlyWhenItMust) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> environment;
        const char* refusedFor; // the variables named; null: it goes on
    };
    const Case cases[] = {
        {"a terminal's and a shell's", {{"TERM", "xterm"}, {"SHELL", "/bin/sh"}}, nullptr},
        {"the loader's path",
         {{"TERM", "xterm"}, {"LD_LIBRARY_PATH", "/home/user/lib"}},
         "(LD_LIBRARY_PATH)"},
        {"the C library's",
         {{"GCONV_PATH", "/home/user/gconv"},
          {"TERM", "xterm"},
          {"MALLOC_ARENA_MAX", "1"},
          {"GLIBC_TUNABLES", "x"}},
         "(GCONV_PATH, MALLOC_ARENA_MAX, GLIBC_TUNABLES)"},
    };
    char name[] = "prog";
    char* const argv[] = {name, nullptr};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const After after =
            runSwitch(dir_,
                      [&] {
                          // /proc hidden in a mount namespace of the child's own.
                          if (::unshare(CLONE_NEWNS) != 0 ||
                              ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                              ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0 ||
                              ::access("/proc/self/exe", F_OK) == 0)
                              ::_exit(77);
                          ::setenv("HOME", (dir_ / "root-home").c_str(), 1);
                          for (const auto& [variable, value] : c.environment)
                              ::setenv(variable, value, 1);
                      },
                      {.argv = argv});
        if (after.skipped) GTEST_SKIP() << "no mount namespace of its own for the child";
        EXPECT_TRUE(after.ids.starts_with("0 0")) << after.ids;
        if (c.refusedFor) {
            // The refusal alone, naming those once.
            EXPECT_FALSE(after.goesOn);
            EXPECT_EQ(after.said,
                      std::string("prog: run as root with variables the loader may have read before "
                                  "the start ") +
                          c.refusedFor +
                          ", and cannot start itself again without them (/proc/self/exe: No such "
                          "file or directory): take them out; not starting as root\n");
        } else {
            EXPECT_TRUE(after.goesOn);
            EXPECT_TRUE(after.said.starts_with(
                "prog: run as root, it took out the variables (or values) it does not keep: "))
                << after.said;
            EXPECT_EQ(std::count(after.said.begin(), after.said.end(), '\n'), 1) << after.said;
            EXPECT_EQ(after.environment.find("TERM="), std::string::npos) << after.environment;
            EXPECT_NE(after.environment.find("HOME="), std::string::npos) << after.environment;
        }
    }
}

// What a root run took out where it cannot start itself again stays in the
// strings the kernel gave it at its start, on its stack, unless wiped: the
// user's code in the run that became theirs finds none of it there, however
// it was taken out (its kept home, there too, is found).
TEST_F(HomeOwnerTest, WithoutProcNothingTakenOutIsLeftOnTheStack) {
    const std::string d = dir_.string();
    const std::string mark = "-" + std::to_string(::getpid()) + "-root's-own-secret";
    struct Case {
        const char* how;
        std::string name;
        std::string value;
        std::string secret; // in the value, found nowhere afterwards
    };
    const Case cases[] = {
        {"a variable not kept", "STAR_TEST_SECRET", "plain" + mark, "plain" + mark},
        {"a kept name with a value not of its form", "TZ", "/zone" + mark, "zone" + mark},
        {"a second of a name", "HOME", "/second" + mark, "second" + mark},
        {"an XDG value that is no folder, dropped first", "XDG_CONFIG_HOME", "relative" + mark,
         "relative" + mark},
        {"a list's entry that is no folder, rewritten first", "XDG_DATA_DIRS", "/usr/share:entry" + mark,
         "entry" + mark},
        {"a list's entry the run does not keep", "PATH", "/usr/bin:bin" + mark, "bin" + mark},
    };
    const std::string home = "HOME=" + d + "/known";
    std::vector<std::string> environment{home};
    std::ofstream lookFor(dir_ / "look-for");
    lookFor << home << "\n";
    for (const Case& c : cases) {
        environment.push_back(c.name + "=" + c.value);
        lookFor << c.secret << "\n";
    }
    lookFor.close();
    // A sanitizer build's runtime keeps its settings.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    const fs::path out = dir_ / "probe-out", said = dir_ / "said";
    const int status = startest::exitStatusOf([&] {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || err < 0 || ::dup2(fd, 1) != 1 || ::dup2(err, 2) != 2) ::_exit(10);
        std::vector<char*> env;
        for (std::string& entry : environment)
            env.push_back(entry.data());
        env.push_back(nullptr);
        std::string probe = STAR_START_ENVIRONMENT_PROBE, file = (dir_ / "look-for").string();
        char* const argv[] = {probe.data(), file.data(), nullptr};
        ::execve(probe.c_str(), argv, env.data());
        ::_exit(11);
    });
    if (status == 77) GTEST_SKIP() << "no mount namespace of its own for the probe";
    const std::string found = readAll(out);
    ASSERT_EQ(status, 0) << readAll(said);
    EXPECT_TRUE(found.starts_with("uid " + std::to_string(kKnownUser) + "\n")) << found;
    EXPECT_NE(found.find("found " + home + "\n"), std::string::npos) << found;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        EXPECT_EQ(found.find(c.secret), std::string::npos) << found;
    }
}

} // namespace
