// star_demo: the demo scene run by the director at 30 frames per second, in a
// window or headless, with the application's life cycle wired as the game
// wires it (resigning pauses, becoming active resumes, the background stops
// the display link). `star_demo --help` lists the options.
//
// Exit codes: 0 done, 1 the engine could not start, 2 a bad command line.

#include <cstdio>
#include <fstream>
#include <string>

#include "engine/host/EngineHost.h"
#include "platform/core/LaunchOptions.h"
#include "tools/star_demo/DemoScene.h"

namespace {

constexpr platform::OptionSpec kDemoOptions[] = {
    {"--window-height", "pixels", "the window's height (shrunk to fit the screen)"},
    {"--ready-file", "path", "written once ten frames have been shown (for screenshot scripts)"},
    {"--stats", "", "show the director's statistics in the lower left corner"},
};

constexpr const char* kSummary =
    "Draws a scene of test nodes with the engine: a blue background, a red quad,\n"
    "a green hexagon, a black and white checker and a yellow touch pad that turns\n"
    "magenta when tapped. Ends when the window closes, after --frames, or on\n"
    "SIGINT/SIGTERM/SIGHUP; headless it ends after 300 frames unless --frames says otherwise.";

// Digits only, in range.
bool parseHeight(const std::string& text, int* out) {
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    *out = value;
    return value > 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto options = platform::parseLaunchOptions(argc, argv, kDemoOptions, &error);
    if (!options) {
        std::fprintf(stderr, "star_demo: %s\nTry star_demo --help.\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(platform::launchUsage("star_demo", kSummary, kDemoOptions).c_str(), stdout);
        return 0;
    }
    host::HostSettings settings = host::settingsFromLaunchOptions(*options);
    if (!settings.backend.empty() && !host::findBackendDriver(settings.backend)) {
        std::fprintf(stderr, "star_demo: unknown backend \"%s\"; known backends: %s\n",
                     options->backend.c_str(), host::backendDriverNames().c_str());
        return 2;
    }
    if (const auto height = options->value("--window-height");
        height && !parseHeight(*height, &settings.windowHeight)) {
        std::fprintf(stderr, "star_demo: --window-height needs a positive number of pixels\n");
        return 2;
    }
    settings.title = "star_demo";
    settings.displayStats = options->flag("--stats");
    // The demo's nodes are the engine's own, which mark their changes.
    settings.drawOnlyChangedFrames = true;

    const auto engine = host::EngineHost::start(settings, &error);
    if (!engine) {
        std::fprintf(stderr, "star_demo: %s\n", error.c_str());
        return 1;
    }
    engine->wireLifeCycle();
    CCDirectorDisplayLink* director = engine->director();
    const RefPtr<demo::DemoScene> scene = demo::DemoScene::node();
    if (!scene) {
        std::fprintf(stderr, "star_demo: the demo scene cannot be built\n");
        return 1;
    }
    director->runWithScene(scene.get());
    director->viewWillAppear(false);

    const std::string readyFile = options->value("--ready-file").value_or("");
    bool readyWritten = false;
    const unsigned long frames =
        engine->run({.frames = options->frames, .eachRefresh = [&](unsigned long shown) {
                         if (!readyWritten && !readyFile.empty() && shown >= 10) {
                             std::ofstream(readyFile) << shown << "\n";
                             readyWritten = true;
                         }
                     }});

    std::printf("star_demo: %lu frames on %s, %d taps on the pad, %d touches for the scene\n", frames,
                engine->backendName(), scene->pad()->taps(), scene->touchesSeen()[0]);
    return 0;
}
