#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/DeviceProfile.h"
#include "platform/core/LaunchOptions.h"

using platform::DeviceProfile;
using platform::UserInterfaceIdiom;

namespace {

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
        EXPECT_EQ(p->screenSize, (platform::Size{c.width, c.height})) << c.name;
        EXPECT_EQ(p->scale, c.scale) << c.name;
        EXPECT_EQ(p->idiom, c.idiom) << c.name;
        EXPECT_FALSE(p->systemVersion.empty());
        EXPECT_LT(p->screenSize.width, p->screenSize.height) << "portrait";
    }
    // Only the tall phone is more than twice as long as wide.
    for (const DeviceProfile& p : platform::deviceProfiles())
        EXPECT_EQ(p.screenSize.height / p.screenSize.width > 2, p.name == "tall-phone") << p.name;
    EXPECT_EQ(platform::findDeviceProfile("Phone"), nullptr);
    EXPECT_EQ(platform::defaultDeviceProfile().name, "phone");
}

TEST(DeviceProfiles, CurrentDeviceFollowsTheLastSetting) {
    EXPECT_EQ(platform::currentDevice().name, "phone");
    platform::setCurrentDevice(*platform::findDeviceProfile("tablet"));
    EXPECT_EQ(platform::currentDevice().idiom, UserInterfaceIdiom::Pad);
    platform::setCurrentDevice(platform::defaultDeviceProfile());
}

TEST(LaunchOptions, PicksTheDeviceAndResourcesAndRejectsWhatItCannotUse) {
    struct Case {
        std::vector<const char*> args;
        const char* device; // nullptr: parsing fails
        const char* resources;
    };
    const Case cases[] = {
        {{}, "phone", ""},
        {{"--device=tablet"}, "tablet", ""},
        {{"--device", "tall-phone", "--resources=/data/res"}, "tall-phone", "/data/res"},
        {{"--verbose", "--resources", "res", "--device=small-phone"}, "small-phone", "res"},
        {{"--devices=tablet"}, "phone", ""}, // not ours
        {{"--device=watch"}, nullptr, ""},
        {{"--device="}, nullptr, ""},
        {{"--device"}, nullptr, ""},
        {{"--resources"}, nullptr, ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"star"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string error;
        const auto options = platform::parseLaunchOptions(static_cast<int>(argv.size()), argv.data(), &error);
        const std::string trace = argv.size() > 1 ? argv[1] : "(none)";
        if (!c.device) {
            EXPECT_FALSE(options) << trace;
            EXPECT_FALSE(error.empty()) << trace;
            continue;
        }
        ASSERT_TRUE(options) << trace << ": " << error;
        EXPECT_EQ(options->device->name, c.device) << trace;
        EXPECT_EQ(options->resourceRoot, c.resources) << trace;
    }
    std::string error;
    const char* argv[] = {"star", "--device=watch"};
    platform::parseLaunchOptions(2, argv, &error);
    EXPECT_NE(error.find("small-phone"), std::string::npos) << "lists the known devices: " << error;
}

} // namespace
