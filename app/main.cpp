// star_capture: the game. `star_capture --help` lists the options.
//
// Exit codes: 0 done, 1 the game could not start, 2 a bad command line.

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "app/AppController.h"
#include "app/AppState.h"
#include "app/StateFile.h"
#include "platform/audio/QuietDeviceOpen.h"
#include "platform/core/LaunchOptions.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"
#include "platform/core/UserDefaults.h"
#include "platform/privileged/HomeOwner.h"
#include "platform/services/Leaderboards.h"

namespace {

constexpr platform::OptionSpec kOptions[] = {
    {"--window-height", "pixels", "the window's height (shrunk to fit the screen)"},
    {"--stats", "", "show the director's statistics in the lower left corner"},
    {"--advertising", "", "turn the advertising setting on (shows the Video Trailer button)"},
    {"--state-file", "path", "keep the screen shown (and a legal move) in this file, for scripts"},
    {"--seed", "number", "deal and draw from a fixed random sequence, for scripts"},
};

// "quit" tells a script the program is done: the application's end (which
// writes what another copy's lock kept back, or says it is lost) and the
// stores' last tries come first, so nothing is written after it.
int endCleanly(std::optional<AppController>& app, app::StateFileWriter& stateFile) {
    app.reset();
    platform::UserDefaults::resetStandardUserDefaults();
    platform::LeaderboardService::resetShared();
    stateFile.write("quit");
    return 0;
}

constexpr const char* kSummary =
    "Star Capture: a capture game on the 121-hole star board, one player against the\n"
    "computer or two to six sharing the screen, and a Free Mode. Runs as a tablet unless\n"
    "--device says otherwise. Ends when the window closes, after --frames, or on\n"
    "SIGINT/SIGTERM/SIGHUP (unless started with it ignored, as under nohup); settings are\n"
    "kept in $XDG_CONFIG_HOME/star-capture/user-defaults.\n"
    "SIGUSR1 stands for the platform's memory warning, SIGUSR2 for a change of clock.";

// Digits only, in range.
bool parseNumber(const std::string& text, unsigned long limit, unsigned long* out) {
    if (text.empty() || text.size() > 10) return false;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > limit) return false;
    *out = value;
    return true;
}

// Every path of the command line made absolute, against the folder the
// program was started in, and the resource folder's default with them (in
// that folder where the program's own cannot be looked up): a root run that
// becomes the folders' owner goes on in their home (HomeOwner.h). A start
// again keeps the folder, and makes them so again. Empty, or why one cannot
// be (that folder is gone).
std::string makePathsAbsolute(platform::LaunchOptions& options) {
    const auto absolute = [](std::string_view option, const std::filesystem::path& path,
                             std::string* failed) {
        std::error_code ec;
        const std::filesystem::path made = path.empty() ? path : std::filesystem::absolute(path, ec);
        if (ec)
            *failed = std::string(option) + "=" + path.string() +
                      ": the folder it is given from cannot be found (" + ec.message() + ")";
        return made;
    };
    std::string failed;
    if (options.resourceRoot.empty())
        options.resourceRoot = platform::ResourceBundle::defaultMainBundleRoot();
    options.resourceRoot = absolute("--resources", options.resourceRoot, &failed);
    if (const auto found = options.own.find("--state-file"); found != options.own.end() && failed.empty())
        found->second = absolute(found->first, found->second, &failed).string();
    return failed;
}

} // namespace

