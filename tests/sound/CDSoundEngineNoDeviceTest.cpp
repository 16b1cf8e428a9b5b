// An engine on a machine with no sound device: the program's one line
// (SOUND_NO_DEVICE) is all that reaches stderr, not the errors of the mixer,
// of ALSA and of the PulseAudio client beneath it; a user who set a log
// level hears the library asked. The environment after the opening is the
// user's (every program the game starts inherits it), and it is written only
// while the process has one thread (glibc's setenv is unsafe beside another
// thread's getenv). Root with a user's home runs as the user, as the game's
// main makes it, and leaves nothing of root's in the user's folder; the
// other cases are a player's own run, a user's when the test runs as root
// (a run that stays root tries neither ALSA nor the PulseAudio client).
//
// Each case runs in a child process of its own, forked before anything in
// this program touched OpenAL (which reads its settings once per process),
// and starts as the game's main does: the switch to the home's owner, then
// the mixer's log level, while it is the only thread.
// ALSA with an empty configuration knows no device, on any machine; the
// PulseAudio client finds no server where its folders cannot be made or
// used, and starts none (autospawn off).

#include "sound/CDSoundEngine.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/audio/QuietDeviceOpen.h"
#include "platform/core/ccLog.h"
#include "platform/privileged/HomeOwner.h"
#include "sound/CDAudioManager.h"
#include "tests/sound/SoundFixtures.h"
#include "tests/support/RunningCopies.h"

extern char** environ;

namespace {

int threadCount() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks))
        count += entry->d_name[0] != '.';
    ::closedir(tasks);
    return count;
}

// Writes of the environment made while another thread ran.
std::atomic<int> gWritesBesideThreads{0};

template <typename Function> Function real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// Every write of the environment in this program, the libraries' included,
// passes here first.
extern "C" int setenv(const char* name, const char* value, int overwrite) noexcept {
    static const auto next = real<int (*)(const char*, const char*, int)>("setenv");
    if (threadCount() != 1) ++gWritesBesideThreads;
    return next(name, value, overwrite);
}
extern "C" int unsetenv(const char* name) noexcept {
    static const auto next = real<int (*)(const char*)>("unsetenv");
    if (threadCount() != 1) ++gWritesBesideThreads;
    return next(name);
}
extern "C" int putenv(char* text) noexcept {
    static const auto next = real<int (*)(char*)>("putenv");
    if (threadCount() != 1) ++gWritesBesideThreads;
    return next(text);
}

namespace {

namespace fs = std::filesystem;

constexpr uid_t kUser = 12345;
// What a started copy of this program is to find as its outputs.
constexpr const char* kOutputsAtStart = "STAR_OUTPUTS_AT_START";
// What a started copy is to find held when its user's files name no list.
constexpr const char* kHeldOutputs = "STAR_OUTPUTS_HELD";
constexpr gid_t kGroup = 12346;

enum class Opener {
    Main,          // the engine opens on the main thread
    Asynchronous,  // the audio manager's asynchronous initialiser opens it
    MainThenAsync, // the main thread's opening first, then the initialiser's
};

struct Opening {
    const char* drivers = "alsa";
    const char* userLogLevel = nullptr; // ALSOFT_LOGLEVEL as the user set it
    const char* pulseLog = nullptr;     // PULSE_LOG as the user set it
    // The child's folders: XDG_CONFIG_HOME and HOME (empty: unset).
    std::function<void(const soundtest::TempDir&)> folders = {};
    Opener opener = Opener::Main;
    bool device = false; // a device opens (the null driver's)
    // As root, when the test runs as root (the folders another user's);
    // else the run is a user's.
    bool asRoot = false;
};

std::vector<std::string> environment() {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e)
        out.emplace_back(*e);
    return out;
}

