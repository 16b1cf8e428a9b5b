// The window's size for a device: its screen's pixels or the height asked
// for, never larger than the desktop can show.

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
        {&tablet, 0, PixelSize{1280, 1100}, {777, 1036}},
        {&tablet, 0, PixelSize{1024, 4000}, {960, 1280}},
        // A desktop smaller than the margin still gets a window.
        {&phone, 0, PixelSize{10, 10}, {1, 1}},
    };
    for (const Case& c : cases) {
        const PixelSize size = platform::fitWindowSize(*c.device, c.requestedHeight, c.desktop);
        EXPECT_EQ(size, c.expected) << c.device->name << " asked " << c.requestedHeight << ": " << size.width
                                    << "x" << size.height;
    }
}

} // namespace
