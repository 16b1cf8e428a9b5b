// Root running the game with a user's home, as sudo keeping $HOME does, does
// only what that user could do. Whatever the user planted in their home (a
// link at a store, its lock, its damaged copy, its folders, or one of root's
// own files or folders moved in under a store's name), a start, a settings
// change, a score report and a share leave every file and folder of root's as
// it was (content, owner, mode), put nothing of root's in the home, and the
// game says once what it could not save and goes on. A root run killed in
// the middle of its saves leaves nothing the user cannot remove.
//
// Each run is a child process that starts as the game's main does (the
// switch to the home's owner, then the mixer's quiet log level) and then
// drives the real stores. Root's files live in a folder of root's alone
// beside the home; the home is the user's (nobody), in a folder the user can
// reach. Run as root (CI does); skipped otherwise.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/StateFile.h"
#include "platform/audio/QuietDeviceOpen.h"
#include "platform/core/Resources.h"
#include "platform/core/UserDefaults.h"
#include "platform/privileged/HomeOwner.h"
#include "platform/services/Leaderboards.h"
#include "platform/services/Sharing.h"
#include "sound/CDSoundEngine.h"
#include "tests/app/ReapWatch.h"
#include "tests/support/RunningCopies.h"

namespace {

namespace fs = std::filesystem;

// nobody and nogroup: a user the system knows, as a real one is.
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;
// A second user, one the system does not know.
constexpr uid_t kOther = 12345;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::string& text, uid_t uid, gid_t gid, mode_t mode) {
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_EQ(::chown(file.c_str(), uid, gid), 0) << file;
    ASSERT_EQ(::chmod(file.c_str(), mode), 0) << file;
}

void makeFolder(const fs::path& folder, uid_t uid, gid_t gid, mode_t mode) {
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0) << folder;
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0) << folder;
}

void linkAs(const fs::path& target, const fs::path& link) {
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), kUser, kGroup), 0) << link;
}

// One line per name: its kind, owner, group, mode and content (a link's
// target), for every name below `folder` that `keep` takes.
std::map<fs::path, std::string> describe(const fs::path& folder, const std::function<bool(uid_t)>& keep) {
    std::map<fs::path, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // The long-path trial's chain: below it no path fits the kernel's
        // text limit.
        if (it->path().filename().string().size() > 100) it.disable_recursion_pending();
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !keep(st.st_uid)) continue;
        std::ostringstream line;
        line << (S_ISDIR(st.st_mode)   ? "folder"
                 : S_ISLNK(st.st_mode) ? "link"
                                       : "file")
             << " " << st.st_uid << ":" << st.st_gid << " " << std::oct << (st.st_mode & 07777);
        if (S_ISREG(st.st_mode)) {
            const std::string content = readAll(it->path());
            if (content.size() <= 64)
                line << " \"" << content << "\"";
            else
                line << " " << content.size() << " bytes, hash " << std::hash<std::string>{}(content);
        }
        if (S_ISLNK(st.st_mode)) line << " -> " << fs::read_symlink(it->path()).string();
        out[it->path().lexically_relative(folder)] = line.str();
    }
    return out;
}

std::string lines(const std::map<fs::path, std::string>& described) {
    std::string out;
    for (const auto& [path, what] : described)
        out += path.string() + ": " + what + "\n";
    return out;
}

// What the start said after the line naming the variables a root run took
// out (the test's own environment holds many).
std::string afterTakenOut(const std::string& said) {
    if (!said.starts_with("star_capture: run as root, it took out ")) return said;
    const std::size_t end = said.find('\n');
    return end == std::string::npos ? std::string() : said.substr(end + 1);
}

bool hasPulse() {
    return ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD) ||
           ::dlopen("libpulse.so.0", RTLD_LAZY | RTLD_LOCAL);
}

class RootRunTest : public ::testing::Test {
public:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "a root run needs root";
        std::string name = (fs::temp_directory_path() / "root-run-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        base_ = name;
        // The user reaches the home through it, and reads the audio
        // client's configuration there.
        ASSERT_EQ(::chmod(base_.c_str(), 0755), 0);
        writeFile(base_ / "client.conf", "autospawn = no\n", 0, 0, 0644);
    }
    void TearDown() override {
        if (!base_.empty()) fs::remove_all(base_);
    }

    // A fresh home (the user's, with the game's folders made by an earlier
    // run of theirs) and root's folder beside it.
    void freshTrial() {
        fs::remove_all(home());
        fs::remove_all(roots());
        fs::remove_all(other());
        makeFolder(other(), 0, 0, 0755);
        for (const fs::path& folder :
             {home(), home() / ".config", config(), home() / ".local", home() / ".local/share", data(),
              data() / "documents", data() / "shares"})
            makeFolder(folder, kUser, kGroup, 0755);
        makeFolder(roots(), 0, 0, 0700);
        writeFile(roots() / "file", "root's secret\n", 0, 0, 0600);
        writeFile(roots() / "lock", "", 0, 0, 0600);
        makeFolder(roots() / "folder", 0, 0, 0700);
        writeFile(roots() / "folder" / "inside", "root's inside\n", 0, 0, 0644);
        // Named as a save's temporary of "file" is named: never the user's
        // to have removed.
        writeFile(roots() / ".file.star-capture-save-abcDEF", "root's own\n", 0, 0, 0600);
    }

    // A trial's start: a fresh home, what the case plants, and root's things
    // as they then are.
    std::map<fs::path, std::string> startTrial(const std::function<void(RootRunTest&)>& plant) {
        freshTrial();
        plant(*this);
        return describe(base_, isRoots);
    }
    // Root's things as they were, but for the child's stderr ("said": root's,
    // made before the switch).
    void expectRootsUnchanged(std::map<fs::path, std::string> before) const {
        auto after = describe(base_, isRoots);
        after.erase("said");
        before.erase("said");
        EXPECT_EQ(lines(after), lines(before));
    }
    static bool isRoots(uid_t uid) { return uid == 0; }
    // A run that stayed root holds root's own files in root's own home now;
    // the rest of root's is as it was.
    void expectRootsUnchangedBut(bool stayedRoot, std::map<fs::path, std::string> before) const {
        if (!stayedRoot) return expectRootsUnchanged(std::move(before));
        const auto onlyRoots = [](std::map<fs::path, std::string> all) {
            std::erase_if(all, [](const auto& entry) { return !entry.first.string().starts_with("roots"); });
            return lines(all);
        };
        EXPECT_EQ(onlyRoots(describe(base_, isRoots)), onlyRoots(before));
    }

    fs::path home() const { return base_ / "home"; }
    // Root's and other users' folders of a trial, beside the home.
    fs::path other() const { return base_ / "other"; }
    fs::path rootsHome() const { return other() / "roots-home"; }
    fs::path roots() const { return base_ / "roots"; }
    fs::path config() const { return home() / ".config/star-capture"; }
    fs::path data() const { return home() / ".local/share/star-capture"; }
    fs::path settings() const { return config() / "user-defaults"; }
    fs::path scores() const { return data() / "leaderboards"; }

    // The game's environment for the child: the user's home, nothing else
    // of the desktop's.
    void gameEnvironment() const {
        ::setenv("HOME", home().c_str(), 1);
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR",
              "XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "PULSE_SERVER", "DISPLAY", "ALSOFT_LOGLEVEL", "ALSOFT_CONF",
              "PULSE_LOG", "XAUTHORITY", "MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DIR"})
            ::unsetenv(name);
        ::setenv("ALSOFT_DRIVERS", hasPulse() ? "pulse" : "null", 1);
        ::setenv("PULSE_CLIENTCONFIG", (base_ / "client.conf").c_str(), 1);
        // Root's: the sound server's client makes its runtime folder there
        // when there is no runtime folder.
        ::setenv("TMPDIR", other().c_str(), 1);
    }

    // The start's steps of the game's main, in a child whose stderr is
    // `said`; false when it must end.
    bool startAsMainDoes(const fs::path& said) const {
        const int fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(10);
        gameEnvironment();
        if (!platform::runAsOwnerOfHome("star_capture")) return false;
        platform::audio::QuietDeviceOpen::quietMixerLog();
        return true;
    }

    // In a child: root's run of the game as main starts it, behind the
    // monitor, with `output` (-1: as it is) as its standard output, the log
    // in root's folder as its errors and `signal` at its default action
    // (root's own, as it starts the game).
    void startMonitoredRun(int output, int signal) const {
        ::alarm(startest::kChildGivesUpAfter);
        const int log = ::open((roots() / "log").c_str(), O_WRONLY | O_APPEND);
        if (log < 0 || (output >= 0 && ::dup2(output, 1) != 1) || ::dup2(log, 2) != 2) ::_exit(10);
        ::signal(signal, SIG_DFL);
        gameEnvironment();
        if (!platform::runAsOwnerOfHome("star_capture", {}, {.closeInherited = true, .monitor = true}))
            ::_exit(5);
    }

    fs::path base_;
};