// What the child wrote on fd 2 while its engine opened. Its own log lines
// are written there as their items' names, so the test reads items, not
// text. The child fails when it found a device, the environment after the
// opening is not what it was before, or it was written beside another thread.
std::string stderrOfEngineOpening(const soundtest::TempDir& dir, const Opening& opening) {
    const std::string out = dir / "stderr";
    const std::string alsaConf = dir / "alsa.conf";
    const std::string pulseConf = dir / "client.conf";
    std::ofstream(alsaConf).flush();
    std::ofstream(pulseConf) << "autospawn = no\n";
    fs::create_directories(dir / "home");
    // Whoever the child becomes reads the libraries' configurations here.
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const int status = startest::exitStatusOf([&] {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(1);
        ::setenv("ALSOFT_DRIVERS", opening.drivers, 1);
        ::setenv("ALSA_CONFIG_PATH", alsaConf.c_str(), 1);
        ::setenv("PULSE_CLIENTCONFIG", pulseConf.c_str(), 1);
        ::setenv("TMPDIR", dir.path.c_str(), 1); // the client's runtime folder
        ::setenv("HOME", (dir / "home").c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "PULSE_SERVER", "DISPLAY",
                                 "PULSE_LOG_SYSLOG", "PULSE_LOG_JOURNAL", "ALSOFT_LOGLEVEL", "PULSE_LOG"})
            ::unsetenv(name);
        if (opening.userLogLevel) ::setenv("ALSOFT_LOGLEVEL", opening.userLogLevel, 1);
        if (opening.pulseLog) ::setenv("PULSE_LOG", opening.pulseLog, 1);
        if (opening.folders) opening.folders(dir);
        // A run that stays root plays only through the OSS device or none,
        // whatever the list says (KeptEnvironment.h): a player's own run
        // is a user's.
        if (::geteuid() == 0 && !opening.asRoot &&
            (::chown((dir / "home").c_str(), kUser, kGroup) != 0 || ::setgroups(0, nullptr) != 0 ||
             ::setresgid(kGroup, kGroup, kGroup) != 0 || ::setresuid(kUser, kUser, kUser) != 0))
            ::_exit(1);
        ccSetLogSink([](const CCLogRecord& record) {
            const std::string line = std::string(ccLogItemName(record.item)) + "\n";
            (void)!::write(2, line.data(), line.size());
        });
        // The start's decision may set the environment (a root run's home
        // and GL cache) while main is the only thread; the openings never.
        (void)platform::becomeOwnerOfHome();
        const std::vector<std::string> before = environment();
        platform::audio::QuietDeviceOpen::quietMixerLog();
        if (opening.opener != Opener::Asynchronous) {
            auto engine = makeRef<CDSoundEngine>();
            if ((engine->init() || engine->functioning()) != opening.device) ::_exit(2);
        }
        if (opening.opener != Opener::Main) {
            CDAudioManager::initAsynchronously(CDModeEffectsOnly);
            CDAudioManager::end(); // waits for the initialiser
        }
        if (environment() != before) ::_exit(3);
        if (gWritesBesideThreads.load() != 0) ::_exit(4);
        ::_exit(0);
    });
    EXPECT_NE(status, 2) << (opening.device ? "the child found no device" : "the child found a device");
    EXPECT_NE(status, 3) << "the environment after the opening is not the user's";
    EXPECT_NE(status, 4) << "the environment was written while another thread ran";
    EXPECT_EQ(status, 0);
    std::ifstream in(out);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool hasPulse() {
    return ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD) ||
           ::dlopen("libpulse.so.0", RTLD_LAZY | RTLD_LOCAL);
}

// XDG_CONFIG_HOME a regular file: the client cannot make its folder there.
void configHomeIsAFile(const soundtest::TempDir& dir) {
    std::ofstream(dir / "config-file").flush();
    ::setenv("XDG_CONFIG_HOME", (dir / "config-file").c_str(), 1);
}

// HOME (or XDG_CONFIG_HOME) a folder of another user's, as sudo leaves it.
void usersFolder(const soundtest::TempDir& dir, const char* variable) {
    const std::string folder = dir / "user";
    fs::create_directories(folder);
    if (::chown(folder.c_str(), kUser, kGroup) != 0) ::_exit(1);
    ::setenv(variable, folder.c_str(), 1);
}

