// The running Capture Mode scene, headless at tablet size: the time of one
// frame (run-loop pass with the delayed steps due, scheduler, drawing) while
// two computer seats play, as median and worst; and the longest frame of a
// whole computer-against-computer game, where each computer decision runs
// inside the frame that asks for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "tests/game/screens/CaptureGameFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void report(benchmark::State& state, std::vector<double> frames) {
    if (frames.empty()) return;
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2] * 1e3;
    state.counters["worst_ms"] = frames.back() * 1e3;
    state.counters["frames"] = static_cast<double>(frames.size());
}

// One frame of a game under way, again and again (a new game when one ends).
void BM_CaptureSceneFrame(benchmark::State& state) {
    auto game = std::make_unique<startest::CaptureGame>(
        startest::CaptureGameOptions{.device = "tablet", .seats = {2, 2}, .level = 3, .seed = 1});
    game->runFor(1.6);
    std::vector<double> frames;
    unsigned seed = 1;
    for (auto _ : state) {
        if (game->layer()->isGameOver()) {
            state.PauseTiming();
            game.reset();
            game = std::make_unique<startest::CaptureGame>(
                startest::CaptureGameOptions{.device = "tablet", .seats = {2, 2}, .level = 3, .seed = ++seed});
            game->runFor(1.6);
            state.ResumeTiming();
        }
        const auto start = Clock::now();
        game->runFor(1.0 / 30);
        frames.push_back(seconds(Clock::now() - start));
    }
    report(state, std::move(frames));
}
BENCHMARK(BM_CaptureSceneFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

// Whole games between two computer seats: every frame timed.
void BM_ComputerGameLongestFrame(benchmark::State& state) {
    std::vector<double> frames;
    unsigned seed = 100;
    for (auto _ : state) {
        startest::CaptureGame game({.device = "tablet", .seats = {2, 2}, .level = 3, .seed = ++seed});
        while (!game.layer()->isGameOver() && game.now() < 3000) {
            const auto start = Clock::now();
            game.runFor(1.0 / 30);
            frames.push_back(seconds(Clock::now() - start));
        }
    }
    report(state, std::move(frames));
}
BENCHMARK(BM_ComputerGameLongestFrame)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BENCHMARK_MAIN();
