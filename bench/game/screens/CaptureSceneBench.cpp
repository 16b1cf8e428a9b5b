// The running Capture Mode scene, headless at tablet size: the time of one
// frame (run-loop pass with the delayed steps due, scheduler, drawing) while
// two computer seats play, as median and worst; and the longest frame of a
// whole computer-against-computer game, where each computer decision runs
// inside the frame that asks for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "tests/game/screens/CaptureGameFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The main thread's own processor time: what the game, the engine and the
// computer player cost a frame, without the waits a busy machine adds (the
// software renderer's own threads are not counted).
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void report(benchmark::State& state, std::vector<double> frames, std::vector<double> cpu) {
    if (frames.empty()) return;
    std::sort(frames.begin(), frames.end());
    std::sort(cpu.begin(), cpu.end());
    state.counters["median_ms"] = frames[frames.size() / 2] * 1e3;
    state.counters["worst_ms"] = frames.back() * 1e3;
    state.counters["main_cpu_median_ms"] = cpu[cpu.size() / 2] * 1e3;
    state.counters["main_cpu_worst_ms"] = cpu.back() * 1e3;
    state.counters["frames"] = static_cast<double>(frames.size());
}

// One frame of a game under way, again and again (a new game when one ends).
void BM_CaptureSceneFrame(benchmark::State& state) {
    auto game = std::make_unique<startest::CaptureGame>(
        startest::CaptureGameOptions{.device = "tablet", .seats = {2, 2}, .level = 3, .seed = 1});
    game->runFor(1.6);
    std::vector<double> frames, cpu;
    unsigned seed = 1;
    for (auto _ : state) {
        if (game->layer()->isGameOver()) {
            state.PauseTiming();
            game.reset();
            game = std::make_unique<startest::CaptureGame>(startest::CaptureGameOptions{
                .device = "tablet", .seats = {2, 2}, .level = 3, .seed = ++seed});
            game->runFor(1.6);
            state.ResumeTiming();
        }
        const auto start = Clock::now();
        const double cpuStart = threadSeconds();
        game->runFor(1.0 / 30);
        cpu.push_back(threadSeconds() - cpuStart);
        frames.push_back(seconds(Clock::now() - start));
    }
    report(state, std::move(frames), std::move(cpu));
}
BENCHMARK(BM_CaptureSceneFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

// Whole games between two computer seats: every frame of play timed, and the
// frame that ends the game apart.
void BM_ComputerGameLongestFrame(benchmark::State& state) {
    std::vector<double> frames, cpu, panel;
    unsigned seed = 100;
    for (auto _ : state) {
        startest::CaptureGame game({.device = "tablet", .seats = {2, 2}, .level = 3, .seed = ++seed});
        while (!game.layer()->isGameOver() && game.now() < 3000) {
            const auto start = Clock::now();
            const double cpuStart = threadSeconds();
            game.runFor(1.0 / 30);
            cpu.push_back(threadSeconds() - cpuStart);
            frames.push_back(seconds(Clock::now() - start));
            // The frame that opens the winner panel loads its dimmer and
            // draws its texts; the rest are the frames of play.
            if (game.layer()->isGameOver()) panel.push_back(cpu.back()), cpu.pop_back(), frames.pop_back();
        }
    }
    if (!panel.empty())
        state.counters["panel_cpu_worst_ms"] = *std::max_element(panel.begin(), panel.end()) * 1e3;
    report(state, std::move(frames), std::move(cpu));
}
BENCHMARK(BM_ComputerGameLongestFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
