// The running Capture Mode scene, headless: the time of one frame (run-loop
// pass with the delayed steps due, scheduler, drawing) while two computer
// seats play, as median and worst, on each layout with the engine's sprite
// batching on and off (off: one draw call per sprite, the floor the board
// had before); and the longest frame of a whole computer-against-computer
// game on the tablet, where each computer decision runs inside the frame that
// asks for it.
//
// The closing table sets, for each layout, the draw calls and the main
// thread's processor time of a frame batched beside the floor. The cases'
// repetitions run shuffled together, so a change in the machine's load falls
// on both sides alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "engine/gl/ccDrawCallCount.h"
#include "engine/gl/ccQuadBatch.h"
#include "tests/game/screens/CaptureGameFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The main thread's own processor time: what the game, the engine, the
// computer player and the GL's work on the calling thread cost a frame,
// without the waits a busy machine adds (the software renderer's own
// drawing threads are not counted).
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(benchmark::State& state, std::vector<double> frames, std::vector<double> cpu) {
    if (frames.empty()) return;
    state.counters["median_ms"] = median(frames) * 1e3;
    state.counters["worst_ms"] = *std::max_element(frames.begin(), frames.end()) * 1e3;
    state.counters["main_cpu_median_ms"] = median(cpu) * 1e3;
    state.counters["main_cpu_worst_ms"] = *std::max_element(cpu.begin(), cpu.end()) * 1e3;
    state.counters["frames"] = static_cast<double>(frames.size());
}

const char* const kLayouts[] = {"tablet", "phone", "small-phone"};

// Every frame of every repetition of a case, for the closing table.
struct CaseFrames {
    std::vector<double> mainCpu, wall, drawCalls;
};
std::map<std::pair<int, bool>, CaseFrames>& closingFrames() {
    static std::map<std::pair<int, bool>, CaseFrames> frames;
    return frames;
}

// Batching as the case asks for the length of one game.
struct ScopedBatching {
    explicit ScopedBatching(bool on) : was(ccgl::quadBatching()) { ccgl::setQuadBatching(on); }
    ~ScopedBatching() { ccgl::setQuadBatching(was); }
    bool was;
};

std::unique_ptr<startest::CaptureGame> newGame(const char* device, unsigned seed) {
    // Phones draw at retina scale, as the shell sets them up.
    auto game = std::make_unique<startest::CaptureGame>(
        startest::CaptureGameOptions{.device = device,
                                     .seats = {2, 2},
                                     .level = 3,
                                     .seed = seed,
                                     .retina = std::string(device) != "tablet"});
    game->runFor(1.6);
    return game;
}

// One frame of a game under way, again and again (a new game when one ends).
// Arguments: the layout (index into kLayouts) and batching (1 on, 0 off).
void BM_CaptureSceneFrame(benchmark::State& state) {
    const int layout = static_cast<int>(state.range(0));
    const bool batching = state.range(1) != 0;
    const ScopedBatching scoped(batching);
    unsigned seed = 1;
    auto game = newGame(kLayouts[layout], seed);
    std::vector<double> frames, cpu;
    CaseFrames& closing = closingFrames()[{layout, batching}];
    for (auto _ : state) {
        if (game->layer()->isGameOver()) {
            state.PauseTiming();
            game.reset();
            game = newGame(kLayouts[layout], ++seed);
            state.ResumeTiming();
        }
        const auto draws = CCDrawCallCount;
        const auto start = Clock::now();
        const double cpuStart = threadSeconds();
        game->runFor(1.0 / 30);
        cpu.push_back(threadSeconds() - cpuStart);
        frames.push_back(seconds(Clock::now() - start));
        closing.drawCalls.push_back(static_cast<double>(CCDrawCallCount - draws));
    }
    closing.mainCpu.insert(closing.mainCpu.end(), cpu.begin(), cpu.end());
    closing.wall.insert(closing.wall.end(), frames.begin(), frames.end());
    state.SetLabel(std::string(kLayouts[layout]) + (batching ? ", batched" : ", one draw per sprite"));
    report(state, std::move(frames), std::move(cpu));
}
BENCHMARK(BM_CaptureSceneFrame)
    ->ArgsProduct({{0, 1, 2}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300)
    ->Repetitions(3);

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

void printClosingTable() {
    const auto& all = closingFrames();
    bool header = false;
    for (int layout = 0; layout < static_cast<int>(std::size(kLayouts)); ++layout) {
        const auto batched = all.find({layout, true}), floor = all.find({layout, false});
        if (batched == all.end() || floor == all.end()) continue;
        if (!header) {
            std::printf("\nOne frame of the Capture board, batched beside the floor (one draw call per\n"
                        "sprite); medians over every frame of the interleaved runs\n\n");
            std::printf("%-12s %6s %6s   %9s %9s %6s   %9s %9s %6s\n", "", "draw", "calls", "main", "thread",
                        "CPU", "wall", "clock", "");
            std::printf("%-12s %6s %6s   %9s %9s %6s   %9s %9s %6s\n", "layout", "batch", "floor", "batch ms",
                        "floor ms", "ratio", "batch ms", "floor ms", "ratio");
            header = true;
        }
        const double cpuB = median(batched->second.mainCpu) * 1e3, cpuF = median(floor->second.mainCpu) * 1e3;
        const double wallB = median(batched->second.wall) * 1e3, wallF = median(floor->second.wall) * 1e3;
        std::printf("%-12s %6.0f %6.0f   %9.2f %9.2f %6.2f   %9.2f %9.2f %6.2f\n", kLayouts[layout],
                    median(batched->second.drawCalls), median(floor->second.drawCalls), cpuB, cpuF,
                    cpuB > 0 ? cpuF / cpuB : 0, wallB, wallF, wallB > 0 ? wallF / wallB : 0);
    }
    if (header) std::printf("\nratio: floor ÷ batched\n");
}

} // namespace

int main(int argc, char** argv) {
    benchsupport::MedianReporter reporter;
    if (!benchsupport::runInterleaved(argc, argv, reporter)) return 1;
    printClosingTable();
    return 0;
}