// A start, a settings change and a score report, each twice (a save that
// fails is said once, not at every try), a share, and the end's saves.
void playAsTheGame() {
    auto& settings = platform::UserDefaults::standardUserDefaults();
    (void)settings.integerForKey("Lang");
    platform::ScoreStore& scores = platform::LeaderboardService::shared().store();
    scores.removeAbandonedTemporaries();
    (void)platform::documentsDirectory();
    {
        auto engine = makeRef<CDSoundEngine>();
        engine->init();
    }
    for (int i = 1; i <= 2; ++i) {
        settings.setInteger(i, "Lang");
        (void)scores.load();
        (void)scores.setScore("total", "local", 10 * i);
    }
    // One share: each is the player's own request, answered each time.
    platform::Image image{4, 4, false, std::vector<std::uint8_t>(4 * 4 * 4, 200)};
    (void)platform::ShareServices::shared().record(
        {platform::ShareService::Twitter, "text", "https://a.example/x", image});
    (void)platform::UserDefaults::synchronizeStandardUserDefaults();
    (void)platform::LeaderboardService::flushShared();
}

TEST_F(RootRunTest, WhatTheUserPlantedLeadsNowhereOfRoots) {
    struct Case {
        const char* what;
        std::function<void(RootRunTest&)> plant;
        const char* says; // what the game could not do, said once; null: nothing to say
    };
    const Case cases[] = {
        {"a link at the settings file", [](RootRunTest& t) { linkAs(t.roots() / "file", t.settings()); },
         "cannot keep the settings in"},
        {"a link at the settings' lock",
         [](RootRunTest& t) { linkAs(t.roots() / "lock", t.settings().string() + ".lock"); },
         "is locked instead"},
        {"a link at the settings' damaged copy, the settings damaged",
         [](RootRunTest& t) {
             writeFile(t.settings(), "garbage\n", kUser, kGroup, 0644);
             linkAs(t.roots() / "file", t.settings().string() + ".damaged");
         },
         "an earlier backup is kept at"},
        {"a link at the leaderboards", [](RootRunTest& t) { linkAs(t.roots() / "file", t.scores()); },
         "leaderboard store unreadable"},
        {"a link at the leaderboards to a name root has not made",
         [](RootRunTest& t) { linkAs(t.roots() / "new", t.scores()); }, "leaderboard store unreadable"},
        {"a link at the leaderboards' lock",
         [](RootRunTest& t) { linkAs(t.roots() / "lock", t.scores().string() + ".lock"); },
         "is locked instead"},
        {"a link at shares/",
         [](RootRunTest& t) {
             fs::remove(t.data() / "shares");
             linkAs(t.roots() / "folder", t.data() / "shares");
         },
         "share record not saved"},
        {"a link at documents/",
         [](RootRunTest& t) {
             fs::remove(t.data() / "documents");
             linkAs(t.roots() / "folder", t.data() / "documents");
         },
         nullptr},
        {"a link at ~/.local",
         [](RootRunTest& t) {
             fs::remove_all(t.home() / ".local");
             linkAs(t.roots() / "folder", t.home() / ".local");
         },
         "share record not saved"},
        {"a link at ~/.config/star-capture",
         [](RootRunTest& t) {
             fs::remove_all(t.config());
             linkAs(t.roots() / "folder", t.config());
         },
         "cannot keep the settings in"},
        {"root's file moved in as the settings",
         [](RootRunTest& t) { writeFile(t.settings(), "root's moved-in secret\n", 0, 0, 0600); },
         "cannot keep the settings in"},
        {"root's file moved in as the settings' lock",
         [](RootRunTest& t) { writeFile(t.settings().string() + ".lock", "", 0, 0, 0600); },
         "is locked instead"},
        {"root's file moved in as the leaderboards",
         [](RootRunTest& t) { writeFile(t.scores(), "root's moved-in secret\n", 0, 0, 0600); },
         "leaderboard store unreadable"},
        {"root's file moved in as the leaderboards' lock",
         [](RootRunTest& t) { writeFile(t.scores().string() + ".lock", "", 0, 0, 0600); },
         "is locked instead"},
        {"root's folder renamed to ~/.config/pulse",
         [](RootRunTest& t) {
             makeFolder(t.home() / ".config/pulse", 0, 0, 0700);
             writeFile(t.home() / ".config/pulse/cookie", "root's cookie\n", 0, 0, 0600);
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rootsBefore = startTrial(c.plant);
        const fs::path said = base_ / "said";
        const int status = startest::exitStatusOf([&] {
            if (!startAsMainDoes(said)) ::_exit(5);
            playAsTheGame();
            ::_exit(0);
        });
        EXPECT_EQ(status, 0) << "the game did not go on";
        expectRootsUnchanged(rootsBefore);
        const auto others = describe(home(), [](uid_t uid) { return uid != 0 && uid != kUser; });
        EXPECT_EQ(lines(others), "");
        // Said once: no line twice, the switch first (after the variables
        // taken out).
        const std::string text = afterTakenOut(readAll(said));
        if (c.says) {
            const auto at = text.find(c.says);
            EXPECT_NE(at, std::string::npos) << text;
            EXPECT_EQ(text.find(c.says, at + 1), std::string::npos) << text;
        }
        EXPECT_TRUE(text.starts_with("star_capture: run as root with the folders of")) << text;
        std::set<std::string> seen;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            EXPECT_TRUE(seen.insert(line).second) << "said twice: " << line << "\nin:\n" << text;
    }
}

// The folders judged at the start are the folders written: every one the
// stores, the GL library and the state file write in, walked part by part
// with each link followed. One other user's part anywhere there: the game
// runs as them; parts of several users, root's parts others may write with
// no user to become, or a loop of links: it does not start. Either way
// nothing of root's changes.
TEST_F(RootRunTest, TheFoldersJudgedAreTheFoldersWritten) {
    enum class Outcome { Switched, Refused, StaysRoot };
    struct Case {
        const char* what;
        std::function<void(RootRunTest&)> plant;       // as root, before the run
        std::function<void(const RootRunTest&)> start; // in the child, after the game's environment
        Outcome outcome;
        const char* says; // the refusal's reason; for a switch, how it is said when not as a root run's
        std::function<fs::path(const RootRunTest&)> stateFile = nullptr;
        // The XDG variables left after the start, as the child says them.
        std::function<std::string(const RootRunTest&)> environment = nullptr;
    };
    const auto rootsHomeWith = [](mode_t mode) {
        return [mode](RootRunTest& t) { makeFolder(t.rootsHome(), 0, 0, mode); };
    };
    // ~/.config and the settings' folder the user's, the settings a link to
    // root's file.
    const auto usersConfigIn = [](const fs::path& home) {
        makeFolder(home / ".config", kUser, kGroup, 0755);
        makeFolder(home / ".config/star-capture", kUser, kGroup, 0755);
    };
    const auto usersSettingsLinkedInRootsHome = [&](mode_t mode) {
        return [&, mode](RootRunTest& t) {
            rootsHomeWith(mode)(t);
            usersConfigIn(t.rootsHome());
            linkAs(t.roots() / "file", t.rootsHome() / ".config/star-capture/user-defaults");
        };
    };
    constexpr const char* kSetUserIdStart = "star_capture: started with more rights than its user "
                                            "(set-user-id, set-group-id or file capabilities): "
                                            "running as user nobody, uid 65534, who started it";
    const auto homeIsRoots = [](const RootRunTest& t) { ::setenv("HOME", t.rootsHome().c_str(), 1); };
    // Root's home with root's own config, data and cache folders.
    const auto rootsOwnHome = [&](mode_t mode) {
        return [&, mode](RootRunTest& t) {
            rootsHomeWith(mode)(t);
            for (const char* folder : {".config", ".local/share", ".cache"})
                makeFolder(t.rootsHome() / folder, 0, 0, 0755);
        };
    };
    // The sound library's configuration that sends the mixed sound to a file
    // (root's, through a run that stays root), from the user's file at
    // `config`; the sound library is left to its configuration.
    const auto soundToRootsFile = [](const fs::path& config) {
        return [config](RootRunTest& t) {
            if (!fs::exists(config.parent_path())) makeFolder(config.parent_path(), kUser, kGroup, 0755);
            writeFile(config, "drivers = wave\n[wave]\nfile = " + (t.roots() / "file").string() + "\n", kUser,
                      kGroup, 0644);
        };
    };
    const auto then = [](auto first, auto second) {
        return [first, second](RootRunTest& t) {
            first(t);
            second(t);
        };
    };
    // The long-path trial: a state file whose path, as the kernel resolves
    // it through two root's links with relative targets, is longer than the
    // kernel takes in one piece; past that, the user's folder and the user's
    // link at the state file's name to root's file.
    const auto longChain = [](int fd, const std::string& name) {
        std::string chain;
        for (int i = 0; i < 11; ++i) {
            const std::string part = std::string(200, 'a' + static_cast<char>(i)) + name;
            if (::mkdirat(fd, part.c_str(), 0755) != 0) return std::string();
            const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (i > 0) ::close(fd);
            fd = next;
            chain += (chain.empty() ? "" : "/") + part;
        }
        ::close(fd);
        return chain;
    };
    const auto stateFileBeyondTheTextLimit = [&](RootRunTest& t) {
        const int base = ::open(t.other().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(base, 0);
        const std::string first = longChain(base, "1");
        ASSERT_FALSE(first.empty());
        ASSERT_EQ(::symlinkat(first.c_str(), base, "l1"), 0);
        const int deep = ::openat(base, first.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(deep, 0);
        const std::string second = longChain(deep, "2");
        ASSERT_FALSE(second.empty());
        ASSERT_EQ(::symlinkat(second.c_str(), deep, "l2"), 0);
        const int deeper = ::openat(deep, second.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(deeper, 0);
        ASSERT_EQ(::mkdirat(deeper, "users", 0755), 0);
        ASSERT_EQ(::fchownat(deeper, "users", kUser, kGroup, 0), 0);
        ASSERT_EQ(::symlinkat((t.roots() / "file").c_str(), deeper, "users/state"), 0);
        ASSERT_EQ(::fchownat(deeper, "users/state", kUser, kGroup, AT_SYMLINK_NOFOLLOW), 0);
        for (const int fd : {deeper, deep, base})
            ::close(fd);
        rootsHomeWith(0755)(t);
    };
    const Case cases[] = {
        {"root's home, ~/.config the user's with a link at the settings",
         usersSettingsLinkedInRootsHome(0755), homeIsRoots, Outcome::Switched, nullptr},
        {"root's home, ~/.local the user's, the data folder a link to root's folder",
         [&](RootRunTest& t) {
             rootsHomeWith(0755)(t);
             makeFolder(t.rootsHome() / ".local", kUser, kGroup, 0755);
             makeFolder(t.rootsHome() / ".local/share", kUser, kGroup, 0755);
             linkAs(t.roots() / "folder", t.rootsHome() / ".local/share/star-capture");
         },
         homeIsRoots, Outcome::Switched, nullptr},
        {"root's home that a group may write, ~/.config the user's", usersSettingsLinkedInRootsHome(0770),
         homeIsRoots, Outcome::Switched, nullptr},
        {"root's home open to all with the sticky bit, ~/.config the user's",
         usersSettingsLinkedInRootsHome(01777), homeIsRoots, Outcome::Switched, nullptr},
        {"root's home that a group may write, nothing of a user's", rootsHomeWith(0770), homeIsRoots,
         Outcome::Refused, "(a folder that others may write, from $HOME)"},
        {"the home a link of root's to a user's link to root's folder",
         [](RootRunTest& t) {
             linkAs(t.roots() / "folder", t.other() / "users-link");
             fs::create_symlink(t.other() / "users-link", t.other() / "roots-link");
         },
         [](const RootRunTest& t) { ::setenv("HOME", (t.other() / "roots-link").c_str(), 1); },
         Outcome::Switched, nullptr},
        {"the home a link of root's to a user's link that leads back",
         [](RootRunTest& t) {
             linkAs(t.other() / "roots-link", t.other() / "users-link");
             fs::create_symlink(t.other() / "users-link", t.other() / "roots-link");
         },
         [](const RootRunTest& t) { ::setenv("HOME", (t.other() / "roots-link").c_str(), 1); },
         Outcome::Refused, "leads through more than 40 links (a loop of links), from $HOME"},
        {"root's home, the cache folder the user's with a link at the shader cache",
         [&](RootRunTest& t) {
             rootsHomeWith(0755)(t);
             makeFolder(t.home() / ".cache", kUser, kGroup, 0755);
             linkAs(t.roots() / "folder", t.home() / ".cache/mesa_shader_cache");
         },
         [](const RootRunTest& t) {
             ::setenv("HOME", t.rootsHome().c_str(), 1);
             ::setenv("XDG_CACHE_HOME", (t.home() / ".cache").c_str(), 1);
         },
         Outcome::Switched, nullptr},
        {"no home, started set-user-id: the real user the user and the effective user root",
         [](RootRunTest& t) {
             // The user database the child reads (in a mount namespace of
             // its own) gives the user the trial's home.
             std::ifstream in("/etc/passwd");
             std::string out;
             for (std::string line; std::getline(in, line);) {
                 if (line.starts_with("nobody:")) {
                     std::vector<std::string> fields;
                     std::istringstream parts(line);
                     for (std::string field; std::getline(parts, field, ':');)
                         fields.push_back(field);
                     if (fields.size() == 7 && fields[2] == std::to_string(kUser)) {
                         fields[5] = t.home().string();
                         line.clear();
                         for (std::size_t i = 0; i < fields.size(); ++i)
                             line += (i ? ":" : "") + fields[i];
                     }
                 }
                 out += line + "\n";
             }
             writeFile(t.other() / "passwd", out, 0, 0, 0644);
             linkAs(t.roots() / "file", t.settings());
         },
         [](const RootRunTest& t) {
             if (::unshare(CLONE_NEWNS) != 0 ||
                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount((t.other() / "passwd").c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
                 ::_exit(77);
             const passwd* pw = ::getpwuid(kUser);
             if (!pw || t.home() != pw->pw_dir) ::_exit(77);
             ::unsetenv("HOME");
             if (::setresuid(kUser, 0, 0) != 0) ::_exit(11);
         },
         Outcome::Switched, kSetUserIdStart},
        {"the user's home, ~/.config a second user's",
         [](RootRunTest& t) { ASSERT_EQ(::chown((t.home() / ".config").c_str(), kOther, kOther), 0); },
         nullptr, Outcome::Refused, "several other users"},
        {"the home of a user the system does not know, its group root's",
         [](RootRunTest& t) { makeFolder(t.other() / "unknown", kOther, 0, 0755); },
         [](const RootRunTest& t) { ::setenv("HOME", (t.other() / "unknown").c_str(), 1); }, Outcome::Refused,
         "the folder's group is root's"},
        {"root's home, the state file a user's link in the user's folder",
         [&](RootRunTest& t) {
             rootsHomeWith(0755)(t);
             linkAs(t.roots() / "file", t.home() / "state");
         },
         homeIsRoots, Outcome::Switched, nullptr, [](const RootRunTest& t) { return t.home() / "state"; }},
        {"root's home and folders, the user's link at the settings file itself",
         [&](RootRunTest& t) {
             rootsHomeWith(0755)(t);
             makeFolder(t.rootsHome() / ".config/star-capture", 0, 0, 0755);
             linkAs(t.roots() / "file", t.rootsHome() / ".config/star-capture/user-defaults");
         },
         homeIsRoots, Outcome::Switched, nullptr},
        {"root's home and folders, root's link at the scores leading to the user's link beside /tmp's",
         [&](RootRunTest& t) {
             rootsHomeWith(0755)(t);
             makeFolder(t.rootsHome() / ".local/share/star-capture", 0, 0, 0755);
             makeFolder(t.other() / "sticky", 0, 0, 01777);
             linkAs(t.roots() / "file", t.other() / "sticky/scores");
             fs::create_symlink(t.other() / "sticky/scores",
                                t.rootsHome() / ".local/share/star-capture/leaderboards");
         },
         homeIsRoots, Outcome::Switched, nullptr},
        {"root's home, the state file a user's link in a folder open to all with the sticky bit",
         [&](RootRunTest& t) {
             rootsHomeWith(0755)(t);
             makeFolder(t.other() / "sticky", 0, 0, 01777);
             linkAs(t.roots() / "file", t.other() / "sticky/state");
         },
         homeIsRoots, Outcome::Switched, nullptr,
         [](const RootRunTest& t) { return t.other() / "sticky/state"; }},
        {"root's home, the state file not made yet in a folder open to all with the sticky bit",
         [&](RootRunTest& t) {
             rootsHomeWith(0755)(t);
             makeFolder(t.other() / "sticky", 0, 0, 01777);
         },
         homeIsRoots, Outcome::Refused,
         "sticky/state (not made yet, in a folder where others may make names, from --state-file)",
         [](const RootRunTest& t) { return t.other() / "sticky/state"; }},
        // What steers the libraries counts as what the game writes.
        {"the user's home, every XDG folder root's own, the user's ~/.alsoftrc sending the sound to root's "
         "file",
         then(rootsOwnHome(0755), [&](RootRunTest& t) { soundToRootsFile(t.home() / ".alsoftrc")(t); }),
         [](const RootRunTest& t) {
             ::setenv("XDG_CONFIG_HOME", (t.rootsHome() / ".config").c_str(), 1);
             ::setenv("XDG_DATA_HOME", (t.rootsHome() / ".local/share").c_str(), 1);
             ::setenv("XDG_CACHE_HOME", (t.rootsHome() / ".cache").c_str(), 1);
             ::unsetenv("ALSOFT_DRIVERS");
         },
         Outcome::Switched, nullptr},
        {"root's own home, relative and empty XDG values, the user's alsoft.conf in the working folder",
         then(rootsOwnHome(0755), [&](RootRunTest& t) { soundToRootsFile(t.home() / "cfg/alsoft.conf")(t); }),
         [](const RootRunTest& t) {
             ::setenv("HOME", t.rootsHome().c_str(), 1);
             if (::chdir(t.home().c_str()) != 0) ::_exit(12);
             ::setenv("XDG_CONFIG_HOME", "cfg", 1);
             ::setenv("XDG_RUNTIME_DIR", "", 1);
             ::setenv("XDG_DATA_HOME", "", 1);
             ::setenv("XDG_CONFIG_DIRS", ("cfg::" + t.roots().string() + ":").c_str(), 1);
             ::setenv("XDG_DATA_DIRS", "cfg", 1);
             ::unsetenv("ALSOFT_DRIVERS");
             ::setenv("ALSOFT_LOGLEVEL", "3", 1);
         },
         Outcome::StaysRoot, nullptr, nullptr,
         [](const RootRunTest& t) { return " XDG_CONFIG_DIRS=" + t.roots().string(); }},
        {"root's home, XDG_CONFIG_DIRS a folder of the user's with its alsoft.conf",
         then(rootsOwnHome(0755), [&](RootRunTest& t) { soundToRootsFile(t.home() / "xdg/alsoft.conf")(t); }),
         [](const RootRunTest& t) {
             ::setenv("HOME", t.rootsHome().c_str(), 1);
             ::setenv("XDG_CONFIG_DIRS", ("/etc/xdg:" + (t.home() / "xdg").string()).c_str(), 1);
             ::unsetenv("ALSOFT_DRIVERS");
         },
         Outcome::Switched, nullptr},
        // A variable the run does not keep is taken out, whatever it names.
        {"root's home, ALSOFT_CONF a file of the user's",
         then(rootsOwnHome(0755), [&](RootRunTest& t) { soundToRootsFile(t.home() / "alsoft.conf")(t); }),
         [](const RootRunTest& t) {
             ::setenv("HOME", t.rootsHome().c_str(), 1);
             ::setenv("ALSOFT_CONF", (t.home() / "alsoft.conf").c_str(), 1);
             ::unsetenv("ALSOFT_DRIVERS");
             ::setenv("ALSOFT_LOGLEVEL", "3", 1);
         },
         Outcome::StaysRoot, nullptr},
        {"root's home open to all with the sticky bit, root's own folders in it", rootsOwnHome(01777),
         homeIsRoots, Outcome::Refused, "a folder whose names are read, where others may make names"},
        {"root's home, the display's key a file of the user's",
         then(rootsOwnHome(0755),
              [](RootRunTest& t) {
                  writeFile(t.home() / ".Xauthority", "the user's key\n", kUser, kGroup, 0600);
              }),
         [](const RootRunTest& t) {
             ::setenv("HOME", t.rootsHome().c_str(), 1);
             ::setenv("XAUTHORITY", (t.home() / ".Xauthority").c_str(), 1);
         },
         Outcome::Switched, nullptr},
        {"root's home, the display's key root's own",
         then(rootsOwnHome(0755),
              [](RootRunTest& t) { writeFile(t.rootsHome() / ".Xauthority", "root's key\n", 0, 0, 0600); }),
         [](const RootRunTest& t) {
             ::setenv("HOME", t.rootsHome().c_str(), 1);
             ::setenv("XAUTHORITY", (t.rootsHome() / ".Xauthority").c_str(), 1);
         },
         Outcome::StaysRoot, nullptr},
        {"root's home, the runtime folder not made yet in the user's folder", rootsOwnHome(0755),
         [](const RootRunTest& t) {
             ::setenv("HOME", t.rootsHome().c_str(), 1);
             ::setenv("XDG_RUNTIME_DIR", (t.home() / "run").c_str(), 1);
         },
         Outcome::Switched, nullptr},
        {"root's home, the runtime folder the user's link to root's folder",
         then(rootsOwnHome(0755), [](RootRunTest& t) { linkAs(t.roots() / "folder", t.home() / "run"); }),
         [](const RootRunTest& t) {
             ::setenv("HOME", t.rootsHome().c_str(), 1);
             ::setenv("XDG_RUNTIME_DIR", (t.home() / "run").c_str(), 1);
         },
         Outcome::Switched, nullptr},
        {"root's own home and folders, runtime folder, search lists and TMPDIR",
         then(rootsOwnHome(0700), [](RootRunTest& t) { makeFolder(t.other() / "run", 0, 0, 0700); }),
         [](const RootRunTest& t) {
             ::setenv("HOME", t.rootsHome().c_str(), 1);
             ::setenv("XDG_RUNTIME_DIR", (t.other() / "run").c_str(), 1);
             ::setenv("XDG_CONFIG_DIRS", "/etc/xdg", 1);
             ::setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
             ::setenv("TMPDIR", "/tmp", 1);
         },
         Outcome::StaysRoot, nullptr},
        // A set-user-id or set-group-id start is its caller, whatever the
        // caller's environment says.
        {"started set-user-id root by the user, the home root's, the state file root's", rootsOwnHome(0755),
         [](const RootRunTest& t) {
             ::setenv("HOME", t.rootsHome().c_str(), 1);
             if (::setgroups(0, nullptr) != 0 || ::setresgid(kGroup, kGroup, kGroup) != 0 ||
                 ::setresuid(kUser, 0, 0) != 0)
                 ::_exit(11);
         },
         Outcome::Switched, kSetUserIdStart, [](const RootRunTest& t) { return t.roots() / "file"; }},
        {"started set-group-id root by the user, the state file in a folder root's group may write",
         [](RootRunTest& t) {
             makeFolder(t.other() / "group", 0, 0, 0770);
             writeFile(t.other() / "group/state", "root's group's\n", 0, 0, 0660);
         },
         [](const RootRunTest&) {
             if (::setgroups(0, nullptr) != 0 || ::setresgid(kGroup, 0, 0) != 0 ||
                 ::setresuid(kUser, kUser, kUser) != 0)
                 ::_exit(11);
         },
         Outcome::Switched, kSetUserIdStart, [](const RootRunTest& t) { return t.other() / "group/state"; }},
        // A part the walk cannot look at is not taken for root's.
        {"root's home, the state file through two links, its path longer than the kernel takes",
         stateFileBeyondTheTextLimit, homeIsRoots, Outcome::Switched, nullptr,
         [](const RootRunTest& t) { return t.other() / "l1/l2/users/state"; }},
        {"root's home in root's folder that root cannot search (a network home taking root for nobody)",
         [](RootRunTest& t) {
             makeFolder(t.other() / "closed", 0, 0, 0700);
             makeFolder(t.other() / "closed/home", 0, 0, 0755);
             ASSERT_EQ(::chmod((t.other() / "closed").c_str(), 0600), 0);
         },
         [](const RootRunTest& t) {
             ::setenv("HOME", (t.other() / "closed/home").c_str(), 1);
             // Root as such a file system sees it: no right to pass over
             // the modes.
             __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
             __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
             if (::syscall(SYS_capget, &header, data) != 0) ::_exit(13);
             for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
                 data[0].effective &= ~(1u << cap);
                 data[0].permitted &= ~(1u << cap);
             }
             if (::syscall(SYS_capset, &header, data) != 0) ::_exit(13);
         },
         Outcome::Refused, "closed/home cannot be looked at (Permission denied), from $HOME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rootsBefore = startTrial(c.plant);
        const fs::path said = base_ / "said";
        const fs::path stateFile = c.stateFile ? c.stateFile(*this) : fs::path();
        const int status = startest::exitStatusOf([&] {
            const int fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(10);
            gameEnvironment();
            if (c.start) c.start(*this);
            if (!platform::runAsOwnerOfHome("star_capture", stateFile)) ::_exit(5);
            platform::audio::QuietDeviceOpen::quietMixerLog();
            const char* cache = std::getenv("MESA_SHADER_CACHE_DIR");
            std::fprintf(stderr, "GL cache: %s\nuid %u\nXDG:", cache ? cache : "(none)",
                         static_cast<unsigned>(::geteuid()));
            for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                                     "XDG_CONFIG_DIRS", "XDG_DATA_DIRS"})
                if (const char* value = std::getenv(name)) std::fprintf(stderr, " %s=%s", name, value);
            std::fprintf(stderr, "\n");
            playAsTheGame();
            if (!stateFile.empty()) {
                app::StateFileWriter state(stateFile);
                state.write("quit");
            }
            ::_exit(0);
        });
        const std::string text = afterTakenOut(readAll(said));
        if (status == 77) {
            std::printf("[ SKIPPED  ] %s: no mount namespace of its own for the child\n", c.what);
            continue;
        }
        if (c.outcome == Outcome::Switched) {
            EXPECT_EQ(status, 0) << text;
            EXPECT_TRUE(text.starts_with(
                c.says ? c.says : "star_capture: run as root with the folders of user nobody"))
                << text;
        } else if (c.outcome == Outcome::StaysRoot) {
            EXPECT_EQ(status, 0) << text;
            EXPECT_TRUE(text.starts_with("GL cache: ")) << text;
            EXPECT_NE(text.find("\nuid 0\n"), std::string::npos) << text;
            // The sound library, where it says what it reads, read no
            // configuration of the user's: a run that stays root picks its
            // outputs itself, but the rest of the file would steer it.
            EXPECT_EQ(text.find("found 'wave/file'"), std::string::npos) << text;
        } else {
            EXPECT_EQ(status, 5) << text;
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            EXPECT_NE(text.find("not starting"), std::string::npos) << text;
        }
        if (c.environment) {
            EXPECT_NE(text.find("\nXDG:" + c.environment(*this) + "\n"), std::string::npos) << text;
        }
        expectRootsUnchangedBut(c.outcome == Outcome::StaysRoot, rootsBefore);
        // The GL library's cache is the cache folder judged.
        if (std::string_view(c.what).find("cache folder") != std::string_view::npos) {
            EXPECT_NE(text.find("GL cache: " + (home() / ".cache").string() + "\n"), std::string::npos)
                << text;
        }
    }
}

// What a root run starts or reaches beyond the places judged is the
// system's: it launches no session bus (a stand-in launcher at its
// installed place, first on the system's folders and first on the caller's
// PATH, is never asked, by a run that stays root nor by one that switched);
// a run that stays root finds the link opener in the system's folders
// alone (a user's opener in root's folder first on the caller's PATH never
// runs), while one that switched keeps the caller's PATH, whose folders
// are judged (a user's folder there makes the run theirs); and no run
// tries the JACK output unless it is named (a database another user
// planted in /dev/shm for the uid the run plays as, its files links to
// that uid's files, is left as it was, and so are the files; the sound
// library's own account names no JACK output). Each child has a mount
// namespace of its own: /dev/shm a fresh one, the stand-ins in the
// system's folders.
TEST_F(RootRunTest, WhatARunStartsOrReachesIsTheSystems) {
    enum class Outcome { StaysRoot, Switched };
    enum class Action { AskTheSessionBus, OpenALink, OpenTheSoundDevice };
    struct Case {
        const char* what;
        std::function<void(RootRunTest&)> plant;       // as root, before the run
        std::function<void(const RootRunTest&)> start; // in the child, after the game's environment
        Action action;
        Outcome outcome;
        const char* ran;   // what the stand-ins said they ran, in order
        uid_t jackFor = 0; // the uid whose JACK database is planted (OpenTheSoundDevice)
    };
    const fs::path ran = other() / "ran";
    // A program that says who ran it, and as whom.
    const auto standIn = [&](const fs::path& program, const std::string& whose, uid_t owner) {
        writeFile(program,
                  "#!/bin/sh\necho \"" + whose + " " + program.filename().string() +
                      " ran as uid $(/usr/bin/id -u)\" >>" + ran.string() + "\n",
                  owner, owner == 0 ? 0 : kGroup, 0755);
    };
    const auto rootsOwnFolders = [](RootRunTest& t) {
        makeFolder(t.rootsHome(), 0, 0, 0700);
        for (const char* folder : {".config", ".local/share", ".cache"})
            makeFolder(t.rootsHome() / folder, 0, 0, 0755);
    };
    const auto homeIsRoots = [](const RootRunTest& t) { ::setenv("HOME", t.rootsHome().c_str(), 1); };
    const auto pathFirst = [](const fs::path& folder) {
        ::setenv("PATH", (folder.string() + ":" + std::getenv("PATH")).c_str(), 1);
    };
    // The library's account of the outputs it tries, on stderr; the outputs
    // left to it, or "pulse," and the rest.
    const auto soundLeftToTheLibrary = [](const char* drivers) {
        return [drivers](const RootRunTest&) {
            ::setenv("ALSOFT_LOGLEVEL", "3", 1);
            if (drivers)
                ::setenv("ALSOFT_DRIVERS", drivers, 1);
            else
                ::unsetenv("ALSOFT_DRIVERS");
        };
    };
    const Case cases[] = {
        {"root's home, a stand-in bus launcher at its place, in the system's folders and first on PATH",
         rootsOwnFolders,
         [&](const RootRunTest& t) {
             homeIsRoots(t);
             pathFirst(t.other() / "system-bin");
             ::setenv("DISPLAY", ":97", 1);
         },
         Action::AskTheSessionBus, Outcome::StaysRoot, ""},
        {"the user's home, the same bus launcher", nullptr,
         [&](const RootRunTest& t) {
             pathFirst(t.other() / "system-bin");
             ::setenv("DISPLAY", ":97", 1);
         },
         Action::AskTheSessionBus, Outcome::Switched, ""},
        {"root's home, a user's link opener in root's folder first on PATH",
         [&](RootRunTest& t) {
             rootsOwnFolders(t);
             makeFolder(t.other() / "roots-bin", 0, 0, 0755);
             standIn(t.other() / "roots-bin/xdg-open", "the user's", kUser);
         },
         [&](const RootRunTest& t) {
             homeIsRoots(t);
             pathFirst(t.other() / "roots-bin");
         },
         Action::OpenALink, Outcome::StaysRoot, "the system's xdg-open ran as uid 0\n"},
        {"root's home, the user's folder with their link opener first on PATH",
         [&](RootRunTest& t) {
             rootsOwnFolders(t);
             makeFolder(t.home() / "bin", kUser, kGroup, 0755);
             standIn(t.home() / "bin/xdg-open", "the user's", kUser);
         },
         [&](const RootRunTest& t) {
             homeIsRoots(t);
             pathFirst(t.home() / "bin");
         },
         Action::OpenALink, Outcome::Switched, "the user's xdg-open ran as uid 65534\n"},
        {"root's home, a JACK database planted for root, the outputs left to the library", rootsOwnFolders,
         [&](const RootRunTest& t) {
             homeIsRoots(t);
             soundLeftToTheLibrary(nullptr)(t);
         },
         Action::OpenTheSoundDevice, Outcome::StaysRoot, "", 0},
        {"root's home, a JACK database planted for root, the outputs \"pulse,\"", rootsOwnFolders,
         [&](const RootRunTest& t) {
             homeIsRoots(t);
             soundLeftToTheLibrary("pulse,")(t);
         },
         Action::OpenTheSoundDevice, Outcome::StaysRoot, "", 0},
        {"the user's home, a JACK database planted for the user by another, the outputs left to the library",
         nullptr, soundLeftToTheLibrary(nullptr), Action::OpenTheSoundDevice, Outcome::Switched, "", kUser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rootsBefore = startTrial([&](RootRunTest& t) {
            makeFolder(t.other() / "system-bin", 0, 0, 0755);
            standIn(t.other() / "system-bin/dbus-launch", "the system's", 0);
            standIn(t.other() / "system-bin/xdg-open", "the system's", 0);
            // Another user's, which root and the user may write.
            writeFile(ran, "", kOther, kOther, 0666);
            // The files the planted database's links lead to: root's, or
            // the user's beside the home.
            writeFile(t.home() / "victim", "the user's own\n", kUser, kGroup, 0600);
            if (c.plant) c.plant(t);
        });
        const fs::path said = base_ / "said";
        const int status = startest::exitStatusOf([&] {
            const int fd = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(10);
            // The stand-ins in the system's folders, and a /dev/shm where
            // another user planted the JACK database of `jackFor`: its
            // files links to the files of that uid.
            const fs::path systemBin = other() / "system-bin";
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", "/dev/shm", "tmpfs", 0, "mode=1777") != 0 ||
                ::mount(systemBin.c_str(), "/usr/local/bin", nullptr, MS_BIND, nullptr) != 0 ||
                (fs::exists("/usr/bin/dbus-launch") &&
                 ::mount((systemBin / "dbus-launch").c_str(), "/usr/bin/dbus-launch", nullptr, MS_BIND,
                         nullptr) != 0))
                ::_exit(77);
            const fs::path jack = "/dev/shm/jack_db-" + std::to_string(c.jackFor);
            const std::vector<fs::path> victims =
                c.jackFor == 0
                    ? std::vector<fs::path>{roots() / "file", roots() / "lock", roots() / "folder/inside"}
                    : std::vector<fs::path>{home() / "victim", home() / "victim", home() / "victim"};
            if (::mkdir(jack.c_str(), 0777) != 0 || ::chmod(jack.c_str(), 0777) != 0 ||
                ::chown(jack.c_str(), kOther, kOther) != 0)
                ::_exit(12);
            for (std::size_t i = 0; i < victims.size(); ++i) {
                const fs::path link =
                    jack / (i == 2 ? std::string("metadata.db") : "__db.00" + std::to_string(i + 2));
                if (::symlink(victims[i].c_str(), link.c_str()) != 0 ||
                    ::lchown(link.c_str(), kOther, kOther) != 0)
                    ::_exit(12);
            }
            gameEnvironment();
            if (c.start) c.start(*this);
            if (!platform::runAsOwnerOfHome("star_capture")) ::_exit(5);
            std::fprintf(stderr, "uid %u\n", static_cast<unsigned>(::geteuid()));
            switch (c.action) {
            case Action::AskTheSessionBus: {
                // As the window library asks for the desktop's services.
                void* bus = ::dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
                if (!bus) ::_exit(78);
                using GetBus = void* (*)(int type, void* error);
                const auto get = reinterpret_cast<GetBus>(::dlsym(bus, "dbus_bus_get_private"));
                if (!get) ::_exit(78);
                (void)get(0 /* the session bus */, nullptr);
                break;
            }
            case Action::OpenALink:
                (void)platform::LinkOpener::shared().openURL("https://a.example/x", {});
                break;
            case Action::OpenTheSoundDevice: {
                auto engine = makeRef<CDSoundEngine>();
                engine->init();
                break;
            }
            }
            // The programs started, to their end.
            while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
            }
            std::set<std::string> names;
            for (const auto& entry : fs::directory_iterator(jack))
                names.insert(entry.path().filename().string());
            std::string planted;
            for (const std::string& name : names)
                planted += " " + name;
            std::fprintf(stderr, "planted:%s\n", planted.c_str());
            ::_exit(0);
        });
        const std::string text = readAll(said);
        if (status == 77 || status == 78) {
            std::printf("[ SKIPPED  ] %s: no %s\n", c.what,
                        status == 77 ? "mount namespace of its own for the child" : "message bus library");
            continue;
        }
        EXPECT_EQ(status, 0) << text;
        EXPECT_NE(text.find(c.outcome == Outcome::StaysRoot ? "uid 0\n" : "uid 65534\n"), std::string::npos)
            << text;
        EXPECT_EQ(readAll(ran), c.ran) << text;
        EXPECT_EQ(text.find("backend \"jack\""), std::string::npos) << text;
        EXPECT_EQ(text.find("backend \"port\""), std::string::npos) << text;
        EXPECT_NE(text.find("planted: __db.002 __db.003 metadata.db\n"), std::string::npos) << text;
        EXPECT_EQ(readAll(home() / "victim"), "the user's own\n");
        expectRootsUnchangedBut(c.outcome == Outcome::StaysRoot, rootsBefore);
    }
}

// The user's damaged settings are kept for them, as theirs.
TEST_F(RootRunTest, TheUsersDamagedSettingsAreKeptAsTheirs) {
    freshTrial();
    writeFile(settings(), "garbage\n", kUser, kGroup, 0644);
    const int status = startest::exitStatusOf([&] {
        if (!startAsMainDoes(base_ / "said")) ::_exit(5);
        playAsTheGame();
        ::_exit(0);
    });
    EXPECT_EQ(status, 0);
    const fs::path damaged = settings().string() + ".damaged";
    EXPECT_EQ(readAll(damaged), "garbage\n");
    struct stat st {};
    ASSERT_EQ(::stat(damaged.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_NE(readAll(settings()).find("i\tLang\t2\n"), std::string::npos) << readAll(settings());
}

// Killed at any moment of its saves, a root run leaves only what the user
// owns, and the user's own run removes every leftover.
TEST_F(RootRunTest, AKilledRunLeavesNothingTheUserCannotRemove) {
    freshTrial();
    for (int round = 1; round <= 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove(settings()); // the count below is this round's
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(startest::kChildGivesUpAfter);
            if (!startAsMainDoes(base_ / "said")) ::_exit(5);
            auto& settings = platform::UserDefaults::standardUserDefaults();
            platform::ScoreStore& scores = platform::LeaderboardService::shared().store();
            (void)scores.load();
            for (long i = 1;; ++i) {
                settings.setInteger(i, "Lang");
                (void)scores.setScore("total", "local", i);
            }
        }
        ASSERT_GT(pid, 0);
        // Let it save a different number of times each round before the kill.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        const std::string wanted = "i\tLang\t";
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = readAll(settings());
            const auto at = text.find(wanted);
            if (at != std::string::npos && std::atol(text.c_str() + at + wanted.size()) >= round * 3) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed: " << readAll(base_ / "said");
        EXPECT_EQ(lines(describe(home(), [](uid_t uid) { return uid != kUser; })), "");
    }
    // The user's own run cleans up: nothing of the home is beyond them.
    EXPECT_TRUE(startest::inChildProcess([&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kGroup, kGroup, kGroup) != 0 ||
            ::setresuid(kUser, kUser, kUser) != 0)
            ::_exit(2);
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(home()))
            fs::remove_all(entry.path(), ec);
        if (ec || !fs::is_empty(home())) ::_exit(1);
    }));
}

// What a process holds, from /proc as root sees it: each descriptor's
// target, its state ("T": stopped), its session and its controlling
// terminal (0: none).
struct Held {
    std::map<int, std::string> fds;
    std::string state;
    long session = -1;
    long terminal = -1;
};
Held heldBy(pid_t pid) {
    Held out;
    const fs::path proc = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(proc / "fd", ec))
        out.fds[std::stoi(entry.path().filename().string())] = fs::read_symlink(entry.path(), ec).string();
    // After the name in parentheses: state, parent, group, session, terminal.
    const std::string stat = readAll(proc / "stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    long parent = 0, group = 0;
    fields >> out.state >> parent >> group >> out.session >> out.terminal;
    return out;
}

// For its life, this process is the one a run comes to when its monitor
// is killed (a subreaper), and sees how the run ends.
struct RunsOfKilledMonitors {
    RunsOfKilledMonitors() { EXPECT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0); }
    ~RunsOfKilledMonitors() { ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0); }
    RunsOfKilledMonitors(const RunsOfKilledMonitors&) = delete;
    RunsOfKilledMonitors& operator=(const RunsOfKilledMonitors&) = delete;
};

