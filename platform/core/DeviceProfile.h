#pragma once
// The devices the program can run as: the main screen's size in points and
// its scale, the interface idiom and the system version. The window backend
// sizes its window from the chosen profile; the engine derives its logical
// window and its resource variants from it.
//
// Profiles (portrait points, scale):
//   "tablet"       768 × 1024 @2  pad
//   "tablet-1x"    768 × 1024 @1  pad
//   "long-tablet"  834 × 1194 @2  pad    logical window 768 × 1099.5: long tablet
//   "small-phone"  320 × 480  @2  phone  logical window 320 × 480
//   "phone"        320 × 568  @2  phone  (the default; any desktop shows it)
//   "tall-phone"   375 × 812  @3  phone  aspect 2.17: tall-screen mode

#include <span>
#include <string>
#include <string_view>

#include "platform/core/Geometry.h"

namespace platform {

// The values of the interface-idiom query: 0 phone, 1 tablet.
enum class UserInterfaceIdiom : long { Phone = 0, Pad = 1 };

struct DeviceProfile {
    std::string name;
    Size screenSize;  // the main screen's bounds in points, portrait
    double scale = 1; // pixels per point of the main screen
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Phone;
    std::string systemVersion;  // dotted, as "15.0"
    double statusBarHeight = 0; // points, while the status bar is shown
};

std::span<const DeviceProfile> deviceProfiles();
// nullptr for an unknown name.
const DeviceProfile* findDeviceProfile(std::string_view name);
const DeviceProfile& defaultDeviceProfile();
// The names of all profiles, separated by ", " (for messages).
std::string deviceProfileNames();

// The device the program runs as: the default profile until a backend (or a
// test) sets another. Main thread only.
const DeviceProfile& currentDevice();
void setCurrentDevice(const DeviceProfile& profile);

} // namespace platform
