#pragma once
// The command line of every program that runs the engine (the demo, and the
// game after it): the options they share, and each program's own.
//
// Shared options:
//   --backend=<name>     the platform backend ("sdl" a window, "headless" none)
//   --device=<profile>   the device to run as (see DeviceProfile.h)
//   --resources=<dir>    the resource root (default: "resources" beside the
//                        executable)
//   --frames=<n>         end after n frames (default: run until closed)
//   --help, -h           print the options and end
//
// Values are given in the "=" form only. A bare "--device tablet" would
// otherwise be read as a flag followed by a stray word; such a command line,
// an unknown option or a stray word is an error, never silently ignored, so
// a mistyped option cannot start the program in a state nobody asked for.

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/DeviceProfile.h"

namespace platform {

// One option of a program of its own.
struct OptionSpec {
    std::string_view name;  // with its dashes: "--window-height"
    std::string_view value; // the value's name in the usage ("pixels"); empty: a flag
    std::string_view help;  // one line
};

struct LaunchOptions {
    std::string backend; // empty when not given
    // nullptr when not given: the program's own default applies (the engine
    // host's is defaultDeviceProfile()).
    const DeviceProfile* device = nullptr;
    std::filesystem::path resourceRoot; // empty when not given
    unsigned long frames = 0;           // 0: no limit
    bool help = false;                  // --help was given: print usage() and end
    // The program's own options that were given: name → value ("" for a flag).
    std::map<std::string, std::string, std::less<>> own;

    // The value of one of the program's own options, if given.
    std::optional<std::string> value(std::string_view name) const;
    bool flag(std::string_view name) const { return own.contains(name); }
};

// Nothing, with the reason in `error`, for an unknown option, a stray word,
// an option with a missing or malformed value (space form included), or an
// unknown device. A program exits with code 2 on that. Backend names are
// checked by whoever starts the backend.
std::optional<LaunchOptions> parseLaunchOptions(int argc, const char* const* argv,
                                                std::span<const OptionSpec> own = {},
                                                std::string* error = nullptr);

// The help text: a usage line, `summary`, then every option, the program's
// own after the shared ones. `defaultDevice` names the device the program
// runs as without --device (empty: the platform's default profile).
std::string launchUsage(std::string_view program, std::string_view summary,
                        std::span<const OptionSpec> own = {}, std::string_view defaultDevice = {});

} // namespace platform
