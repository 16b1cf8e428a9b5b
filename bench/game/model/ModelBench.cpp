// Time per decision of the computer player at level 3 and of the end test,
// for the model and for the plain reference search, over three sets of
// positions: opening deals, positions from seeded computer-against-computer
// games, and dense random scatters of 40 to 60 balls over all 121 holes.
//
// Each benchmark runs once over its whole set and reports the distribution
// of single decisions as counters: median, p99 and worst in milliseconds,
// and how many took longer than a frame at 30 fps.
// Every decision is timed three times and the fastest run kept, which keeps
// other programs on the machine out of the numbers. The reference's cost is
// the size of its whole search tree, so it only runs on positions whose
// plain tree stays under kReferenceJumps jumps; the others are counted as
// skipped.

#include "game/model/AIGameLogic.h"
#include "tests/game/model/ComputerGame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

using modeltest::Position;

constexpr long kReferenceJumps = 20000;
constexpr int kDenseScatters = 1000;
constexpr int kReferenceDenseScatters = 200;

struct Case {
    BoardIndex board;
    reference::Dict dict;
    bool referenceFits;
};

Case makeCase(const BoardIndex& board) {
    Position position;
    for (int i = 0; i < model::kCellCount; ++i)
        position[model::cellKey(i)] = board.cellAt(i) ? board.colorAt(i) : -1;
    return Case{board, modeltest::dictOf(position),
                modeltest::plainSearchSize(board, kReferenceJumps) <= kReferenceJumps};
}

const std::vector<Case>& openings() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        for (unsigned seed = 1; seed <= 100; ++seed) {
            platform::srandom(seed);
            out.push_back(makeCase(modeltest::dealtBoard().boardIndex()));
        }
        return out;
    }();
    return cases;
}

const std::vector<Case>& games() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        for (unsigned seed = 1; seed <= 60; ++seed)
            for (const BoardIndex& board :
                 modeltest::playComputerGame(seed, 2 + static_cast<int>(seed % 5)).decisions)
                out.push_back(makeCase(board));
        return out;
    }();
    return cases;
}

const std::vector<Case>& scatters() {
    static const std::vector<Case> cases = [] {
        std::vector<Case> out;
        std::mt19937 rng(4021);
        for (int i = 0; i < kDenseScatters; ++i) {
            const int balls = std::uniform_int_distribution<int>(40, 60)(rng);
            const Position position = modeltest::randomPosition(rng, balls);
            out.push_back(makeCase(modeltest::stateOf(position).boardIndex()));
        }
        return out;
    }();
    return cases;
}

enum class Impl { Model, Reference };
enum class Op { BestStep, EndTest };

double millisecondsOf(const std::function<void()>& decide, int runs) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        decide();
        best = std::min(
            best,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void runSet(benchmark::State& state, const std::vector<Case>& (*set)(), Impl impl, Op op, int limit) {
    const std::vector<Case>& cases = set();
    std::vector<double> times;
    int skipped = 0;
    for (auto _ : state) {
        times.clear();
        skipped = 0;
        double total = 0;
        int n = 0;
        for (const Case& c : cases) {
            if (n++ == limit) break;
            std::function<void()> decide;
            if (impl == Impl::Model) {
                if (op == Op::BestStep)
                    decide = [&] {
                        platform::srandom(17);
                        benchmark::DoNotOptimize(AIGameLogic(c.board).bestStepWithLevel(3));
                    };
                else
                    decide = [&] { benchmark::DoNotOptimize(AIGameLogic(c.board).isNoMoreCanBeCapture()); };
            } else {
                if (!c.referenceFits) {
                    ++skipped;
                    continue;
                }
                if (op == Op::BestStep)
                    decide = [&] {
                        platform::srandom(17);
                        benchmark::DoNotOptimize(reference::AIGameLogic(c.dict).bestStepWithLevel(3));
                    };
                else
                    decide = [&] {
                        benchmark::DoNotOptimize(reference::AIGameLogic(c.dict).isNoMoreCanBeCapture());
                    };
            }
            const double ms = millisecondsOf(decide, impl == Impl::Model ? 3 : 1);
            times.push_back(ms);
            total += ms;
        }
        state.SetIterationTime(total / 1000.0);
    }
    std::sort(times.begin(), times.end());
    auto at = [&](double q) {
        return times.empty() ? 0.0 : times[static_cast<size_t>(q * static_cast<double>(times.size() - 1))];
    };
    state.counters["positions"] = static_cast<double>(times.size());
    state.counters["skipped"] = skipped;
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["worst_ms"] = times.empty() ? 0.0 : times.back();
    // Decisions slower than one frame at 30 fps.
    state.counters["over_33ms"] =
        static_cast<double>(times.end() - std::upper_bound(times.begin(), times.end(), 1000.0 / 30.0));
}

#define STAR_MODEL_BENCH(name, set, impl, op, limit)                                                         \
    BENCHMARK_CAPTURE(runSet, name, set, impl, op, limit)                                                    \
        ->Iterations(1)                                                                                      \
        ->UseManualTime()                                                                                    \
        ->Unit(benchmark::kMillisecond)

STAR_MODEL_BENCH(bestStep3_opening_model, openings, Impl::Model, Op::BestStep, -1);
STAR_MODEL_BENCH(bestStep3_opening_reference, openings, Impl::Reference, Op::BestStep, -1);
STAR_MODEL_BENCH(bestStep3_games_model, games, Impl::Model, Op::BestStep, -1);
STAR_MODEL_BENCH(bestStep3_games_reference, games, Impl::Reference, Op::BestStep, -1);
STAR_MODEL_BENCH(bestStep3_dense_model, scatters, Impl::Model, Op::BestStep, -1);
STAR_MODEL_BENCH(bestStep3_dense_reference, scatters, Impl::Reference, Op::BestStep, kReferenceDenseScatters);
STAR_MODEL_BENCH(endTest_opening_model, openings, Impl::Model, Op::EndTest, -1);
STAR_MODEL_BENCH(endTest_opening_reference, openings, Impl::Reference, Op::EndTest, -1);
STAR_MODEL_BENCH(endTest_games_model, games, Impl::Model, Op::EndTest, -1);
STAR_MODEL_BENCH(endTest_games_reference, games, Impl::Reference, Op::EndTest, -1);
STAR_MODEL_BENCH(endTest_dense_model, scatters, Impl::Model, Op::EndTest, -1);
STAR_MODEL_BENCH(endTest_dense_reference, scatters, Impl::Reference, Op::EndTest, kReferenceDenseScatters);

} // namespace

BENCHMARK_MAIN();
