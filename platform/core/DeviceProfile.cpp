/*
 * Holds the fixed table of profiles and looks them up by name. The current device is a static
 * copy, made of "phone" on first use. setCurrentDevice overwrites that copy, so the table itself
 * never changes.
 */
#include "platform/core/DeviceProfile.h"

#include <array>

namespace platform {
namespace {

const std::array<DeviceProfile, 6> kProfiles{{
    {"tablet", {768, 1024}, 2, UserInterfaceIdiom::Pad, "15.0", 20},
    {"tablet-1x", {768, 1024}, 1, UserInterfaceIdiom::Pad, "15.0", 20},
    {"long-tablet", {834, 1194}, 2, UserInterfaceIdiom::Pad, "15.0", 24},
    {"small-phone", {320, 480}, 2, UserInterfaceIdiom::Phone, "15.0", 20},
    {"phone", {320, 568}, 2, UserInterfaceIdiom::Phone, "15.0", 20},
    {"tall-phone", {375, 812}, 3, UserInterfaceIdiom::Phone, "15.0", 44},
}};

DeviceProfile& current() {
    static DeviceProfile device = defaultDeviceProfile();
    return device;
}

} // namespace

std::span<const DeviceProfile> deviceProfiles() {
    return kProfiles;
}

const DeviceProfile* findDeviceProfile(std::string_view name) {
    for (const DeviceProfile& p : kProfiles) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

const DeviceProfile& defaultDeviceProfile() {
    // Dereferenced unchecked: "phone" is in kProfiles, so the lookup is non-null.
    return *findDeviceProfile("phone");
}

std::string deviceProfileNames() {
    std::string names;
    for (const DeviceProfile& p : kProfiles) {
        // A separator goes before every name but the first, giving "tablet, tablet-1x, …,
        // tall-phone".
        if (!names.empty()) names += ", ";
        names += p.name;
    }
    return names;
}

const DeviceProfile& currentDevice() {
    return current();
}
void setCurrentDevice(const DeviceProfile& profile) {
    current() = profile;
}

} // namespace platform
