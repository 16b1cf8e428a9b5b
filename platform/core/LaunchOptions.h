#pragma once
// The platform's own command-line options:
//   --device=<profile>   the device to run as (see DeviceProfile.h)
//   --resources=<dir>    the resource root (default: "resources" beside the
//                        executable)
// Both also take their value as the next argument. Other arguments are left
// for the program.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/DeviceProfile.h"

namespace platform {

struct LaunchOptions {
    const DeviceProfile* device = nullptr; // the default profile when not given
    std::filesystem::path resourceRoot;    // empty when not given
};

// Nothing, with the reason in `error`, for an unknown profile or an option
// that lacks its value.
std::optional<LaunchOptions> parseLaunchOptions(int argc, const char* const* argv,
                                                std::string* error = nullptr);

} // namespace platform
