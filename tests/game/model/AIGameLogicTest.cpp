/*
 * Tests AIGameLogic's choice of a move: how many balls it samples from the pool at each level,
 * which capture it prefers, what it does when no capture exists, and its end-of-game test.
 * ScriptedRandom swaps the random source for a fixed list of draws, so a test can predict which
 * balls are drawn and check that every draw was used. poolOf builds pools from the first cells of
 * the table. Other tests seed the shared generator with srandom instead, so their runs repeat but
 * their draws are not spelled out.
 */
#include "game/model/AIGameLogic.h"

#include "ModelTestSupport.h"
#include "game/model/Deal.h"
#include "platform/core/Random.h"

#include <gtest/gtest.h>

#include <deque>

using modeltest::Balls;
using modeltest::boardWith;
using modeltest::keysOf;
using Keys = std::vector<std::string>;

namespace {

// Plays back a script of random() values; running past its end fails.
class ScriptedRandom {
public:
    // Each random() call takes the next scripted value. An empty script records a non-fatal
    // failure and returns 0 so the test can go on. values_ is declared before scope_, so it is
    // built before the installed source can draw from it.
    explicit ScriptedRandom(std::deque<long> values)
        : values_(std::move(values)), scope_([this] {
              if (values_.empty()) {
                  ADD_FAILURE() << "random() drawn past the script";
                  return 0L;
              }
              long v = values_.front();
              values_.pop_front();
              return v;
          }) {}
    // A test that checks this is 0 proves the code under test made exactly as many draws as were
    // scripted.
    size_t left() const { return values_.size(); }

private:
    std::deque<long> values_;
    platform::ScopedRandomSource scope_;
};

// Cells are taken in table order and coloured 1 to 6 in turn, so cell 7 gets colour 1 + 7 % 6 = 2.
std::vector<Board> poolOf(int n) {
    std::vector<Board> pool;
    for (int i = 0; i < n; ++i) {
        const model::Cube& c = model::cellAt(i);
        pool.emplace_back(c.x, c.y, c.z, 1 + i % 6);
    }
    return pool;
}

TEST(AIGameLogicTest, SampleSizeByLevelAndPool) {
    struct Case {
        int level, pool, sample;
    };
    // The expected sizes follow pool * (level + 1) / 4, raised to at least 5 and capped at the
    // pool. For example, level 1 with a pool of 11 gives 22 / 4 = 5, and level 2 with a pool of 6
    // gives 18 / 4 = 4, raised to 5.
    const Case cases[] = {
        {0, 60, 15}, {0, 20, 5},  {0, 19, 5}, {0, 5, 5},   {0, 4, 4},    {0, 1, 1},   {0, 0, 0},
        {1, 60, 30}, {1, 10, 5},  {1, 11, 5}, {1, 12, 6},  {1, 9, 5},    {1, 4, 4},   {2, 60, 45},
        {2, 7, 5},   {2, 8, 6},   {2, 6, 5},  {2, 5, 5},   {2, 3, 3},    {3, 60, 60}, {3, 5, 5},
        {3, 2, 2},   {4, 60, 60}, {4, 6, 6},  {7, 30, 30}, {1000, 9, 9},
    };
    AIGameLogic logic{BoardIndex()};
    // Only the sizes are checked, so any seed works; seeding keeps the draws repeatable.
    platform::srandom(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", pool " << c.pool);
        std::vector<Board> pool = poolOf(c.pool);
        const std::vector<Board> sample = logic.selectBallFrom(pool, c.level);
        EXPECT_EQ(sample.size(), static_cast<size_t>(c.sample));
        // selectBallFrom takes the pool by reference and removes every ball it draws.
        EXPECT_EQ(pool.size(), static_cast<size_t>(c.pool - c.sample));
    }
}

TEST(AIGameLogicTest, SampleDrawsRandomModuloThePoolAndRemovesEachDraw) {
    AIGameLogic logic{BoardIndex()};
    std::vector<Board> pool = poolOf(6);
    // A copy is kept because the draws empty the pool.
    const std::vector<Board> all = pool;
    ScriptedRandom script({7, 0, 2147483647, 3, 9});
    const std::vector<Board> sample = logic.selectBallFrom(pool, 0);
    // 7 % 6 = 1; 0 % 5 = 0; (2^31 - 1) % 4 = 3; 3 % 3 = 0; 9 % 2 = 1.
    EXPECT_EQ(sample, (std::vector<Board>{all[1], all[0], all[5], all[2], all[4]}));
    // Each index is taken in the pool as it stands after earlier removals, and the rest keep their
    // order. After all[1] goes, index 0 is all[0]; after that, index 3 of {2,3,4,5} is all[5]; and
    // so on, until only all[3] is left.
    EXPECT_EQ(pool, (std::vector<Board>{all[3]}));
    EXPECT_EQ(script.left(), 0u);
}

