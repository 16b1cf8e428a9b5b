// The model's fast search against the plain reference search, on many seeded
// random positions and on positions from computer-against-computer games:
// same chains, same safe squares, same end test, same moves and the same
// number of random draws.

#include "ComputerGame.h"
#include "game/model/AIGameLogic.h"
#include "game/model/FindNext.h"

#include <gtest/gtest.h>

using modeltest::Position;

namespace {

// The reference copies the board for every jump it tries and remembers
// nothing, so its cost is the size of the whole search tree: positions whose
// tree is larger than kReferenceJumps are left to the benchmarks. Sanitizer
// builds run a fortieth of the positions, with smaller trees.
#ifdef STAR_MODEL_DIFFERENTIAL_SHORT
constexpr int kScale = 40;
constexpr long kReferenceJumps = 1500;
#else
constexpr int kScale = 1;
constexpr long kReferenceJumps = 3000;
#endif

std::string describe(const Position& p) {
    std::string out;
    for (const auto& [key, color] : p)
        if (color != 0) out += key + "=" + std::to_string(color) + " ";
    return out;
}

// Every question FindNext answers, about every ball and a few other keys:
// empty cells, holes left out, keys of no hole.
void compareQuestions(const Position& position, std::mt19937& rng) {
    const GameState state = modeltest::stateOf(position);
    const reference::Dict dict = modeltest::dictOf(position);
    std::vector<std::string> keys = {"9-14-14", "0-4-13", "x"};
    for (const auto& [key, color] : position)
        if (color != 0 || std::uniform_int_distribution<int>(0, 15)(rng) == 0) keys.push_back(key);
    for (const std::string& key : keys) {
        FindNext fast(state.boardIndex());
        reference::FindNext slow(dict);
        const std::optional<MovePath> a = fast.startFindFromIndex(key);
        const std::optional<reference::Path> b = slow.startFindFromIndex(key);
        ASSERT_EQ(a.has_value(), b.has_value()) << key << " in " << describe(position);
        if (a) {
            ASSERT_TRUE(modeltest::samePath(*a, *b)) << key << " in " << describe(position);
        }
        ASSERT_EQ(fast.foundPath().size(), slow.foundPath.size()) << key;
        for (size_t i = 0; i < fast.foundPath().size(); ++i)
            ASSERT_TRUE(modeltest::samePath(fast.foundPath()[i], slow.foundPath[i])) << key;
        ASSERT_EQ(FindNext(state.boardIndex()).isCannotCapture(key),
                  reference::FindNext(dict).isCannotCapture(key))
            << key << " in " << describe(position);
        ASSERT_EQ(FindNext(state.boardIndex()).checkNoMotionOf(key),
                  reference::FindNext(dict).checkNoMotionOf(key))
            << key << " in " << describe(position);
    }
}

// The end test and one decision at `level`, from the same seed.
void compareDecision(const BoardIndex& board, const reference::Dict& dict, int level, unsigned seed) {
    ASSERT_EQ(AIGameLogic(board).isNoMoreCanBeCapture(), reference::AIGameLogic(dict).isNoMoreCanBeCapture());
    platform::srandom(seed);
    const std::optional<MovePath> a = AIGameLogic(board).bestStepWithLevel(level);
    const long afterFast = platform::random();
    platform::srandom(seed);
    const std::optional<reference::Path> b = reference::AIGameLogic(dict).bestStepWithLevel(level);
    const long afterSlow = platform::random();
    ASSERT_EQ(a.has_value(), b.has_value());
    if (a) {
        ASSERT_TRUE(modeltest::samePath(*a, *b)) << "level " << level << " seed " << seed;
    }
    ASSERT_EQ(afterFast, afterSlow) << "the same number of draws";
}

struct Mix {
    const char* name;
    int positions;
    int minBalls, maxBalls;
    int maxMissing;     // holes left out of the board
    bool everyQuestion; // FindNext's questions about every cell, not only the decision
};

const Mix kMixes[] = {
    {"sparse", 1500, 1, 20, 0, true},
    {"middling", 800, 20, 40, 0, false},
    {"dense", 800, 40, 60, 0, false},
    {"very dense", 300, 60, 110, 0, false},
    {"with holes missing", 500, 2, 40, 40, true},
};

TEST(DifferentialTest, RandomPositions) {
    std::mt19937 rng(20240613);
    for (const Mix& mix : kMixes) {
        SCOPED_TRACE(mix.name);
        int compared = 0;
        const int positions = mix.positions / kScale;
        for (int i = 0; i < positions; ++i) {
            const int balls = std::uniform_int_distribution<int>(mix.minBalls, mix.maxBalls)(rng);
            const int missing = std::uniform_int_distribution<int>(0, mix.maxMissing)(rng);
            const Position position = modeltest::randomPosition(rng, balls, missing);
            // Levels 0 to 3, and now and then one above.
            const int level = std::uniform_int_distribution<int>(0, 4)(rng) == 4
                                  ? std::uniform_int_distribution<int>(4, 9)(rng)
                                  : std::uniform_int_distribution<int>(0, 3)(rng);
            const unsigned seed = static_cast<unsigned>(rng());
            const GameState state = modeltest::stateOf(position);
            if (modeltest::plainSearchSize(state.boardIndex(), kReferenceJumps) > kReferenceJumps) continue;
            ++compared;
            if (mix.everyQuestion) compareQuestions(position, rng);
            compareDecision(state.boardIndex(), modeltest::dictOf(position), level, seed);
            if (HasFatalFailure()) return;
        }
        // A good share of every mix is small enough for the reference.
        EXPECT_GE(compared, positions / 4) << compared << " of " << positions << " compared";
        RecordProperty(mix.name, compared);
    }
}

TEST(DifferentialTest, PositionsFromComputerGames) {
    for (unsigned seed = 1; seed <= 60 / static_cast<unsigned>(kScale) + 1; ++seed) {
        const int seats = 2 + static_cast<int>(seed % 5);
        const modeltest::GameRecord game =
            modeltest::playComputerGame(seed, seats, static_cast<int>(seed % 4));
        for (const BoardIndex& board : game.decisions) {
            Position position;
            for (int i = 0; i < model::kCellCount; ++i)
                position[model::cellKey(i)] = board.colorAt(i);
            compareDecision(board, modeltest::dictOf(position), 3, seed * 7919);
            if (HasFatalFailure()) return;
        }
    }
}

} // namespace
