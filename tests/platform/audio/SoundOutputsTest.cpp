// Which outputs a run lets the sound library try: a list the user named is
// theirs, the library's own order leaves JACK and PortAudio out, and a run
// that stays root plays through OSS or nothing.

#include "platform/audio/SoundOutputs.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Outputs = std::optional<std::string>;
const Outputs kAsIs = std::nullopt;

TEST(SoundOutputs, ANamedListIsUsedAsNamedAndOnlyTheLibrarysOrderLeavesTheSharedOnesOut) {
    struct Case {
        const char* asked;  // ALSOFT_DRIVERS; null: unset
        Outputs configured; // the configuration files' list
        Outputs user;       // a run that does not stay root
        Outputs root;       // a run that stays root
    };
    const Case cases[] = {
        {nullptr, std::nullopt, "-jack,-port,", "oss"},
        {"", std::nullopt, "-jack,-port,", "oss"},
        {"pulse,", std::nullopt, kAsIs, "oss"},
        {"jack", std::nullopt, kAsIs, "oss"},
        {" jack ,pulse,", std::nullopt, kAsIs, "oss"},
        {"null", std::nullopt, kAsIs, "null"},
        {"alsa,null,oss,", std::nullopt, kAsIs, "null,oss"},
        {"-oss,null", std::nullopt, kAsIs, "null"},
        // The files' list holds where the variable leaves it a say.
        {nullptr, "wave", kAsIs, "oss"},
        {nullptr, "jack,", kAsIs, "oss"},
        {nullptr, " null , oss", kAsIs, "null,oss"},
        {"", "wave", "wave", "oss"},
        {"alsa", "wave", kAsIs, "oss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.asked ? c.asked : "(unset)") + " / " + c.configured.value_or("(none)"));
        EXPECT_EQ(platform::soundOutputs(c.asked, c.configured, false), c.user);
        EXPECT_EQ(platform::soundOutputs(c.asked, c.configured, true), c.root);
    }
}

// The files are read as the library reads them: the last line wins, an
// empty value takes it away, and only the top section counts.
TEST(SoundOutputs, TheConfigurationFilesDriversLineIsReadAsTheLibraryReadsIt) {
    struct Case {
        const char* text;
        Outputs before; // what earlier files left
        Outputs after;
    };
    const Case cases[] = {
        {"drivers = wave\n", std::nullopt, "wave"},
        {"  drivers=alsa,pulse  \r\n", std::nullopt, "alsa,pulse"},
        {"drivers = \"jack,\"  # mine\n", std::nullopt, "jack,"},
        {"drivers = 'oss'\n", std::nullopt, "oss"},
        {"drivers = alsa # the card\n", std::nullopt, "alsa "},
        {"drivers = wave\ndrivers = null\n", std::nullopt, "null"},
        {"[General]\ndrivers = wave\n", std::nullopt, "wave"},
        {"[wave]\ndrivers = wave\nfile = /tmp/x.wav\n", std::nullopt, std::nullopt},
        {"[wave]\nfile = x\n[general]\ndrivers = wave\n", std::nullopt, "wave"},
        {"[wave] junk\ndrivers = wave\n", std::nullopt, "wave"},
        {"# drivers = wave\nfrequency = 48000\n", "alsa", "alsa"},
        {"drivers =\n", "alsa", std::nullopt},
        {"drivers = \"\"\n", "alsa", std::nullopt},
        {"Drivers = wave\n", std::nullopt, std::nullopt},
        {"= wave\ndrivers\n", "alsa", "alsa"},
        {"", "alsa", "alsa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::configuredDrivers(c.text, c.before), c.after);
    }
}

TEST(SoundOutputs, ItemsAreSplitAtCommasWithTheirBlanksDropped) {
    const auto items = platform::soundOutputItems(" alsa ,\t-jack,, pulse ,");
    const std::vector<std::string_view> expected{"alsa", "-jack", "", "pulse", ""};
    EXPECT_EQ(items, expected);
}

} // namespace