TEST(AIGameLogicTest, LevelAboveThreeStopsDrawingWhenThePoolIsEmpty) {
    // Level 5 asks for 6 * 6 / 4 = 9 of 6 balls: six draws, then it stops.
    {
        AIGameLogic logic{BoardIndex()};
        std::vector<Board> pool = poolOf(6);
        // Exactly six draws are scripted, so a seventh draw would fail the test.
        ScriptedRandom script({0, 0, 0, 0, 0, 0});
        EXPECT_EQ(logic.selectBallFrom(pool, 5).size(), 6u);
        EXPECT_TRUE(pool.empty());
        EXPECT_EQ(script.left(), 0u);
    }

    // And a whole decision at that level still finds the capture.
    const GameState state = boardWith({{"9-9-9", 1}, {"9-10-10", 2}});
    // The number of draws at this level is not pinned here, so the generator is seeded rather than
    // scripted. The only capture is 9-9-9 over 9-10-10 onto 9-11-11. The path lists the landing
    // first and the moving ball last.
    platform::srandom(3);
    EXPECT_EQ(keysOf(*AIGameLogic(state.boardIndex()).bestStepWithLevel(9)), Keys({"9-11-11", "9-9-9"}));
}

// 9-5-5 has a chain of two jumps; 5-5-9 and 9-6-6 one jump each; 7-12-14,
// 9-8-8 and 11-14-12 none. Enumeration order:
// 5-5-9, 7-12-14, 9-5-5, 9-6-6, 9-8-8, 11-14-12.
const Balls kChainsOfOneAndTwo = {{"5-5-9", 1}, {"7-12-14", 2}, {"9-5-5", 3},
                                  {"9-6-6", 4}, {"9-8-8", 5},   {"11-14-12", 6}};

TEST(AIGameLogicTest, LevelThreeTakesTheLongestChainOnTheBoard) {
    const GameState state = boardWith(kChainsOfOneAndTwo);
    // Level 3 samples the whole pool, so every seed must give the same answer.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        platform::srandom(seed);
        std::optional<MovePath> path = AIGameLogic(state.boardIndex()).bestStepWithLevel(3);
        ASSERT_TRUE(path);
        // The ball on 9-5-5 jumps 9-6-6 onto 9-7-7, then jumps 9-8-8 onto 9-9-9. This two-jump
        // chain is the longest on the board.
        EXPECT_EQ(keysOf(*path), Keys({"9-9-9", "9-7-7", "9-5-5"}));
        EXPECT_EQ(path->back(), Board(9, 5, 5, 3)) << "the ball keeps its colour";
        EXPECT_EQ(path->front().color(), 0);
    }
}

TEST(AIGameLogicTest, LowLevelTakesTheBestOfItsSampleAndTiesGoToTheFirstDrawn) {
    const GameState state = boardWith(kChainsOfOneAndTwo);
    {
        // Level 0 samples 5 of 6; the script leaves out 9-5-5. The two
        // one-jump chains tie and the first drawn, 5-5-9's, wins.
        ScriptedRandom script({0, 0, 1, 1, 1});
        // Trace, taking each draw modulo the pool size: 0 takes 5-5-9, 0 takes 7-12-14, 1 takes
        // 9-6-6, 1 takes 9-8-8 and 1 takes 11-14-12. That leaves only 9-5-5 undrawn.
        EXPECT_EQ(keysOf(*AIGameLogic(state.boardIndex()).bestStepWithLevel(0)), Keys({"13-5-1", "5-5-9"}));
    }
    {
        // Drawn the other way round, 9-6-6 comes first.
        ScriptedRandom script({3, 0, 0, 1, 1});
        // Trace: 3 % 6 takes 9-6-6, 0 takes 5-5-9, 0 takes 7-12-14, 1 takes 9-8-8 and 1 takes
        // 11-14-12. 9-5-5 is again left out.
        EXPECT_EQ(keysOf(*AIGameLogic(state.boardIndex()).bestStepWithLevel(0)), Keys({"9-10-10", "9-6-6"}));
    }
    {
        // A pass without a capture is followed by a pass over the rest of the
        // pool. Pool: 1-5-13, 7-12-14, 9-5-5, 9-6-6, 11-14-12, 13-17-13,
        // 17-13-5. Pass 1 (5 of 7) leaves 9-5-5 and 9-6-6; pass 2 draws
        // 9-6-6, which cannot capture, then 9-5-5, which can.
        const GameState sparse = boardWith({{"9-5-5", 3},
                                            {"9-6-6", 4},
                                            {"7-12-14", 2},
                                            {"11-14-12", 6},
                                            {"1-5-13", 1},
                                            {"17-13-5", 1},
                                            {"13-17-13", 1}});
        // Pass 1: 0 takes 1-5-13, 0 takes 7-12-14, 2 % 5 takes 11-14-12, 2 % 4 takes 13-17-13 and
        // 2 % 3 takes 17-13-5. Pass 2: 1 % 2 takes 9-6-6, then 0 % 1 takes 9-5-5.
        ScriptedRandom script({0, 0, 2, 2, 2, 1, 0});
        EXPECT_EQ(keysOf(*AIGameLogic(sparse.boardIndex()).bestStepWithLevel(0)), Keys({"9-7-7", "9-5-5"}));
        // Seven draws in all, so the second pass drew only the two balls it needed.
        EXPECT_EQ(script.left(), 0u);
    }
}

