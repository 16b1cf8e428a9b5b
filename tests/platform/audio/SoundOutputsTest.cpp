// Which outputs a run lets the sound library try: a list the user named is
// theirs, the library's own order leaves JACK and PortAudio out, and a run
// that stays root plays through OSS or nothing.

#include "platform/audio/SoundOutputs.h"
#include "tests/sound/SoundFixtures.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

namespace {

using namespace std::string_literals;
using Outputs = std::optional<std::string>;
const Outputs kAsIs = std::nullopt;

TEST(SoundOutputs, ANamedListIsUsedAsNamedAndOnlyTheLibrarysOrderLeavesTheSharedOnesOut) {
    const platform::NamedOutputs kNothing;
    const platform::NamedOutputs kCannotTell{.cannotTell = true};
    struct Case {
        const char* asked;                 // ALSOFT_DRIVERS; null: unset
        platform::NamedOutputs configured; // what the configuration files name
        Outputs user;                      // a run that does not stay root
        Outputs root;                      // a run that stays root
    };
    const Case cases[] = {
        {nullptr, kNothing, "-jack,-port,", "oss"},
        {"", kNothing, "-jack,-port,", "oss"},
        {"pulse,", kNothing, kAsIs, "oss"},
        {"jack", kNothing, kAsIs, "oss"},
        {" jack ,pulse,", kNothing, kAsIs, "oss"},
        {"null", kNothing, kAsIs, "null"},
        {"alsa,null,oss,", kNothing, kAsIs, "null,oss"},
        {"-oss,null", kNothing, kAsIs, "null"},
        // The files' list holds where the variable leaves it a say; an
        // empty variable does, as the library reads its files then.
        {nullptr, {.list = "wave"}, kAsIs, "oss"},
        {nullptr, {.list = "jack,"}, kAsIs, "oss"},
        {nullptr, {.list = " null , oss"}, kAsIs, "null,oss"},
        {"", {.list = "wave"}, kAsIs, "oss"},
        {"alsa", {.list = "wave"}, kAsIs, "oss"},
        // What the files name cannot be told: the library chooses, but
        // never for a run that stays root.
        {nullptr, kCannotTell, kAsIs, "oss"},
        {"", kCannotTell, kAsIs, "oss"},
        {"null", kCannotTell, kAsIs, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.asked ? c.asked : "(unset)") + " / " +
                     (c.configured.cannotTell ? "(cannot tell)" : c.configured.list.value_or("(none)")));
        EXPECT_EQ(platform::soundOutputs(c.asked, c.configured, false), c.user);
        EXPECT_EQ(platform::soundOutputs(c.asked, c.configured, true), c.root);
    }
}