TEST(SoundEngineNoDevice, OnlyTheProgramsLineReachesStderr) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        Opening opening;
        const char* said;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"ALSA", {}, "SOUND_NO_DEVICE\n"},
        {"PulseAudio, its config home a file",
         {.drivers = "pulse", .folders = configHomeIsAFile},
         "SOUND_NO_DEVICE\n"},
        {"PulseAudio as root, the home another user's",
         {.drivers = "pulse", .folders = [](const auto& dir) { usersFolder(dir, "HOME"); }, .asRoot = true},
         "SOUND_NO_DEVICE\n",
         true},
        {"PulseAudio as root, the config home another user's",
         {.drivers = "pulse",
          .folders = [](const auto& dir) { usersFolder(dir, "XDG_CONFIG_HOME"); },
          .asRoot = true},
         "SOUND_NO_DEVICE\n",
         true},
        {"both, the main thread and then the asynchronous initialiser",
         {.drivers = "alsa,pulse", .folders = configHomeIsAFile, .opener = Opener::MainThenAsync},
         "SOUND_NO_DEVICE\nSOUND_NO_DEVICE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) continue; // a home of another user's needs root to make
        soundtest::TempDir dir;
        EXPECT_EQ(stderrOfEngineOpening(dir, c.opening), c.said);
        // Root's opening left nothing of root's in the user's folder.
        if (fs::exists(dir.path / "user")) {
            for (const auto& entry : fs::recursive_directory_iterator(dir.path / "user")) {
                struct stat st {};
                ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
                EXPECT_EQ(st.st_uid, kUser) << entry.path();
                EXPECT_EQ(st.st_gid, kGroup) << entry.path();
            }
        }
    }
}