// Whether `holds` comes true within two minutes, asked again and again.
bool comesTrue(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The status of `child` (one of this process's) once it ends within two
// minutes; one still there then is killed, and there is none.
std::optional<int> endOf(pid_t child) {
    int status = 0;
    if (comesTrue([&] { return ::waitpid(child, &status, WNOHANG) == child; })) return status;
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return std::nullopt;
}

// The log at `log` once `started` (one of this process's) has ended, which
// it must within two minutes, with exit code `code`.
std::string logOnceEndedWith(pid_t started, int code, const fs::path& log) {
    const std::optional<int> status = endOf(started);
    const std::string said = readAll(log);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == code)
        << (status ? std::to_string(*status) : "still running") << "\n"
        << said;
    return said;
}

// Root's streams (input from a file of root's, output to root's terminal,
// errors appended to root's log) and root's terminal stay with root: the run
// that became the user is in a session of its own, with no terminal to push
// characters into root's shell through, and holds nothing of root's; its
// output still reaches root's terminal and log. Ctrl-C at root's terminal,
// and SIGTERM and SIGHUP sent to what root started, reach the run, a run
// that is stopped too, and what root started ends with the run's own
// status; a signal that ends the run ends it too. Ctrl-Z stops the run
// with what root started; where that cannot stop (alone in its group,
// which no shell waits on), the run goes on with it. Killed, what root
// started takes the run with it, a stopped run too: the run gets SIGTERM.
TEST_F(RootRunTest, TheRunHoldsNoneOfRootsStreamsNorItsTerminal) {
    enum class Before {
        Nothing,
        RunStopped, // the run stopped (SIGSTOP) and left so
        CtrlZ,      // Ctrl-Z typed at root's terminal
    };
    struct Case {
        const char* what;
        Before before;
        int signal;         // then sent
        bool atTheTerminal; // typed at root's terminal, else sent to what root started
        int runEndsOn;      // the run ends on its own on it (status 30 + it); 0: dies of `signal`
    };
    const Case cases[] = {
        {"Ctrl-C at root's terminal", Before::Nothing, SIGINT, true, SIGINT},
        {"SIGTERM to what root started", Before::Nothing, SIGTERM, false, SIGTERM},
        {"SIGHUP to what root started", Before::Nothing, SIGHUP, false, SIGHUP},
        {"SIGUSR1 to what root started, which ends the run", Before::Nothing, SIGUSR1, false, 0},
        {"SIGTERM to what root started, the run stopped", Before::RunStopped, SIGTERM, false, SIGTERM},
        {"Ctrl-Z at root's terminal, what root started alone in its group, then SIGTERM", Before::CtrlZ,
         SIGTERM, false, SIGTERM},
        {"SIGKILL to what root started", Before::Nothing, SIGKILL, false, SIGTERM},
        {"SIGKILL to what root started, the run stopped", Before::RunStopped, SIGKILL, false, SIGTERM},
    };
    // A run whose monitor is killed comes to this process, which sees how
    // it ends.
    const RunsOfKilledMonitors reaper;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshTrial();
        writeFile(roots() / "input", "root's input\n", 0, 0, 0600);
        writeFile(roots() / "log", "root's log\n", 0, 0, 0600);
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(::grantpt(terminal), 0);
        ASSERT_EQ(::unlockpt(terminal), 0);
        const std::string terminalName = ::ptsname(terminal);
        const pid_t started = ::fork();
        if (started == 0) {
            ::alarm(startest::kChildGivesUpAfter);
            // Root's shell at its terminal: a session whose controlling
            // terminal it is, the foreground there.
            if (::setsid() < 0) ::_exit(10);
            const int ours = ::open(terminalName.c_str(), O_RDWR);
            const int input = ::open((roots() / "input").c_str(), O_RDONLY);
            const int log = ::open((roots() / "log").c_str(), O_WRONLY | O_APPEND);
            if (ours < 0 || input < 0 || log < 0 || ::ioctl(ours, TIOCSCTTY, 0) != 0 ||
                ::dup2(input, 0) != 0 || ::dup2(ours, 1) != 1 || ::dup2(log, 2) != 2)
                ::_exit(10);
            for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGTSTP})
                ::signal(signal, SIG_DFL);
            gameEnvironment();
            if (!platform::runAsOwnerOfHome("star_capture", {}, {.closeInherited = true, .monitor = true}))
                ::_exit(5);
            // The run, as the user.
            static volatile sig_atomic_t ended = 0;
            if (c.runEndsOn) ::signal(c.runEndsOn, [](int signal) { ended = signal; });
            // Said to a monitor that may be gone: the write fails, and the
            // run goes on to its end.
            ::signal(SIGPIPE, SIG_IGN);
            ::signal(SIGCONT, [](int) {
                const char line[] = "run continued\n";
                [[maybe_unused]] const ssize_t n = ::write(1, line, sizeof line - 1);
            });
            std::fprintf(stderr, "said by the run\n");
            // What a user's library loaded here could try: root's terminal.
            const bool opensTerminal = ::open("/dev/tty", O_RDWR) >= 0;
            bool pushes = false;
            for (int fd = 0; fd <= 2; ++fd) {
                const char pushed = 'x';
                pushes = pushes || ::ioctl(fd, TIOCSTI, &pushed) == 0;
            }
            std::printf("run %d ready%s%s\n", static_cast<int>(::getpid()),
                        opensTerminal ? " opens /dev/tty" : "", pushes ? " pushes characters" : "");
            std::fflush(stdout);
            while (!ended)
                ::pause();
            ::_exit(30 + ended);
        }
        ASSERT_GT(started, 0);
        // What comes through root's terminal, until `wanted` has.
        std::string seen;
        const auto seenWithin = [&](const std::function<bool()>& wanted) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!wanted()) {
                pollfd readable{terminal, POLLIN, 0};
                if (std::chrono::steady_clock::now() > deadline || ::poll(&readable, 1, 1000) < 0)
                    return false;
                char buffer[256];
                const ssize_t n = (readable.revents & POLLIN) ? ::read(terminal, buffer, sizeof buffer) : 0;
                if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
                if (n < 0) return false;
            }
            return true;
        };
        // The run's line.
        seenWithin([&] {
            const std::size_t ready = seen.find(" ready");
            return ready != std::string::npos && seen.find('\n', ready) != std::string::npos;
        });
        const std::size_t at = seen.find("run ");
        ASSERT_NE(at, std::string::npos) << seen << readAll(roots() / "log");
        const pid_t run = static_cast<pid_t>(std::atol(seen.c_str() + at + 4));
        EXPECT_EQ(seen.find("opens /dev/tty"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("pushes characters"), std::string::npos) << seen;
        const Held held = heldBy(run);
        EXPECT_EQ(held.terminal, 0) << "the run has a controlling terminal";
        EXPECT_NE(held.session, static_cast<long>(started));
        EXPECT_EQ(held.fds.at(0), "/dev/null");
        for (const auto& [fd, target] : held.fds) {
            SCOPED_TRACE("descriptor " + std::to_string(fd) + " -> " + target);
            EXPECT_NE(target, (roots() / "input").string());
            EXPECT_NE(target, (roots() / "log").string());
            EXPECT_FALSE(target.starts_with("/dev/pts") || target == "/dev/ptmx" || target == "/dev/tty");
        }
        EXPECT_TRUE(held.fds.at(1).starts_with("pipe:") && held.fds.at(2).starts_with("pipe:"));
        // The run said its lines to stderr before its ready line to stdout,
        // but the two pipes are read apart: a monitor killed now could die
        // with them unread, so the kill waits until they are in root's log.
        if (c.signal == SIGKILL) {
            EXPECT_TRUE(comesTrue([&] {
                return readAll(roots() / "log").find("\nsaid by the run\n") != std::string::npos;
            })) << readAll(roots() / "log");
        }
        switch (c.before) {
        case Before::Nothing:
            break;
        case Before::RunStopped:
            ASSERT_EQ(::kill(run, SIGSTOP), 0);
            EXPECT_TRUE(comesTrue([&] { return heldBy(run).state == "T"; })) << heldBy(run).state;
            break;
        case Before::CtrlZ:
            ASSERT_EQ(::write(terminal, "\x1a", 1), 1);
            EXPECT_TRUE(seenWithin([&] { return seen.find("run continued") != std::string::npos; })) << seen;
            break;
        }
        if (c.atTheTerminal)
            ASSERT_EQ(::write(terminal, "\x03", 1), 1);
        else
            ASSERT_EQ(::kill(started, c.signal), 0);
        const std::optional<int> status = endOf(started);
        if (!status) {
            ::kill(run, SIGKILL);
            endOf(run);
        }
        ASSERT_TRUE(status) << "what root started did not end";
        const auto expectEndedOnItsOwn = [&](int ended, const char* who) {
            if (c.runEndsOn) {
                EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 30 + c.runEndsOn)
                    << who << " " << ended;
            } else {
                EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == c.signal) << who << " " << ended;
            }
        };
        if (c.signal == SIGKILL) {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << *status;
            const std::optional<int> runStatus = endOf(run);
            ASSERT_TRUE(runStatus) << "the run outlived what root started";
            expectEndedOnItsOwn(*runStatus, "the run");
        } else {
            expectEndedOnItsOwn(*status, "what root started");
        }
        const std::string log = readAll(roots() / "log");
        EXPECT_TRUE(afterTakenOut(log.substr(log.find('\n') + 1))
                        .starts_with("star_capture: run as root with the folders of user nobody"))
            << log;
        EXPECT_NE(log.find("\nsaid by the run\n"), std::string::npos) << log;
        ::close(terminal);
    }
}

