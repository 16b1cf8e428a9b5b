// An engine on a machine with no sound device: the program's one line
// (SOUND_NO_DEVICE) is all that reaches stderr, not the errors of the mixer
// and of ALSA beneath it; a user who set the mixer's log level hears it.
//
// Each case runs in a child process of its own, forked before anything in
// this program touched OpenAL (which reads its settings once per process).
// ALSA with an empty configuration knows no device, on any machine.

#include "sound/CDSoundEngine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/ccLog.h"
#include "tests/sound/SoundFixtures.h"
#include "tests/support/RunningCopies.h"

namespace {

// What the child wrote on fd 2 while its engine opened. Its own log lines
// are written there as their items' names, so the test reads items, not text.
std::string stderrOfEngineOpening(const soundtest::TempDir& dir, const char* userLogLevel) {
    const std::string out = dir / "stderr";
    const std::string alsaConf = dir / "alsa.conf";
    std::ofstream(alsaConf).flush();
    const bool ran = startest::inChildProcess([&] {
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(1);
        ::setenv("ALSOFT_DRIVERS", "alsa", 1);
        ::setenv("ALSA_CONFIG_PATH", alsaConf.c_str(), 1);
        if (userLogLevel)
            ::setenv("ALSOFT_LOGLEVEL", userLogLevel, 1);
        else
            ::unsetenv("ALSOFT_LOGLEVEL");
        ccSetLogSink([](const CCLogRecord& record) {
            const std::string line = std::string(ccLogItemName(record.item)) + "\n";
            (void)!::write(2, line.data(), line.size());
        });
        auto engine = makeRef<CDSoundEngine>();
        if (engine->init() || engine->functioning()) ::_exit(2); // a device after all
        ::_exit(0);
    });
    EXPECT_TRUE(ran) << "the child found a device, or failed";
    std::ifstream in(out);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SoundEngineNoDevice, OnlyTheProgramsLineReachesStderr) {
    soundtest::TempDir dir;
    EXPECT_EQ(stderrOfEngineOpening(dir, nullptr), "SOUND_NO_DEVICE\n");
}

TEST(SoundEngineNoDevice, AUsersLogLevelIsHonoured) {
    soundtest::TempDir dir;
    const std::string said = stderrOfEngineOpening(dir, "1");
    EXPECT_NE(said.find("SOUND_NO_DEVICE\n"), std::string::npos) << said;
    EXPECT_GT(said.size(), std::string("SOUND_NO_DEVICE\n").size()) << "the mixer's own error is heard";
}

} // namespace
