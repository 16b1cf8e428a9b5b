#include "platform/core/LaunchOptions.h"

#include <string_view>

namespace platform {
namespace {

// Matches "--name=value" or "--name value"; advances `i` past what it used.
// Returns false when argv[i] is not this option; sets `missing` when the
// value is absent.
bool takeOption(std::string_view name, int argc, const char* const* argv, int& i, std::string& value,
                bool& missing) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with(name)) return false;
    const std::string_view rest = arg.substr(name.size());
    if (rest.empty()) {
        if (i + 1 >= argc) {
            missing = true;
        } else {
            value = argv[++i];
        }
        return true;
    }
    if (rest.front() != '=') return false;
    value = rest.substr(1);
    missing = value.empty();
    return true;
}

} // namespace

std::optional<LaunchOptions> parseLaunchOptions(int argc, const char* const* argv, std::string* error) {
    LaunchOptions options;
    options.device = &defaultDeviceProfile();
    auto fail = [&](std::string message) -> std::optional<LaunchOptions> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        std::string value;
        bool missing = false;
        if (takeOption("--device", argc, argv, i, value, missing)) {
            if (missing) return fail("--device needs a profile: " + deviceProfileNames());
            options.device = findDeviceProfile(value);
            if (!options.device)
                return fail("unknown device \"" + value + "\"; known devices: " + deviceProfileNames());
        } else if (takeOption("--resources", argc, argv, i, value, missing)) {
            if (missing) return fail("--resources needs a directory");
            options.resourceRoot = value;
        }
    }
    return options;
}

} // namespace platform