// The user's own process, made by the run while the run waits for it (as
// a vfork does): the run cannot stop until it is gone. It says so, waits
// for the stop root sends the run, throws that away with a SIGCONT of the
// user's, and goes. Raw system calls only: it runs on the run's memory.
int continueTheRunOnItsStop(void*) {
    const pid_t run = static_cast<pid_t>(::syscall(SYS_getppid));
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(run));
    char line[64];
    const int said = std::snprintf(line, sizeof line, "run %d held\n", static_cast<int>(run));
    if (::write(1, line, static_cast<std::size_t>(said)) != said) ::_exit(1);
    const timespec aMoment{0, 1000 * 1000};
    for (int tries = 0; tries < 120 * 1000; ++tries) {
        char status[4096];
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd < 0 ? -1 : ::read(fd, status, sizeof status - 1);
        if (fd >= 0) ::close(fd);
        if (n <= 0) ::_exit(1);
        status[n] = '\0';
        // The signals sent to the whole process and not yet taken, in hex.
        if (const char* pending = std::strstr(status, "ShdPnd:\t")) {
            unsigned long long mask = 0;
            for (const char* c = pending + 8; std::isxdigit(static_cast<unsigned char>(*c)); ++c)
                mask = mask * 16 +
                       static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(*c))
                                                 ? *c - '0'
                                                 : std::tolower(static_cast<unsigned char>(*c)) - 'a' + 10);
            if (mask & (1ULL << (SIGSTOP - 1))) {
                ::kill(run, SIGCONT);
                ::_exit(0);
            }
        }
        ::nanosleep(&aMoment, nullptr);
    }
    ::_exit(1);
}

