/*
 * Plays whole computer games with playComputerGame and checks their records: no faults, scores
 * plus balls left adding up to 60, the move list pinned by its hash, and the same game again from
 * the same seed.
 */
#include "ComputerGame.h"

#include <gtest/gtest.h>

namespace {

using modeltest::GameRecord;
using modeltest::playComputerGame;

void expectSoundGame(const GameRecord& game) {
    for (const std::string& fault : game.faults)
        ADD_FAILURE() << fault;
    int scored = 0;
    for (int s : game.scores)
        scored += s;
    EXPECT_EQ(scored + game.ballsLeft, 60);
    EXPECT_FALSE(game.decisions.empty());
}

TEST(ComputerGameTest, GameEndsWhenNoCaptureIsLeftAndReplaysFromItsSeed) {
    const GameRecord game = playComputerGame(1);
    expectSoundGame(game);
    EXPECT_FALSE(game.lastBallRule);
    EXPECT_EQ(game.ballsLeft, 6);
    EXPECT_EQ(game.moves.size(), 54u);
    // The hash pins every move of seed 1's game.
    EXPECT_EQ(game.hash(), 0x3da900d8b05fc325ull);
    EXPECT_EQ(playComputerGame(1).hash(), game.hash());
    EXPECT_NE(playComputerGame(2).hash(), game.hash());
}

TEST(ComputerGameTest, LastBallIsRemovedAndScoresForTheSeatThatJustPlayed) {
    const GameRecord game = playComputerGame(38);
    expectSoundGame(game);
    EXPECT_TRUE(game.lastBallRule);
    EXPECT_EQ(game.ballsLeft, 0);
    EXPECT_EQ(game.hash(), 0x87cd86c673fc10faull);
    // The last decision's seat took the final capture and the last ball.
    const int seat = static_cast<int>((game.decisions.size() - 1) % 2);
    // 31 + 29 = 60: every ball was scored, including the last one removed.
    EXPECT_EQ(game.scores[static_cast<size_t>(seat)], 31);
    EXPECT_EQ(game.scores[static_cast<size_t>(1 - seat)], 29);
}

TEST(ComputerGameTest, SixSeatsAtEveryLevel) {
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE(level);
        const GameRecord game = playComputerGame(7 + static_cast<unsigned>(level), 6, level);
        expectSoundGame(game);
        EXPECT_EQ(playComputerGame(7 + static_cast<unsigned>(level), 6, level).hash(), game.hash());
    }
}

} // namespace