// The files are read as the library reads them: one entry for `drivers`
// in any case, spelt as first met and holding the last value, expanded;
// only the top section counts, and the lookup minds case.
TEST(SoundOutputs, TheConfigurationFilesDriversLineIsReadAsTheLibraryReadsIt) {
    using Entry = std::optional<platform::DriversEntry>;
    const Entry none;
    const auto drivers = [](const char* value) { return Entry{{"drivers", value}}; };
    const std::string longValue(300, 'w');
    const std::string twoFiftyFive(255, 'w');
    ScopedEnv set("STAR_TEST_OUTPUT", "wa");
    ScopedEnv unset("STAR_TEST_UNSET", nullptr);
    ScopedEnv setLong("STAR_TEST_LONG", longValue.c_str());
    struct Case {
        std::string text;
        Entry before; // what earlier files left
        Outputs named;
    };
    const Case cases[] = {
        {"drivers = wave\n", none, "wave"},
        {"  drivers=alsa,pulse  \r\n", none, "alsa,pulse"},
        {"drivers = \"jack,\"  # mine\n", none, "jack,"},
        {"drivers = 'oss'\n", none, "oss"},
        {"drivers = \"null\n", none, "null"},
        {"drivers = \"\" # mine\n", none, "\"\" "},
        {"drivers = '\"\"'\n", drivers("alsa"), std::nullopt},
        {"drivers = alsa # the card\n", none, "alsa "},
        {"drivers = wave\ndrivers = null\n", none, "null"},
        {"[General]\ndrivers = wave\n", none, "wave"},
        {"[wave]\ndrivers = wave\nfile = /tmp/x.wav\n", none, std::nullopt},
        {"[wave]\nfile = x\n[general]\ndrivers = wave\n", none, "wave"},
        {"[wave] junk\ndrivers = wave\n", none, "wave"},
        {"[wave]\n[%00x]\ndrivers = wave\n", none, "wave"},
        {"[wave]\n[x%00]\ndrivers = wave\n", none, std::nullopt},
        {"# drivers = wave\nfrequency = 48000\n", drivers("alsa"), "alsa"},
        {"drivers =\n", drivers("alsa"), std::nullopt},
        {"drivers = \"\"\n", drivers("alsa"), std::nullopt},
        {"= wave\ndrivers\n", drivers("alsa"), "alsa"},
        {"", drivers("alsa"), "alsa"},
        // Lines end at a CR as at a LF.
        {"# mine\rdrivers = wave\r", none, "wave"},
        {"# mine\r\ndrivers = wave\r\n[wave]\r\nfile = x\r\n", none, "wave"},
        // A NUL ends its line's text.
        {"drivers = null\0junk\n"s, none, "null"},
        {"drivers\0 = wave\n"s, drivers("alsa"), "alsa"},
        // $NAME and ${NAME}; unset, they give nothing, and an empty value
        // names nothing.
        {"drivers = ${STAR_TEST_OUTPUT}ve\n", none, "wave"},
        {"drivers = $STAR_TEST_OUTPUT,null\n", none, "wa,null"},
        {"drivers = $STAR_TEST_UNSET\n", drivers("alsa"), std::nullopt},
        {"drivers = ${STAR_TEST_OUTPUT}x$$y$-z${STAR_TEST_UNSET\n", none, "wax$y-z"},
        {"drivers = $${x}$\n", none, "${x}"},
        {"drivers = '$STAR_TEST_OUTPUT'\n", none, "wa"},
        // The key's case: one entry, spelt as first met.
        {"Drivers = wave\n", none, std::nullopt},
        {"Drivers = null\ndrivers = wave\n", none, std::nullopt},
        {"Drivers = null\ndrivers =\ndrivers = wave\n", none, std::nullopt},
        {"drivers = null\nDRIVERS = wave\n", none, "wave"},
        {"drivers = wave\n", Entry{{"Drivers", "null"}}, std::nullopt},
        {"DRIVERS = wave\n", drivers("null"), "wave"},
        // At most 255 characters of a value as written (its expansion may
        // be longer), and of a key, but for blanks.
        {"drivers = " + longValue + "\n", none, twoFiftyFive},
        {"drivers = \"" + longValue + "\"\n", none, twoFiftyFive},
        {"drivers = $STAR_TEST_LONG\n", none, longValue},
        {"drivers" + std::string(300, ' ') + "= wave\n", none, "wave"},
        {"drivers" + std::string(300, ' ') + "x = wave\n", drivers("alsa"), "alsa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        EXPECT_EQ(platform::driversNamed(platform::configuredDrivers(c.text, c.before)), c.named);
    }
}

// A file too large to read here is read whole by the library: what the
// files name then cannot be told, nothing is set for a user's run, and a run
// that stays root keeps to OSS.
TEST(SoundOutputs, AFileTooLargeToReadLeavesTheChoiceToTheLibrary) {
    soundtest::TempDir dir;
    const std::string named = dir / "alsoft.conf";
    const std::string elsewhere = dir / "none";
    ScopedEnv asked("ALSOFT_DRIVERS", nullptr);
    ScopedEnv home("HOME", elsewhere.c_str());
    ScopedEnv configHome("XDG_CONFIG_HOME", elsewhere.c_str());
    ScopedEnv configDirs("XDG_CONFIG_DIRS", elsewhere.c_str());
    ScopedEnv conf("ALSOFT_CONF", named.c_str());
    for (const bool tooLarge : {false, true}) {
        SCOPED_TRACE(tooLarge ? "over 1 MiB" : "small");
        std::ofstream(named) << "# " << std::string(tooLarge ? 1 << 20 : 1000, 'x') << "\ndrivers = null\n";
        const platform::NamedOutputs outputs = platform::namedSoundOutputs();
        EXPECT_EQ(outputs.cannotTell, tooLarge);
        EXPECT_EQ(outputs.list, tooLarge ? std::nullopt : Outputs("null"));
        platform::holdSoundOutputs(false);
        EXPECT_EQ(std::getenv("ALSOFT_DRIVERS"), nullptr);
        platform::holdSoundOutputs(true);
        EXPECT_STREQ(std::getenv("ALSOFT_DRIVERS"), tooLarge ? "oss" : "null");
        platform::forgetHeldSoundOutputs();
    }
}

TEST(SoundOutputs, ItemsAreSplitAtCommasWithTheirBlanksDropped) {
    const auto items = platform::soundOutputItems(" alsa ,\t-jack,, pulse ,");
    const std::vector<std::string_view> expected{"alsa", "-jack", "", "pulse", ""};
    EXPECT_EQ(items, expected);
}

} // namespace