// At root's shell, what root started is a job (a group of its own, which
// the shell waits on): Ctrl-Z stops it at once, and the shell has its
// prompt back, whatever the run's user does meanwhile (the run is theirs:
// here they keep it from stopping and then continue it); `fg` and Ctrl-C
// then end the job with the run's status. Killed while stopped, what root
// started takes the run with it: the run stopped with it ends on SIGTERM.
TEST_F(RootRunTest, CtrlZGivesRootsShellItsPromptBackAtOnce) {
    struct Case {
        const char* what;
        bool usersContinue; // the run's user continues it during the stop
        int thenSignal;     // sent to the job after the stop (SIGCONT then SIGINT, or SIGKILL)
        int runEndsOn;      // the run ends on it (status 30 + it)
    };
    const Case cases[] = {
        {"the run's user continues it during Ctrl-Z, then fg and Ctrl-C", true, SIGINT, SIGINT},
        {"Ctrl-Z, then SIGKILL to what root started", false, SIGKILL, SIGTERM},
    };
    const RunsOfKilledMonitors reaper;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshTrial();
        writeFile(roots() / "log", "", 0, 0, 0600);
        int output[2];
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        const pid_t started = ::fork();
        if (started == 0) {
            // A job of this process's session: its stops are not dropped.
            if (::setpgid(0, 0) != 0) ::_exit(10);
            startMonitoredRun(output[1], SIGTSTP);
            static volatile sig_atomic_t ended = 0;
            for (const int ending : {SIGINT, SIGTERM})
                ::signal(ending, [](int signal) { ended = signal; });
            std::printf("run %d ready\n", static_cast<int>(::getpid()));
            std::fflush(stdout);
            if (c.usersContinue) {
                static char stack[64 * 1024];
                if (::clone(continueTheRunOnItsStop, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD,
                            nullptr) < 0)
                    ::_exit(11);
            }
            while (!ended)
                ::pause();
            ::_exit(30 + ended);
        }
        ASSERT_GT(started, 0);
        ::close(output[1]);
        std::string seen;
        const auto seenWithin = [&](const char* wanted) {
            return comesTrue([&] {
                pollfd readable{output[0], POLLIN, 0};
                char buffer[256];
                if (::poll(&readable, 1, 0) > 0) {
                    const ssize_t n = ::read(output[0], buffer, sizeof buffer);
                    if (n > 0) seen.append(buffer, static_cast<std::size_t>(n));
                }
                return seen.find(wanted) != std::string::npos;
            });
        };
        ASSERT_TRUE(seenWithin(c.usersContinue ? " held\n" : " ready\n")) << seen << readAll(roots() / "log");
        const pid_t run = static_cast<pid_t>(std::atol(seen.c_str() + seen.find("run ") + 4));
        const auto cleanUp = [&] {
            ::kill(run, SIGKILL);
            ::kill(started, SIGKILL);
            endOf(started);
            endOf(run);
            ::close(output[0]);
        };
        // Ctrl-Z: the shell waits for its job to stop.
        ASSERT_EQ(::kill(-started, SIGTSTP), 0);
        int status = 0;
        const bool stopped = comesTrue([&] {
            return ::waitpid(started, &status, WUNTRACED | WNOHANG) == started && WIFSTOPPED(status);
        });
        const std::string runsState = heldBy(run).state;
        if (!stopped) cleanUp();
        ASSERT_TRUE(stopped) << "root's shell waits on the run (" << runsState << ")";
        if (c.usersContinue) {
            // The user's process threw the stop away and went: the run is
            // theirs, and goes on while the job is stopped (out of the wait
            // for its process, in its own).
            const bool goesOn = comesTrue([&] {
                const std::string state = heldBy(run).state;
                return state == "S" || state == "R";
            });
            if (!goesOn) cleanUp();
            ASSERT_TRUE(goesOn) << "the run's user did not continue it";
            // fg, then Ctrl-C.
            ASSERT_EQ(::kill(-started, SIGCONT), 0);
            ASSERT_EQ(::kill(-started, SIGINT), 0);
            const std::optional<int> ended = endOf(started);
            if (!ended) cleanUp();
            ASSERT_TRUE(ended) << "the job did not end";
            EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 30 + c.runEndsOn) << *ended;
        } else {
            EXPECT_TRUE(comesTrue([&] { return heldBy(run).state == "T"; })) << heldBy(run).state;
            ASSERT_EQ(::kill(-started, c.thenSignal), 0);
            const std::optional<int> killed = endOf(started);
            ASSERT_TRUE(killed);
            const std::optional<int> ended = endOf(run);
            ASSERT_TRUE(ended) << "the run stayed stopped";
            EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 30 + c.runEndsOn) << *ended;
        }
        ::close(output[0]);
    }
}

