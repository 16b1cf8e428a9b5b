// Start-up of the game against the least a program can do to show the same
// window: each run execs the program and waits for it to end; it ends right
// after its first frame (the game with --frames=1, its main menu drawn with
// the shared sprite sheet, the title, the buttons and their fonts loaded).
// Reported: wall time from exec to exit, and the child's peak resident
// memory. The targets: the game's first frame within 2× the baseline's time,
// its peak memory within 1.3× the baseline's. A third program, the baseline
// drawing one textured quad, shows what drawing anything costs.
//
// Needs a display (run it under tests/platform/sdl/run-under-xvfb.sh):
//   bench_app_startup <star_capture> <minimal_window> <resource dir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

std::string gGame, gMinimal, gResources, gConfig;
std::map<std::string, std::vector<double>> gSeconds, gPeakKiB;

// Runs the program once; false when it fails.
bool runOnce(const std::vector<std::string>& argv, double* seconds, long* peakKiB) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        setenv("XDG_CONFIG_HOME", gConfig.c_str(), 1);
        if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return false;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *peakKiB = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void firstFrame(benchmark::State& state, const std::string& name, const std::vector<std::string>& argv) {
    for (auto _ : state) {
        double seconds = 0;
        long peak = 0;
        if (!runOnce(argv, &seconds, &peak)) {
            state.SkipWithError("the program did not run (no display?)");
            return;
        }
        state.SetIterationTime(seconds);
        gSeconds[name].push_back(seconds);
        gPeakKiB[name].push_back(static_cast<double>(peak));
        state.counters["peak_KiB"] = static_cast<double>(peak);
    }
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_app_startup <star_capture> <minimal_window> <resource dir>\n");
        return 2;
    }
    gGame = argv[1];
    gMinimal = argv[2];
    gResources = argv[3];
    // The main menu, not the first start's language screen: the heavier screen.
    gConfig =
        (std::filesystem::temp_directory_path() / ("star-startup-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(gConfig + "/star-capture");
    std::ofstream(gConfig + "/star-capture/user-defaults")
        << "StarUserDefaults 1\ni\tLang\t0\ni\tStartup\t1\n";

    benchmark::RegisterBenchmark("FirstFrame/minimal_window",
                                 [](benchmark::State& s) { firstFrame(s, "minimal", {gMinimal}); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("FirstFrame/minimal_textured_quad",
                                 [](benchmark::State& s) {
                                     firstFrame(s, "quad", {gMinimal, "--textured-quad"});
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark(
        "FirstFrame/star_capture",
        [](benchmark::State& s) {
            firstFrame(s, "game", {gGame, "--device=tablet", "--frames=1", "--resources=" + gResources});
        })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(gConfig);

    const double time = median(gSeconds["game"]) / std::max(1e-9, median(gSeconds["minimal"]));
    const double memory = median(gPeakKiB["game"]) / std::max(1.0, median(gPeakKiB["minimal"]));
    std::printf("first frame: %.2f× the minimal window's (target ≤ 2); peak memory: %.2f× (target ≤ 1.3)\n",
                time, memory);
    // What drawing at all costs, whatever is drawn: the floor under the game.
    std::printf("one textured quad: peak memory %.2f× the minimal window's; the game's peak is %.2f× that\n",
                median(gPeakKiB["quad"]) / std::max(1.0, median(gPeakKiB["minimal"])),
                median(gPeakKiB["game"]) / std::max(1.0, median(gPeakKiB["quad"])));
    return 0;
}
