// What a still screen costs: the whole process's CPU (every thread, the
// software rasteriser's included) while the game shows its main menu, and
// a Capture Mode board waiting for a player's move, in a real window on the
// real display-link loop at 30 frames per second, run as the game runs it
// (no frame count, so a still screen's display link sleeps). Each is
// measured drawing only the frames in which something shown changed (the
// game's way) and drawing every frame (the engine's default, the floor the
// game is compared with), in turns.
// The target: a still screen at most 5 % of a core.
//
// Needs a display (run it under tests/platform/sdl/run-under-xvfb.sh):
//   bench_app_idle_cpu <resource dir> [seconds per measure, default 3] [rounds, default 5]
// Prints, per screen and way of drawing, the median over the rounds of the
// CPU share of one core, CPU milliseconds per tick of the 30 frames a
// second (slept through or not) and frames drawn per second.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "app/AppState.h"
#include "engine/director/CCDirector.h"
#include "engine/host/EngineHost.h"
#include "game/model/CheckerPlayerType.h"
#include "game/screens/CaptureScene.h"
#include "platform/core/DeviceProfile.h"
#include "platform/core/UserDefaults.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Sample {
    double cpuShare = 0;    // of one core
    double cpuPerFrame = 0; // milliseconds per tick
    double drawnPerSecond = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

class Bench {
public:
    Bench(AppController& app, double seconds) : app_(app), seconds_(seconds) {}

    // Runs the real loop for `seconds` as the game does: with no frame
    // count, ended by a call.
    void runFor(double seconds) {
        platform::RunLoop::mainRunLoop()->performAfterDelay(this, seconds,
                                                            [] { host::EngineHost::current()->stop(); });
        app_.run({});
    }

    Sample measure(bool everyFrame) {
        CCDirector* director = app_.director();
        director->setDrawsEveryFrame(everyFrame);
        runFor(0.5); // settle into the way of drawing
        const std::uint64_t drawn = director->drawnFrames();
        const double cpu = cpuSeconds(), wall = wallSeconds();
        runFor(seconds_);
        const double cpuUsed = cpuSeconds() - cpu, wallUsed = wallSeconds() - wall;
        return {cpuUsed / wallUsed, cpuUsed * 1000 / (wallUsed * 30),
                static_cast<double>(director->drawnFrames() - drawn) / wallUsed};
    }

    void report(const char* screen, int rounds) {
        std::vector<double> share[2], perFrame[2], drawn[2];
        for (int r = 0; r < rounds; ++r)
            for (const bool every : {r % 2 == 0, r % 2 != 0}) {
                const Sample s = measure(every);
                share[every].push_back(s.cpuShare * 100);
                perFrame[every].push_back(s.cpuPerFrame);
                drawn[every].push_back(s.drawnPerSecond);
            }
        for (const bool every : {true, false})
            std::printf("%-14s %-24s %8.1f %% %10.2f ms %10.1f\n", screen,
                        every ? "every frame (floor)" : "changed frames only", median(share[every]),
                        median(perFrame[every]), median(drawn[every]));
        std::printf("%-14s %-24s %8.3f\n", screen, "ratio, changed / every",
                    median(share[false]) / median(share[true]));
        std::fflush(stdout);
    }

private:
    AppController& app_;
    double seconds_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <resource dir> [seconds per measure] [rounds]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;

    // A settings file of its own, past the first start's language screen.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("star-idle-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    platform::UserDefaults::setStandardUserDefaultsPath(dir / "user-defaults");
    platform::UserDefaults::standardUserDefaults().setInteger(0, "Lang");
    platform::UserDefaults::standardUserDefaults().setInteger(1, "Startup");

    AppConfig config;
    config.host.backend = "sdl";
    config.host.device = platform::findDeviceProfile("tablet");
    config.host.resourceRoot = argv[1];
    config.host.title = "Star Capture idle bench";
    AppController app;
    std::string error;
    if (!app.didFinishLaunchingWithOptions(config, &error)) {
        std::fprintf(stderr, "bench_app_idle_cpu: %s\n", error.c_str());
        return 1;
    }
    Bench bench(app, seconds);
    std::printf("whole process CPU, %.0f s per measure, median of %d, tablet window, 30 frames/s\n", seconds,
                rounds);
    std::printf("%-14s %-24s %10s %13s %10s\n", "screen", "drawing", "CPU", "CPU/tick", "drawn/s");

    bench.runFor(2); // the menu is up and still
    const std::string menuState = app::describeState(app.director(), app.navController());
    if (menuState.rfind("menu:main", 0) != 0)
        std::fprintf(stderr, "bench_app_idle_cpu: expected the main menu, the state is %s\n",
                     menuState.c_str());
    bench.report("main menu", rounds);

    // Two people at the board: nothing moves until one of them does.
    auto* seats = CheckerPlayerType::sharedCheckerPlayeType();
    seats->setNumberOfPlayer(2);
    seats->setPlayer(0, 1);
    seats->setPlayer(1, 1);
    app.director()->replaceScene(CaptureScene::sceneForDevice().get());
    bench.runFor(2.5); // play starts after 1.5 s
    const std::string boardState = app::describeState(app.director(), app.navController());
    if (boardState.rfind("capture:turn", 0) != 0)
        std::fprintf(stderr, "bench_app_idle_cpu: expected a turn, the state is %s\n", boardState.c_str());
    bench.report("capture board", rounds);

    app.applicationWillTerminate();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