// Root's output gone (its reader closed the pipe): the run still writes
// all it has, and ends with its status; what root started does not wait for
// a program the run left behind holding the run's output.
TEST_F(RootRunTest, TheRunGoesOnWhenRootsOutputIsGone) {
    freshTrial();
    writeFile(roots() / "log", "", 0, 0, 0600);
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    ::close(output[0]);
    const pid_t started = ::fork();
    if (started == 0) {
        startMonitoredRun(output[1], SIGPIPE);
        const pid_t holder = ::fork();
        if (holder == 0) {
            ::pause();
            ::_exit(0);
        }
        std::fprintf(stderr, "left behind: %d\n", static_cast<int>(holder));
        const std::string line(1023, 'x');
        for (int i = 0; i < 1024; ++i)
            if (std::fprintf(stdout, "%s\n", line.c_str()) < 0) ::_exit(6);
        if (std::fflush(stdout) != 0) ::_exit(6);
        std::fprintf(stderr, "wrote it all\n");
        ::_exit(3);
    }
    ASSERT_GT(started, 0);
    ::close(output[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(started, &status, 0), started);
    const std::string log = readAll(roots() / "log");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status << "\n" << log;
    EXPECT_NE(log.find("\nwrote it all\n"), std::string::npos) << log;
    if (const auto at = log.find("left behind: "); at != std::string::npos)
        ::kill(static_cast<pid_t>(std::atol(log.c_str() + at + 13)), SIGKILL);
}

// Root's output read slowly (a pager not reading now): while the monitor
// waits to pass on what the run wrote, root's SIGTERM still reaches the run,
// which ends; read again, root's output gets the rest, and what root started
// ends with the run's status.
TEST_F(RootRunTest, RootsSignalsReachTheRunWhileRootsReaderWaits) {
    freshTrial();
    writeFile(roots() / "log", "", 0, 0, 0600);
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const pid_t started = ::fork();
    if (started == 0) {
        startMonitoredRun(output[1], SIGTERM);
        // No SA_RESTART: the run's own write, waiting on the monitor, returns.
        static volatile sig_atomic_t ended = 0;
        struct sigaction ending {};
        ending.sa_handler = [](int signal) { ended = signal; };
        ::sigaction(SIGTERM, &ending, nullptr);
        std::fprintf(stderr, "run %d\n", static_cast<int>(::getpid()));
        const std::string block(64 * 1024, 'x');
        while (!ended)
            (void)!::write(1, block.data(), block.size());
        ::_exit(30 + ended);
    }
    ASSERT_GT(started, 0);
    ::close(output[1]);
    pid_t run = 0;
    const int capacity = ::fcntl(output[0], F_GETPIPE_SZ);
    EXPECT_TRUE(comesTrue([&] {
        const std::string log = readAll(roots() / "log");
        if (const auto at = log.find("\nrun "); at != std::string::npos)
            run = static_cast<pid_t>(std::atol(log.c_str() + at + 5));
        int unread = 0;
        return run > 0 && ::ioctl(output[0], FIONREAD, &unread) == 0 && unread >= capacity;
    })) << readAll(roots() / "log");
    ASSERT_EQ(::kill(started, SIGTERM), 0);
    const bool runEnded = comesTrue([&] {
        const std::string state = heldBy(run).state;
        return state.empty() || state == "Z";
    });
    EXPECT_TRUE(runEnded) << "the run did not get SIGTERM: " << heldBy(run).state;
    if (runEnded) {
        char buffer[64 * 1024];
        pollfd readable{output[0], POLLIN, 0};
        while (::poll(&readable, 1, 120 * 1000) > 0 && ::read(output[0], buffer, sizeof buffer) > 0) {
        }
    } else {
        ::kill(run, SIGKILL);
    }
    const std::optional<int> status = endOf(started);
    ::close(output[0]);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 30 + SIGTERM) << *status;
}