// The initialiser's thread never changes the environment: opened there
// first, the mixer's own log level is not set (it reads it once), but the
// libraries beneath it are quiet, and the environment is the user's.
TEST(SoundEngineNoDevice, TheAsynchronousInitialiserLeavesTheEnvironmentAlone) {
    soundtest::TempDir dir;
    const std::string said = stderrOfEngineOpening(
        dir, {.drivers = "alsa,pulse", .folders = configHomeIsAFile, .opener = Opener::Asynchronous});
    EXPECT_NE(said.find("SOUND_NO_DEVICE\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
    EXPECT_EQ(said.find("pulse"), std::string::npos) << said;
}

TEST(SoundEngineNoDevice, AUsersLogLevelIsHonoured) {
    struct Case {
        const char* what;
        Opening opening;
        bool needsPulse;
    };
    const Case cases[] = {
        {"the mixer's", {.userLogLevel = "1"}, false},
        {"the PulseAudio client's",
         {.drivers = "pulse", .pulseLog = "0", .folders = configHomeIsAFile},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsPulse && !hasPulse()) continue;
        soundtest::TempDir dir;
        const std::string said = stderrOfEngineOpening(dir, c.opening);
        EXPECT_NE(said.find("SOUND_NO_DEVICE\n"), std::string::npos) << said;
        EXPECT_GT(said.size(), std::string("SOUND_NO_DEVICE\n").size()) << "the library's own error is heard";
    }
}

// Once a device opens, the mixer's threads run: no opening, on the main
// thread or the initialiser's, writes the environment then.
TEST(SoundEngineNoDevice, TheEnvironmentIsWrittenOnlyWhileOneThreadRuns) {
    for (const Opener opener : {Opener::Main, Opener::MainThenAsync}) {
        SCOPED_TRACE(opener == Opener::Main ? "the main thread" : "the main thread, then the initialiser");
        soundtest::TempDir dir;
        EXPECT_EQ(stderrOfEngineOpening(dir, {.drivers = "null", .opener = opener, .device = true}), "");
    }
}

// A program that plays through the engine leaves JACK's and PortAudio's
// outputs out of the mixer's choice from its start, before anything of its
// own runs, unless its user named them; a list without them already stays
// as it is. Each case is this program started again with the list given.
TEST(SoundEngineNoDevice, ItsStartLeavesTheSharedOutputsOut) {
    struct Case {
        const char* given; // null: unset
        const char* atStart;
    };
    const Case cases[] = {
        {nullptr, "-jack,-port,"},        {"pulse,", "pulse,"}, {"null", "null"}, {"jack,", "jack,"},
        {"-jack,-port,", "-jack,-port,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given ? c.given : "(unset)");
        std::vector<std::string> entries;
        for (const std::string& entry : environment())
            if (!entry.starts_with("ALSOFT_DRIVERS=") && !entry.starts_with(kOutputsAtStart))
                entries.push_back(entry);
        if (c.given) entries.push_back(std::string("ALSOFT_DRIVERS=") + c.given);
        entries.push_back(std::string(kOutputsAtStart) + "=" + c.atStart);
        std::vector<char*> pointers;
        for (std::string& entry : entries)
            pointers.push_back(entry.data());
        pointers.push_back(nullptr);
        std::string filter = "--gtest_filter=SoundEngineNoDevice.ItsStartLeavesTheSharedOutputsOutAsTheChild";
        std::string name = "sound_no_device";
        EXPECT_EQ(startest::exitStatusOf([&] {
                      char* argv[] = {name.data(), filter.data(), nullptr};
                      ::execve("/proc/self/exe", argv, pointers.data());
                      ::_exit(3);
                  }),
                  0);
    }
}

// A user's own sound configuration holds: `drivers = wave` in any of the
// mixer's configuration files a user has, in any form the mixer reads, gives
// a wave file, through a program's start before main and the game's start
// deciding whose run it is (a plain user's: unchanged). A file too large for
// the program to read is read whole by the mixer, and left to it. Where the
// mixer finds no list, the start leaves JACK and PortAudio out. Each case is
// this program started again as that user, with no ALSOFT_DRIVERS.
TEST(SoundEngineNoDevice, AUsersOwnConfigurationOfOutputsHolds) {
    using Pairs = std::vector<std::pair<const char*, std::string>>;
    struct Case {
        const char* what;
        Pairs files; // below the user's folder, each with its text
        Pairs variables = {};
        // What the start holds when the mixer finds no list (no wave file
        // is looked for then); null: the user's list holds.
        const char* held = nullptr;
    };
    soundtest::TempDir dir;
    const std::string user = dir / "user";
    const std::string wave = user + "/out.wav";
    // The user's file naming the wave output, its lines ended by `end`.
    const auto own = [&](const std::string& end, const std::string& drivers = "wave") {
        return "# the user's own" + end + "drivers = " + drivers + end + "[wave]" + end + "file = " + wave +
               end;
    };
    const std::string overOneMiB = "# " + std::string(1 << 20, 'x') + "\n";
    const Case cases[] = {
        {"~/.alsoftrc", {{"home/.alsoftrc", own("\n")}}},
        {"~/.config/alsoft.conf", {{"home/.config/alsoft.conf", own("\n")}}},
        {"$XDG_CONFIG_HOME/alsoft.conf",
         {{"config/alsoft.conf", own("\n")}},
         {{"XDG_CONFIG_HOME", user + "/config"}}},
        {"$XDG_CONFIG_DIRS",
         {{"dirs/alsoft.conf", own("\n")}},
         {{"XDG_CONFIG_DIRS", user + "/dirs:/etc/xdg"}}},
        {"$ALSOFT_CONF", {{"named.conf", own("\n")}}, {{"ALSOFT_CONF", user + "/named.conf"}}},
        {"lines ended by CR", {{"home/.alsoftrc", own("\r")}}},
        {"lines ended by CR LF", {{"home/.alsoftrc", own("\r\n")}}},
        {"${STAR_OUTPUT}, set to wave",
         {{"home/.alsoftrc", own("\n", "${STAR_OUTPUT}")}},
         {{"STAR_OUTPUT", "wave"}}},
        {"a file over 1 MiB", {{"home/.alsoftrc", overOneMiB + own("\n")}}},
        {"a later file over an earlier one",
         {{"home/.alsoftrc", "drivers = null\n"}, {"home/.config/alsoft.conf", own("\n")}}},
        {"`Drivers` first, in an earlier file: the mixer looks up `drivers`",
         {{"home/.alsoftrc", "Drivers = null\n"}, {"home/.config/alsoft.conf", own("\n")}},
         {},
         "-jack,-port,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(user);
        fs::create_directories(fs::path(user) / "home");
        for (const auto& [file, text] : c.files) {
            fs::create_directories((fs::path(user) / file).parent_path());
            std::ofstream(fs::path(user) / file, std::ios::binary) << text;
        }
        std::vector<std::string> entries;
        for (const std::string& entry : environment())
            if (!entry.starts_with("ALSOFT_") && !entry.starts_with("XDG_") && !entry.starts_with("HOME=") &&
                !entry.starts_with(kHeldOutputs))
                entries.push_back(entry);
        entries.push_back("HOME=" + user + "/home");
        entries.push_back(std::string(kOutputsAtStart) + "=" + wave);
        if (c.held) entries.push_back(std::string(kHeldOutputs) + "=" + c.held);
        for (const auto& [name, value] : c.variables)
            entries.push_back(std::string(name) + "=" + value);
        std::vector<char*> pointers;
        for (std::string& entry : entries)
            pointers.push_back(entry.data());
        pointers.push_back(nullptr);
        std::string filter =
            "--gtest_filter=SoundEngineNoDevice.AUsersOwnConfigurationOfOutputsHoldsAsTheChild";
        std::string name = "sound_no_device";
        EXPECT_EQ(startest::exitStatusOf([&] {
                      if (::geteuid() == 0) {
                          for (const auto& entry : fs::recursive_directory_iterator(user))
                              if (::lchown(entry.path().c_str(), kUser, kGroup) != 0) ::_exit(4);
                          if (::chown(user.c_str(), kUser, kGroup) != 0 ||
                              ::chown(dir.path.c_str(), kUser, kGroup) != 0 || ::setgroups(0, nullptr) != 0 ||
                              ::setresgid(kGroup, kGroup, kGroup) != 0 ||
                              ::setresuid(kUser, kUser, kUser) != 0)
                              ::_exit(4);
                      }
                      char* argv[] = {name.data(), filter.data(), nullptr};
                      ::execve("/proc/self/exe", argv, pointers.data());
                      ::_exit(3);
                  }),
                  0);
        if (c.held) continue;
        std::ifstream in(wave, std::ios::binary);
        char riff[4] = {};
        in.read(riff, sizeof riff);
        EXPECT_EQ(std::string(riff, sizeof riff), "RIFF") << "no wave file: the user's list did not hold";
    }
}

// The child of the test above: the game's start, then the engine's device
// (not opened where the mixer finds no list: which output it then reaches
// is the machine's).
TEST(SoundEngineNoDevice, AUsersOwnConfigurationOfOutputsHoldsAsTheChild) {
    if (!std::getenv(kOutputsAtStart) || !std::string_view(std::getenv(kOutputsAtStart)).ends_with(".wav"))
        GTEST_SKIP() << "started by AUsersOwnConfigurationOfOutputsHolds alone";
    ASSERT_TRUE(platform::runAsOwnerOfHome("sound_no_device"));
    if (const char* held = std::getenv(kHeldOutputs)) {
        EXPECT_STREQ(std::getenv("ALSOFT_DRIVERS"), held);
        return;
    }
    ASSERT_EQ(std::getenv("ALSOFT_DRIVERS"), nullptr) << std::getenv("ALSOFT_DRIVERS");
    auto engine = makeRef<CDSoundEngine>();
    EXPECT_TRUE(engine->init() || engine->functioning());
}

// The child of the test above it.
TEST(SoundEngineNoDevice, ItsStartLeavesTheSharedOutputsOutAsTheChild) {
    const char* expected = std::getenv(kOutputsAtStart);
    if (!expected || std::string_view(expected).ends_with(".wav"))
        GTEST_SKIP() << "started by ItsStartLeavesTheSharedOutputsOut alone";
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    EXPECT_STREQ(drivers, expected);
}

} // namespace
