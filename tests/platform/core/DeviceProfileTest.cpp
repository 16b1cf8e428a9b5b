/*
 * Checks the built-in device profiles and the parsing of launch options. The profile tests compare
 * the registry entry by entry against a table of expected values. They also switch the
 * process-wide current device and then put the default back. The option tests put a program name
 * in front of each argument list and parse it with two program options beside the shared ones.
 * They then check either the parsed fields or that parsing failed with a message, along with the
 * lookups for program options and the usage text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/DeviceProfile.h"
#include "platform/core/LaunchOptions.h"

using platform::DeviceProfile;
using platform::UserInterfaceIdiom;

namespace {

// The row count must equal the registry's size, so a profile added to the registry without a row
// here fails the first assertion.
TEST(DeviceProfiles, CoverEachLayoutTheGameKnows) {
    struct Case {
        const char* name;
        double width, height, scale;
        UserInterfaceIdiom idiom;
    };
    const Case cases[] = {
        {"tablet", 768, 1024, 2, UserInterfaceIdiom::Pad},
        {"tablet-1x", 768, 1024, 1, UserInterfaceIdiom::Pad},
        {"long-tablet", 834, 1194, 2, UserInterfaceIdiom::Pad},
        {"small-phone", 320, 480, 2, UserInterfaceIdiom::Phone},
        {"phone", 320, 568, 2, UserInterfaceIdiom::Phone},
        {"tall-phone", 375, 812, 3, UserInterfaceIdiom::Phone},
    };
    ASSERT_EQ(platform::deviceProfiles().size(), std::size(cases));
    for (const Case& c : cases) {
        const DeviceProfile* p = platform::findDeviceProfile(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        // The extra parentheses keep the comma inside the braces from splitting the macro
        // arguments.
        EXPECT_EQ(p->screenSize, (platform::Size{c.width, c.height})) << c.name;
        EXPECT_EQ(p->scale, c.scale) << c.name;
        EXPECT_EQ(p->idiom, c.idiom) << c.name;
        EXPECT_FALSE(p->systemVersion.empty());
        // Every profile must be portrait; for tall-phone, 375 is less than 812.
        EXPECT_LT(p->screenSize.width, p->screenSize.height) << "portrait";
    }
    // Only the tall phone is more than twice as long as wide.
    for (const DeviceProfile& p : platform::deviceProfiles())
        EXPECT_EQ(p.screenSize.height / p.screenSize.width > 2, p.name == "tall-phone") << p.name;
    // Lookup is by exact name, so the capitalised "Phone" finds nothing while "phone" exists.
    EXPECT_EQ(platform::findDeviceProfile("Phone"), nullptr);
    EXPECT_EQ(platform::defaultDeviceProfile().name, "phone");
}

// The current device is process-wide state: the test expects the default "phone" on entry and sets
// the default back at the end, so tests run after it, or a repeated run, start the same way.
TEST(DeviceProfiles, CurrentDeviceFollowsTheLastSetting) {
    EXPECT_EQ(platform::currentDevice().name, "phone");
    platform::setCurrentDevice(*platform::findDeviceProfile("tablet"));
    EXPECT_EQ(platform::currentDevice().idiom, UserInterfaceIdiom::Pad);
    platform::setCurrentDevice(platform::defaultDeviceProfile());
}

TEST(LaunchOptions, ParsesTheSharedAndOwnOptionsInTheEqualsFormOnly) {
    // An OptionSpec row holds the option name, a value placeholder and a help text. With a
    // placeholder the option needs the =value form, shown in usage as --window-height=<pixels>.
    // Without one it is a bare flag, so "--stats=yes" fails.
    const platform::OptionSpec own[] = {{"--window-height", "pixels", ""}, {"--stats", "", ""}};
    struct Case {
        std::vector<const char*> args;
        const char* device; // nullptr: parsing fails; "": no device given
        const char* resources = "";
        const char* backend = "";
        unsigned long frames = 0;
        bool help = false;
    };
    // Members a row leaves out take the defaults above, so {{}, ""} expects success with no
    // device, empty resource root and backend, zero frames and no help.
    const Case cases[] = {
        {{}, ""},
        {{"--device=tablet"}, "tablet"},
        {{"--device=tall-phone", "--resources=/data/res"}, "tall-phone", "/data/res"},
        {{"--backend=headless", "--frames=5"}, "", "", "headless", 5},
        {{"--backend=whatever"}, "", "", "whatever"}, // checked by whoever starts it
        {{"--stats", "--window-height=400", "--device=small-phone"}, "small-phone"},
        {{"--help"}, "", "", "", 0, true},
        {{"-h", "--device=tablet"}, "tablet", "", "", 0, true},
        {{"--frames=0"}, ""},
        // Space form, unknown options and stray words are errors.
        {{"--frames", "5"}, nullptr},
        {{"--device", "tall-phone"}, nullptr},
        {{"--frames"}, nullptr},
        {{"--resources"}, nullptr},
        {{"--devices=tablet"}, nullptr},
        {{"--verbose"}, nullptr},
        {{"tablet"}, nullptr},
        {{"--device=watch"}, nullptr},
        {{"--device="}, nullptr},
        {{"--frames=-1"}, nullptr},
        {{"--frames=5x"}, nullptr},
        {{"--frames=9999999999"}, nullptr},
        {{"--stats=yes"}, nullptr},
        {{"--help=me"}, nullptr},
        {{"--window-height"}, nullptr},
    };
    for (const Case& c : cases) {
        // argv[0] is the program name and is not parsed as an option, whereas a stray word such as
        // "tablet" after it is an error.
        std::vector<const char*> argv{"star"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string error;
        const auto options =
            platform::parseLaunchOptions(static_cast<int>(argv.size()), argv.data(), own, &error);
        std::string trace;
        for (const char* a : c.args)
            trace += std::string(a) + " ";
        // For a failing row only the failure and a non-empty message are checked; the other fields
        // of the result are not looked at.
        if (!c.device) {
            EXPECT_FALSE(options) << trace;
            EXPECT_FALSE(error.empty()) << trace;
            continue;
        }
        ASSERT_TRUE(options) << trace << ": " << error;
        // Without --device the program's own default applies, not the platform's.
        EXPECT_EQ(options->device ? options->device->name : "", c.device) << trace;
        EXPECT_EQ(options->resourceRoot, c.resources) << trace;
        EXPECT_EQ(options->backend, c.backend) << trace;
        EXPECT_EQ(options->frames, c.frames) << trace;
        EXPECT_EQ(options->help, c.help) << trace;
    }
}

TEST(LaunchOptions, KeepsTheProgramsOwnOptionsAndSaysWhatWentWrong) {
    const platform::OptionSpec own[] = {{"--window-height", "pixels", "the height"},
                                        {"--stats", "", "stats"}};
    const char* argv[] = {"star", "--stats", "--window-height=400"};
    const auto options = platform::parseLaunchOptions(3, argv, own);
    ASSERT_TRUE(options);
    // Program options are read back by name: flag for bare flags, value for options with a value,
    // and value gives nothing for a name that was neither given nor declared.
    EXPECT_TRUE(options->flag("--stats"));
    EXPECT_EQ(options->value("--window-height"), "400");
    EXPECT_FALSE(options->value("--ready-file"));

    // Parses the program name plus one argument, expects failure and returns the error text for
    // checking.
    const auto errorFor = [&](const char* arg) {
        const char* args[] = {"star", arg};
        std::string error;
        EXPECT_FALSE(platform::parseLaunchOptions(2, args, own, &error)) << arg;
        return error;
    };
    EXPECT_NE(errorFor("--device=watch").find("small-phone"), std::string::npos) << "lists the known devices";
    EXPECT_NE(errorFor("--frames").find("--frames=<n>"), std::string::npos) << "shows the form";
    EXPECT_NE(errorFor("--bogus").find("unknown option \"--bogus\""), std::string::npos);

    // Without a fourth argument the usage names "phone" as the default device.
    const std::string usage = platform::launchUsage("star", "What it does.", own);
    for (const char* expected :
         {"usage: star", "What it does.", "--backend=<name>", "--device=<profile>", "tall-phone",
          "--frames=<n>", "--help", "--window-height=<pixels>", "--stats"})
        EXPECT_NE(usage.find(expected), std::string::npos) << expected << " in\n" << usage;
    // Each program names the device it really runs as without --device.
    EXPECT_NE(usage.find("(default: phone)"), std::string::npos) << usage;
    // The fourth argument replaces the default shown, so only tablet appears.
    const std::string tabletUsage = platform::launchUsage("star", "", own, "tablet");
    EXPECT_NE(tabletUsage.find("(default: tablet)"), std::string::npos) << tabletUsage;
    EXPECT_EQ(tabletUsage.find("(default: phone)"), std::string::npos) << tabletUsage;
}

} // namespace