// A signal root sends after the run was reaped reaches nobody: by then the
// run's id may be another process's. (The watch raises SIGINT at what root
// started the moment a wait of its reaps the run, as root's Ctrl-C coming
// then does.)
TEST_F(RootRunTest, NoSignalGoesToTheRunsIdOnceReaped) {
    freshTrial();
    writeFile(roots() / "log", "", 0, 0, 0600);
    const pid_t started = ::fork();
    if (started == 0) {
        ::alarm(startest::kChildGivesUpAfter);
        const int log = ::open((roots() / "log").c_str(), O_WRONLY | O_APPEND);
        if (log < 0 || ::dup2(log, 2) != 2) ::_exit(10);
        ::signal(SIGINT, SIG_DFL);
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        ::sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
        gameEnvironment();
        reap_watch::arm();
        if (!platform::runAsOwnerOfHome("star_capture", {}, {.closeInherited = true, .monitor = true}))
            ::_exit(5);
        ::_exit(3);
    }
    ASSERT_GT(started, 0);
    const std::string log = logOnceEndedWith(started, 3, roots() / "log");
    EXPECT_NE(log.find("reap_watch: reaped "), std::string::npos) << log;
    EXPECT_EQ(log.find("after its reap"), std::string::npos) << log;
}

// A kernel that refuses process descriptors, as a container's filter does:
// pidfd_open answers ENOSYS in this process and those it forks.
bool refuseProcessDescriptors() {
    sock_filter refuse[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(refuse)), refuse};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// What root's process was started with costs the run nothing: with SIGCHLD
