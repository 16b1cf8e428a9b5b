// Whole Capture Mode games on the three layouts: people playing by scripted
// touches (and by cursor, arrows, drags and the select button on the small
// phone), and the computer at each level, with the views checked against the
// model after every landing and every frame.
#include <gtest/gtest.h>

#include "tests/game/screens/CaptureDriver.h"

namespace {

using startest::CaptureDriver;
using startest::CaptureGame;

// One game of the people suite: the device profile picks the layout, each entry of seats is the
// player type of a seat (1 human, 2 computer), and the seed feeds the fixture's random sources.
struct PeopleCase {
    const char* device;
    std::vector<int> seats;
    unsigned seed;
};

class PeopleGames : public ::testing::TestWithParam<PeopleCase> {};

// CaptureDriver plays every human seat with the computer player's choice, so the game reaches the
// winner panel; the checks then ask for at least one capture turn and a final board with no
// capture left or no ball left.
TEST_P(PeopleGames, PlayToTheWinnerPanelWithViewsMatchingTheModel) {
    const PeopleCase& c = GetParam();
    CaptureGame game({.device = c.device, .seats = c.seats, .seed = c.seed, .framesPerSecond = 10});
    CaptureDriver driver(game);
    driver.playToTheEnd();
    CaptureScene* scene = game.layer();
    ASSERT_TRUE(scene->isGameOver());
    EXPECT_NE(scene->panel(), nullptr);
    EXPECT_GT(driver.captureTurns, 0);
    EXPECT_TRUE(AIGameLogic(scene->currentState().boardIndex()).isNoMoreCanBeCapture() ||
                scene->balls().empty());
    // Only the small phone goes through moveCursorTo, where far moves become a drag on every
    // fourth cursor move, so a whole game there should use both arrows and drags.
    if (std::string(c.device) == "small-phone") {
        EXPECT_GT(driver.arrowMoves, 0);
        EXPECT_GT(driver.drags, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PeopleGames,
                         ::testing::Values(PeopleCase{"tablet", {1, 1}, 21},
                                           PeopleCase{"phone", {1, 1, 1}, 22},
                                           PeopleCase{"small-phone", {1, 1}, 23},
                                           PeopleCase{"small-phone", {1, 2}, 24}),
                         [](const auto& instance) {
                             // Dashes become underscores for the test name, and the case index
                             // keeps the two small-phone two-seat cases apart: e.g. the third case
                             // is named "small_phone_2_seats_2".
                             std::string name = instance.param.device;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name + "_" + std::to_string(instance.param.seats.size()) + "_seats_" +
                                    std::to_string(instance.index);
                         });

class ComputerGames : public ::testing::TestWithParam<int> {};

TEST_P(ComputerGames, ComputerPlaysEveryLevelToTheEnd) {
    const int level = GetParam();
    // Indexed by the level, 0 to 3, so levels 0 and 3 both play on the tablet.
    const char* devices[] = {"tablet", "phone", "small-phone", "tablet"};
    CaptureGame game({.device = devices[level],
                      .seats = {2, 2, 2},
                      .level = level,
                      .seed = 40u + level,
                      .framesPerSecond = 10});
    CaptureScene* scene = game.layer();
    ASSERT_TRUE(game.runCheckingUntil([&] { return scene->isGameOver(); }, 3000));
    game.expectViewsMatchModel();
    int total = 0;
    for (int seat = 0; seat < 3; ++seat)
        total += scene->playerScore(seat);
    // Unlike expectViewsMatchModel, this sum counts no pending removals, so it holds only once
    // every removal of the last capture has run.
    EXPECT_EQ(total + static_cast<int>(scene->balls().size()), 60);
    EXPECT_EQ(scene->currentSelectedBall(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Levels, ComputerGames, ::testing::Values(0, 1, 2, 3));

// The removal effects draw as many numbers as frames come; the seed alone
// decides the game, whatever the frame rate.
TEST(SeededGames, TheSameSeedPlaysTheSameGameAtEveryFrameRate) {
    // Plays two computers at the given frame rate and records the board after each change of seat,
    // for at most six turns, each allowed 60 seconds.
    const auto boardsAtEachTurn = [](double framesPerSecond) {
        CaptureGame game({.seats = {2, 2}, .level = 3, .seed = 31, .framesPerSecond = framesPerSecond});
        CaptureScene* scene = game.layer();
        std::vector<BoardIndex> boards;
        int seat = scene->currentPlayer();
        for (int turn = 0; turn < 6 && !scene->isGameOver(); ++turn) {
            const double end = game.now() + 60;
            while (game.now() < end && !scene->isGameOver() && scene->currentPlayer() == seat)
                game.runFor(game.frame);
            seat = scene->currentPlayer();
            boards.push_back(scene->currentState().boardIndex());
        }
        return boards;
    };
    // The game's draws and the effects' draws come from separate generators (seed and seed +
    // 1000), so a frame rate that changes the effects' draws must leave these boards equal to the
    // 10-frame reference.
    const std::vector<BoardIndex> reference = boardsAtEachTurn(10);
    ASSERT_GE(reference.size(), 3u);
    for (const double framesPerSecond : {24.0, 30.0})
        EXPECT_EQ(boardsAtEachTurn(framesPerSecond), reference) << framesPerSecond << " frames a second";
}

} // namespace
