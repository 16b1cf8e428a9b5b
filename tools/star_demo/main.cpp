// star_demo: the demo scene in a window, run by the director at 30 frames per
// second, with the application's life cycle wired as the game wires it
// (resigning pauses, becoming active resumes, the background stops the
// display link).
//
//   star_demo [--device=<profile>] [--window-height=<pixels>] [--frames=<n>]
//             [--ready-file=<path>] [--stats]
//
// --frames ends the program after that many frames; --ready-file is written
// once ten frames have been shown (for scripts that screenshot the window);
// --stats shows the director's statistics in the lower left corner.
// SIGTERM and SIGINT end it cleanly.

#include <dlfcn.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/director/CCDirector.h"
#include "engine/gl/CCGLView.h"
#include "platform/core/LaunchOptions.h"
#include "platform/core/RunLoop.h"
#include "platform/sdl/SdlBackend.h"
#include "tools/star_demo/DemoScene.h"

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onSignal(int) {
    stopRequested = true;
}

// Mesa's software driver leaks a few bytes when SDL unloads it at exit, which
// the leak checker of the sanitizer builds reports; keeping it loaded for the
// whole process spares that (and costs nothing: it is loaded anyway).
void pinSoftwareDriver() {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri",
                            "/usr/lib64/dri", "/usr/lib/dri"}) {
        if (dlopen((std::string(dir) + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE)) return;
    }
}

struct DemoOptions {
    int windowHeight = 0;
    unsigned long frames = 0; // 0: until the window closes
    std::string readyFile;
    bool stats = false;
};

bool parseNumber(std::string_view text, unsigned long* out) {
    if (text.empty() || text.size() > 9) return false;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    *out = value;
    return true;
}

// The demo's own options; the platform's are parsed by parseLaunchOptions.
bool parseDemoOptions(int argc, char** argv, DemoOptions* options, std::string* error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const auto value = [&](std::string_view name) -> std::optional<std::string_view> {
            if (arg.substr(0, name.size()) == name && arg.size() > name.size() && arg[name.size()] == '=')
                return arg.substr(name.size() + 1);
            return std::nullopt;
        };
        unsigned long number = 0;
        if (const auto v = value("--window-height")) {
            if (!parseNumber(*v, &number) || number == 0) {
                *error = "--window-height needs a positive number";
                return false;
            }
            options->windowHeight = static_cast<int>(number);
        } else if (const auto v = value("--frames")) {
            if (!parseNumber(*v, &number)) {
                *error = "--frames needs a number";
                return false;
            }
            options->frames = number;
        } else if (const auto v = value("--ready-file")) {
            options->readyFile = *v;
        } else if (arg == "--stats") {
            options->stats = true;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    const auto launch = platform::parseLaunchOptions(argc, argv, &error);
    DemoOptions options;
    if (!launch || !parseDemoOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "star_demo: %s\n", error.c_str());
        return 2;
    }
    pinSoftwareDriver();
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    auto backend = platform::SdlBackend::create(
        {.device = launch->device, .title = "star_demo", .windowHeight = options.windowHeight}, &error);
    if (!backend) {
        std::fprintf(stderr, "star_demo: %s\n", error.c_str());
        return 1;
    }
    platform::RunLoop loop(backend->clock());
    loop.setEventSource(backend.get());
    platform::RunLoop::setMainRunLoop(&loop);
    platform::Backend::setCurrent(backend.get());

    auto* director = static_cast<CCDirectorIOS*>(CCDirector::sharedDirector());
    backend->setLifeCycleHandler([&](platform::LifeCycleEvent event) {
        switch (event) {
        case platform::LifeCycleEvent::WillResignActive:
            director->pause();
            break;
        case platform::LifeCycleEvent::DidBecomeActive:
            director->resume();
            break;
        case platform::LifeCycleEvent::DidEnterBackground:
            director->stopAnimation();
            break;
        case platform::LifeCycleEvent::WillEnterForeground:
            director->startAnimation();
            break;
        case platform::LifeCycleEvent::WillTerminate:
            loop.stop();
            break;
        case platform::LifeCycleEvent::SignificantTimeChange:
            director->setNextDeltaTimeZero(true);
            break;
        case platform::LifeCycleEvent::DidReceiveMemoryWarning:
            director->purgeCachedData();
            break;
        }
    });

    const platform::Size screen = backend->viewBounds();
    const RefPtr<CCGLView> view = CCGLView::viewWithFrame(CGRectMake(0, 0, screen.width, screen.height));
    if (!view) return 1;
    director->setView(view.get());
    director->setAnimationInterval(1.0 / 30);
    director->setProjection(CCProjection2D);
    director->enableRetinaDisplay(backend->device().idiom == platform::UserInterfaceIdiom::Phone);
    view->layoutSubviews();

    const RefPtr<demo::DemoScene> scene = demo::DemoScene::node();
    if (!scene) {
        std::fprintf(stderr, "star_demo: the demo scene cannot be built\n");
        return 1;
    }
    director->setDisplayStats(options.stats);
    director->runWithScene(scene.get());
    director->viewWillAppear(false);

    // The loop's own check, between frames: the frame budget, the ready
    // marker and the signals.
    bool readyWritten = false;
    loop.scheduleTimer(&options, 1.0 / 60, true, [&] {
        const unsigned long frames = director->totalFrames();
        if (!readyWritten && !options.readyFile.empty() && frames >= 10) {
            std::ofstream(options.readyFile) << frames << "\n";
            readyWritten = true;
        }
        if (stopRequested || (options.frames && frames >= options.frames)) loop.stop();
    });
    loop.run();

    std::printf("star_demo: %lu frames, %d taps on the pad, %d touches for the scene\n",
                static_cast<unsigned long>(director->totalFrames()), scene->pad()->taps(),
                scene->touchesSeen()[0]);
    loop.cancelPreviousPerformRequests(&options);
    director->end();
    CCDirector::purgeSharedDirector();
    platform::Backend::setCurrent(nullptr);
    platform::RunLoop::setMainRunLoop(nullptr);
    return 0;
}