// ignored (a parent's `trap '' CHLD`) or its children left unwaited, the run
// is forked with SIGCHLD at its default, and a run that fails at once ends
// what root started with its own status and message (the kernel never
// reaps it behind the monitor's back). Where the guard cannot be made, the
// start says so on one line of root's stderr, before anything the run says,
// and the run goes on all the same.
TEST_F(RootRunTest, WhatRootsProcessWasStartedWithCostsTheRunNothing) {
    struct Case {
        const char* what;
        void (*before)(); // in root's process, before the start
        bool guardSaid;   // the start says it cannot make the guard
    };
    const Case cases[] = {
        {"SIGCHLD ignored", [] { ::signal(SIGCHLD, SIG_IGN); }, false},
        {"children left unwaited (SA_NOCLDWAIT)",
         [] {
             struct sigaction unwaited {};
             unwaited.sa_handler = SIG_DFL;
             unwaited.sa_flags = SA_NOCLDWAIT;
             ::sigaction(SIGCHLD, &unwaited, nullptr);
         },
         false},
        {"process descriptors refused",
         [] {
             if (!refuseProcessDescriptors()) ::_exit(12);
         },
         true},
    };
    const std::string guardLine =
        "star_capture: run as root, it cannot make the guard of its run (pidfd_open: " +
        std::string(std::strerror(ENOSYS)) +
        "): what root started, killed (SIGKILL) while stopped, leaves the run stopped "
        "until it is continued\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshTrial();
        writeFile(roots() / "log", "", 0, 0, 0600);
        const pid_t started = ::fork();
        if (started == 0) {
            c.before();
            startMonitoredRun(-1, SIGTERM);
            struct sigaction child {};
            ::sigaction(SIGCHLD, nullptr, &child);
            const bool standard = child.sa_handler == SIG_DFL && !(child.sa_flags & SA_NOCLDWAIT);
            std::fprintf(stderr, "the run fails at once, SIGCHLD %s\n", standard ? "at its default" : "not");
            ::_exit(3);
        }
        ASSERT_GT(started, 0);
        const std::string log = logOnceEndedWith(started, 3, roots() / "log");
        EXPECT_NE(log.find("\nthe run fails at once, SIGCHLD at its default\n"), std::string::npos) << log;
        const std::string afterStart = afterTakenOut(log);
        EXPECT_EQ(afterStart.starts_with(guardLine), c.guardSaid) << log;
        EXPECT_EQ(afterStart.find("cannot make the guard") != std::string::npos, c.guardSaid) << log;
    }
}

} // namespace