int main(int argc, char** argv) {
    // Buffers from 128 KiB up (decoded images, pixel rows on their way to the
    // GL) are mapped and go straight back to the system when freed. glibc's
    // default raises that threshold after the first such free, and every later
    // image then stays in the heap after its upload, raising the peak.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    std::string error;
    auto options = platform::parseLaunchOptions(argc, argv, kOptions, &error);
    if (!options) {
        std::fprintf(stderr, "star_capture: %s\nTry star_capture --help.\n", error.c_str());
        return 2;
    }
    // The usage opens nothing: it needs no decision on whose the folders are.
    if (options->help) {
        std::fputs(platform::launchUsage("star_capture", kSummary, kOptions, kGameDefaultDevice).c_str(),
                   stdout);
        return 0;
    }
    // A root run that becomes the folders' owner goes on in their home: the
    // command line's paths still name what they named where it was started.
    if (const std::string failed = makePathsAbsolute(*options); !failed.empty()) {
        std::fprintf(stderr, "star_capture: %s\n", failed.c_str());
        return 1;
    }
    // Root with a user's home becomes that user before it opens anything
    // (the command line is only read so far): everything it makes there is
    // then the user's as made, and the kernel keeps it out of what the user
    // could not touch. The state file is one of the places written. A root
    // run keeps only the environment it needs, and starts again here with it
    // when it took anything out. Root that becomes the user stays behind as
    // a monitor that relays the run's output and signals, so the run holds
    // none of root's streams nor its terminal. A start with more rights than
    // its user becomes the user who started it.
    if (!platform::runAsOwnerOfHome("star_capture", options->value("--state-file").value_or(""),
                                    {.argv = argv, .closeInherited = true, .monitor = true}))
        return 1;
    AppConfig config;
    config.host = host::settingsFromLaunchOptions(*options);
    config.host.device = &gameDevice(*options);
    if (!config.host.backend.empty() && !host::findBackendDriver(config.host.backend)) {
        std::fprintf(stderr, "star_capture: unknown backend \"%s\"; known backends: %s\n",
                     options->backend.c_str(), host::backendDriverNames().c_str());
        return 2;
    }
    if (const auto state = options->value("--state-file")) {
        if (const std::string refusal = app::stateFileRefusal(*state); !refusal.empty()) {
            std::fprintf(stderr, "star_capture: %s\n", refusal.c_str());
            return 2;
        }
    }
    unsigned long number = 0;
    if (const auto height = options->value("--window-height")) {
        if (!parseNumber(*height, 65535, &number) || number == 0) {
            std::fprintf(stderr, "star_capture: --window-height needs a positive number of pixels\n");
            return 2;
        }
        config.host.windowHeight = static_cast<int>(number);
    }
    // The game's draws and the effects' each follow the seed on their own: how
    // many numbers the effects take depends on the frame timing, and must not
    // change the game a script replays.
    std::mt19937 seeded;
    std::mt19937 seededEffects;
    std::optional<platform::ScopedRandomSource> fixedRandom;
    std::optional<platform::ScopedEffectsRandomSource> fixedEffects;
    if (const auto seed = options->value("--seed")) {
        if (!parseNumber(*seed, 0xffffffffUL, &number)) {
            std::fprintf(stderr, "star_capture: --seed needs a number\n");
            return 2;
        }
        seeded.seed(static_cast<std::mt19937::result_type>(number));
        fixedRandom.emplace([&seeded] { return static_cast<long>(seeded() & 0x7fffffff); });
        std::seed_seq effectsSeed{static_cast<std::uint32_t>(number), 1u};
        seededEffects.seed(effectsSeed);
        fixedEffects.emplace([&seededEffects] { return static_cast<long>(seededEffects() & 0x7fffffff); });
        // The grid effects that do not reseed themselves draw from rand().
        std::srand(static_cast<unsigned>(number));
    }
    config.host.title = "Star Capture";
    config.advertising = options->flag("--advertising");
    config.displayStats = options->flag("--stats");

    // A script waits for the state file's "quit": one the run cannot write
    // ends the start, before any window.
    app::StateFileWriter stateFile(options->value("--state-file").value_or(""));
    if (const std::string failed = stateFile.start(); !failed.empty()) {
        std::fprintf(stderr, "star_capture: %s\n", failed.c_str());
        return 1;
    }

    // Still the only thread: the one moment the environment may change.
    platform::audio::QuietDeviceOpen::quietMixerLog();
    std::optional<AppController> app(std::in_place);
    if (!app->didFinishLaunchingWithOptions(config, &error)) {
        std::fprintf(stderr, "star_capture: %s\n", error.c_str());
        // The window lost as it opened: the game ends as a close ends it.
        if (host::windowLost()) return endCleanly(app, stateFile);
        if (const std::string why = platform::unreadableDisplayKey(); !why.empty())
            std::fprintf(stderr, "star_capture: %s\n", why.c_str());
        return 1;
    }
    std::string lastState;
    app->run({.frames = options->frames, .eachRefresh = [&](unsigned long) {
                  if (app->isTerminated()) return;
                  const std::string state = app::describeState(app->director(), app->navController());
                  if (state == lastState) return;
                  lastState = state;
                  stateFile.write(state);
              }});
    return endCleanly(app, stateFile);
}
