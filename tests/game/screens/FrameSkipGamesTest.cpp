// Whole Capture Mode games on the three layouts, played twice by the same
// script: once drawing every frame, once drawing only the frames in which
// something shown changed. Every frame of the second run shows exactly the
// picture of the first (selections with their glow and particles, jumps,
// captures with their bursts, scores, turn changes, the winner panel) and
// the games end the same. (The board is never still: every ball's overlay
// turns for ever, so both runs draw every frame; the games check that the
// game's way of drawing changes nothing of it.)
#include <gtest/gtest.h>

#include "tests/engine/director/FrameRecorder.h"
#include "tests/game/screens/CaptureDriver.h"

namespace {

using startest::CaptureDriver;
using startest::CaptureGame;

struct GameCase {
    const char* device;
    std::vector<int> seats;
    unsigned seed;
};

struct PlayedGame {
    startest::RecordedFrames frames;
    std::uint64_t total = 0, drawn = 0;
    std::vector<int> scores;
    std::vector<std::string> sounds;
};

PlayedGame play(const GameCase& c, bool everyFrame) {
    PlayedGame played;
    CaptureGame game({.device = c.device,
                      .seats = c.seats,
                      .seed = c.seed,
                      .framesPerSecond = 10,
                      .drawOnlyChangedFrames = !everyFrame});
    startest::FrameRecorder recorder(game.engine.loop, *game.engine.backend, *game.engine.director);
    CaptureDriver driver(game);
    driver.playToTheEnd();
    game.runFor(2); // the winner panel, still
    recorder.finish();
    played.frames = recorder.frames;
    played.total = game.engine.director->totalFrames();
    played.drawn = game.engine.director->drawnFrames();
    for (int seat = 0; seat < game.layer()->totalNumberofPlayer(); ++seat)
        played.scores.push_back(game.layer()->playerScore(seat));
    played.sounds = game.sounds;
    return played;
}

class SkippedFrames : public ::testing::TestWithParam<GameCase> {};

TEST_P(SkippedFrames, AreTheFramesDrawnEveryTimeInAWholeGame) {
    const PlayedGame everyFrame = play(GetParam(), true);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const PlayedGame changedOnly = play(GetParam(), false);
    ASSERT_FALSE(::testing::Test::HasFailure());

    EXPECT_EQ(everyFrame.total, changedOnly.total) << "the games took different times";
    EXPECT_EQ(everyFrame.scores, changedOnly.scores);
    EXPECT_EQ(everyFrame.sounds, changedOnly.sounds);
    EXPECT_EQ(everyFrame.drawn, everyFrame.total);
    startest::expectSameFrames(everyFrame.frames, changedOnly.frames, GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SkippedFrames,
                         ::testing::Values(GameCase{"tablet", {1, 2}, 31}, GameCase{"phone", {1, 1, 2}, 32},
                                           GameCase{"small-phone", {1, 2}, 33}),
                         [](const auto& instance) {
                             std::string name = instance.param.device;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

} // namespace
