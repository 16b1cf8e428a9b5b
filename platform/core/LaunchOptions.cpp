/*
 * Turns a command line into LaunchOptions and builds the matching help text. Each "--name" or
 * "--name=value" argument is looked up first among the shared options and then among the program's
 * own, so an own spec that reuses a shared name is never reached. Shared values go into their own
 * fields, and a program's own go into the `own` map. The first bad argument ends parsing, with its
 * message in `error`. launchUsage walks the same shared table and then the program's own specs, so
 * the help lists what the parser accepts.
 */
#include "platform/core/LaunchOptions.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

// The order here is the order of the help text. The help for --device is empty because launchUsage
// builds that line from the profile names.
constexpr std::array<OptionSpec, 5> kSharedOptions{{
    {"--backend", "name", "\"sdl\" (a window; the default where there is a display) or \"headless\""},
    {"--device", "profile", ""}, // its help lists the profiles
    {"--resources", "dir", "the resource root (default: \"resources\" beside the program)"},
    {"--frames", "n", "end after n frames (default: run until the window closes)"},
    {"--help", "", "print these options and end"},
}};

// Digits only, at most nine of them (no sign, no spaces, no overflow).
std::optional<unsigned long> parseCount(std::string_view text) {
    // Nine digits keep the value below 10^9, which fits even a 32-bit unsigned long. "0" is
    // accepted and gives frames 0, which means no limit.
    if (text.empty() || text.size() > 9) return std::nullopt;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value;
}

// Matches by exact name, so "--frame" finds nothing. Returns nullptr when nothing matches.
const OptionSpec* findSpec(std::string_view name, std::span<const OptionSpec> specs) {
    const auto found =
        std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.name == name; });
    return found == specs.end() ? nullptr : &*found;
}

// A spec {"--frames", "n"} gives "--frames=<n>", and a flag gives its bare name. Error messages
// and the help both use this form.
std::string optionForm(const OptionSpec& spec) {
    std::string form(spec.name);
    if (!spec.value.empty()) form += "=<" + std::string(spec.value) + ">";
    return form;
}

} // namespace

// A flag given on the command line returns an empty string, which is not the same as nullopt (not
// given).
std::optional<std::string> LaunchOptions::value(std::string_view name) const {
    const auto found = own.find(name);
    if (found == own.end()) return std::nullopt;
    return found->second;
}

std::optional<LaunchOptions> parseLaunchOptions(int argc, const char* const* argv,
                                                std::span<const OptionSpec> own, std::string* error) {
    LaunchOptions options;
    auto fail = [&](std::string message) -> std::optional<LaunchOptions> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        // Null entries in argv are skipped instead of being read.
        if (!argv[i]) continue;
        const std::string_view arg = argv[i];
        // "-h" is the only single-dash form. Any other argument without "--" fails, including the
        // "tablet" left over from "--device tablet".
        if (arg == "-h") {
            options.help = true;
            continue;
        }
        if (!arg.starts_with("--")) return fail("unexpected argument \"" + std::string(arg) + "\"");
        // Splits at the first '=', so "--device=a=b" gives the name "--device" and the value
        // "a=b".
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const bool hasValue = equals != std::string_view::npos;
        const std::string value(hasValue ? arg.substr(equals + 1) : std::string_view{});

        const OptionSpec* spec = findSpec(name, kSharedOptions);
        const bool shared = spec != nullptr;
        if (!spec) spec = findSpec(name, own);
        if (!spec) return fail("unknown option \"" + std::string(name) + "\"");
        // A flag rejects any '=', even "--help=". An option that needs a value rejects both a bare
        // "--frames" and "--frames=".
        if (spec->value.empty()) {
            if (hasValue) return fail(std::string(name) + " takes no value");
        } else if (!hasValue || value.empty()) {
            return fail(std::string(name) + " needs a value: " + optionForm(*spec));
        }

        // When an option is repeated, the later value overwrites the earlier one, both in `own`
        // and in the shared fields.
        if (!shared) {
            options.own[std::string(name)] = value;
        } else if (name == "--backend") {
            options.backend = value;
        } else if (name == "--device") {
            options.device = findDeviceProfile(value);
            // An unknown profile fails with a message that lists every known name.
            if (!options.device)
                return fail("unknown device \"" + value + "\"; known devices: " + deviceProfileNames());
        } else if (name == "--resources") {
            options.resourceRoot = value;
        } else if (name == "--frames") {
            const auto frames = parseCount(value);
            if (!frames) return fail("--frames needs a number: --frames=<n>");
            options.frames = *frames;
        } else if (name == "--help") {
            options.help = true;
        }
    }
    return options;
}

std::string launchUsage(std::string_view program, std::string_view summary, std::span<const OptionSpec> own,
                        std::string_view defaultDevice) {
    // When the program gives no default device, the help names the platform's default profile.
    if (defaultDevice.empty()) defaultDevice = defaultDeviceProfile().name;
    std::string text = "usage: " + std::string(program) + " [options]\n";
    if (!summary.empty()) text += std::string(summary) + "\n";
    text += "\noptions:\n";
    const auto line = [&](const OptionSpec& spec, std::string_view help) {
        std::string form = "  " + optionForm(spec);
        // "  --frames=<n>" is 14 characters, so it is padded to 26 and its help starts in column
        // 27. A form of 26 or more characters puts its help on the next line, indented to the same
        // column.
        if (form.size() < 26)
            form.resize(26, ' ');
        else
            form += "\n" + std::string(26, ' ');
        text += form + std::string(help) + "\n";
    };
    for (const OptionSpec& spec : kSharedOptions) {
        if (spec.name == "--device") {
            line(spec, "the device to run as: " + deviceProfileNames() +
                           " (default: " + std::string(defaultDevice) + ")");
        } else if (spec.name == "--help") {
            // Shown as "--help, -h" so the single-dash form accepted by the parser appears in the
            // help.
            line({"--help, -h", "", ""}, spec.help);
        } else {
            line(spec, spec.help);
        }
    }
    for (const OptionSpec& spec : own)
        line(spec, spec.help);
    return text;
}

} // namespace platform
