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
};

// Runs runAsOwnerOfHome in a child with the environment `setUp` leaves (and
// nothing of the test's own).
After runSwitch(const fs::path& dir, const std::function<void()>& setUp,
                const platform::ProgramStart& start = {}) {
    const fs::path report = dir / "report", said = dir / "said", environment = dir / "environment";
    fs::remove(report); // an earlier child's, which this one may not write over
    fs::remove(environment);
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

// The switch names the first place and what led there, and how many more;
// each refusal names the variable that led to the place refused.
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
// before main takes them out in place and goes on; else it names those to
// take out and does not go on.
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
        EXPECT_TRUE(
            after.said.starts_with("prog: run as root, it took out the variables (or values) it does not "
                                   "keep: "))
            << after.said;
        if (c.refusedFor) {
            EXPECT_FALSE(after.goesOn);
            EXPECT_NE(after.said.find(std::string("the loader may have read before the start ") +
                                      c.refusedFor +
                                      ", and cannot start itself again without them (/proc/self/exe: No such "
                                      "file or directory): take them out; not starting as root\n"),
                      std::string::npos)
                << after.said;
        } else {
            EXPECT_TRUE(after.goesOn);
            EXPECT_EQ(std::count(after.said.begin(), after.said.end(), '\n'), 1) << after.said;
            EXPECT_EQ(after.environment.find("TERM="), std::string::npos) << after.environment;
            EXPECT_NE(after.environment.find("HOME="), std::string::npos) << after.environment;
        }
    }
}

} // namespace
