// The window's size for a device: its screen's pixels or the height asked
// for, never larger than the desktop can show; the video drivers asked for.

#include <optional>

#include <gtest/gtest.h>

#include "platform/sdl/SdlBackend.h"

using platform::PixelSize;

namespace {

TEST(SdlWindowSize, FollowsTheDeviceAndFitsTheDesktop) {
    const platform::DeviceProfile& phone = *platform::findDeviceProfile("phone");   // 320 × 568 @2
    const platform::DeviceProfile& tablet = *platform::findDeviceProfile("tablet"); // 768 × 1024 @2
    struct Case {
        const platform::DeviceProfile* device;
        int requestedHeight;
        std::optional<PixelSize> desktop;
        PixelSize expected;
    };
    const Case cases[] = {
        {&phone, 0, std::nullopt, {640, 1136}},
        {&phone, 568, std::nullopt, {320, 568}},
        {&phone, 0, PixelSize{1920, 1200}, {640, 1136}},
        {&phone, 568, PixelSize{1280, 1100}, {320, 568}},
        // Taller than the desktop, asked for or not: clamped, aspect kept.
        {&phone, 2272, PixelSize{1280, 1100}, {584, 1036}},
        // Half the tablet's pixels (its screen at one pixel per point) when
        // that is at most 5% smaller than the fit; otherwise the fit itself.
        {&tablet, 0, PixelSize{1280, 1100}, {768, 1024}},
        {&tablet, 0, PixelSize{1280, 1131}, {768, 1024}},
        {&tablet, 0, PixelSize{1280, 1200}, {852, 1136}},
        {&tablet, 0, PixelSize{1024, 4000}, {960, 1280}},
        {&phone, 0, PixelSize{1280, 1000}, {527, 936}},
        // A desktop smaller than the margin still gets a window.
        {&phone, 0, PixelSize{10, 10}, {1, 1}},
    };
    for (const Case& c : cases) {
        const PixelSize size = platform::fitWindowSize(*c.device, c.requestedHeight, c.desktop);
        EXPECT_EQ(size, c.expected) << c.device->name << " asked " << c.requestedHeight << ": " << size.width
                                    << "x" << size.height;
    }
}

// SDL takes the drivers asked for as whole names in any case, so the
// backend must see the same list as asking for the driver SDL started.
TEST(SdlVideoDriverList, NamesTheDriverAsSdlReadsIt) {
    struct Case {
        const char* list;
        const char* driver;
        bool asked;
    };
    const Case cases[] = {
        {"offscreen", "offscreen", true},
        {"Offscreen", "offscreen", true},
        {"x11,OFFSCREEN", "offscreen", true},
        {"wayland,x11", "x11", true},
        {"x11", "offscreen", false},
        {"offscreen2,off", "offscreen", false},
        {"", "offscreen", false},
        {",", "offscreen", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::videoDriverAsked(c.list, c.driver), c.asked)
            << '"' << c.list << "\" for " << c.driver;
}

} // namespace