TEST(AIGameLogicTest, WithoutCapturesASafeStepThenAnyStep) {
    struct Case {
        const char* name;
        GameState state;
        std::optional<Keys> move;
    };
    // A board of three holes in a row, for a position where every step is unsafe.
    GameState line;
    // Only these three holes exist, so neither ball has any step that is safe.
    line.initBoardX(9, 8, 8);
    line.initBoardX(9, 9, 9);
    line.initBoardX(9, 10, 10);
    line.setBroad("9-8-8", 1);
    line.setBroad("9-10-10", 2);

    // Every cell is filled, so no ball can step or jump anywhere.
    GameState full;
    for (int i = 0; i < model::kCellCount; ++i) {
        const model::Cube& c = model::cellAt(i);
        full.initBoardX(c.x, c.y, c.z);
        full.setBroad(model::cellKey(i), 1 + i % 6);
    }

    const Case cases[] = {
        {"a lone ball steps along direction 0", boardWith({{"9-9-9", 1}}), Keys{"9-10-10", "9-9-9"}},
        {"direction 0 leaves the board: 60 next", boardWith({{"17-13-5", 1}}), Keys{"16-13-6", "17-13-5"}},
        // 9-8-8 stepping to 9-9-9 could be jumped by 9-12-12 onto 9-6-6.
        {"unsafe direction 0 is passed over", boardWith({{"9-8-8", 1}, {"9-12-12", 2}}),
         Keys{"8-8-9", "9-8-8"}},
        {"every step unsafe: the first empty neighbour of the first ball", line, Keys{"9-9-9", "9-8-8"}},
        {"no ball", boardWith(), std::nullopt},
        {"no empty cell", full, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One zero per ball: each draw takes the front of the pool, so at level 3 the balls are
        // sampled in table order.
        ScriptedRandom script(std::deque<long>(c.state.boardIndex().occupied().count(), 0));
        std::optional<MovePath> move = AIGameLogic(c.state.boardIndex()).bestStepWithLevel(3);
        // No move is expected only for the empty board and the full board.
        ASSERT_EQ(move.has_value(), c.move.has_value());
        if (move) {
            EXPECT_EQ(keysOf(*move), *c.move);
        }
    }
}

TEST(AIGameLogicTest, EndOfGameTest) {
    platform::srandom(2024);
    GameState dealt = boardWith();
    for (const DealtBall& ball : dealCaptureModeBalls())
        dealt.setBroad(ball.key, ball.color);
    // A freshly dealt board still has captures, so the game is not over.
    EXPECT_FALSE(AIGameLogic(dealt.boardIndex()).isNoMoreCanBeCapture());
    EXPECT_TRUE(AIGameLogic(boardWith({{"9-9-9", 1}}).boardIndex()).isNoMoreCanBeCapture());
    EXPECT_TRUE(AIGameLogic(boardWith().boardIndex()).isNoMoreCanBeCapture());
    // Steps left but no capture: the game is over.
    EXPECT_TRUE(AIGameLogic(boardWith({{"9-8-8", 1}, {"9-12-12", 2}}).boardIndex()).isNoMoreCanBeCapture());
    // 9-11-11 can jump 9-8-8 onto 9-5-5, the same distance beyond the jumped ball. With 9-12-12
    // instead, the landing on either side is 9-4-4 or 9-16-16, and neither is a cell.
    EXPECT_FALSE(AIGameLogic(boardWith({{"9-8-8", 1}, {"9-11-11", 2}}).boardIndex()).isNoMoreCanBeCapture());
}

} // namespace
