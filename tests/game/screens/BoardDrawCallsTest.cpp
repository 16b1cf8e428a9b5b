// The Capture board in few draw calls, with the pixels of one call per
// sprite: on every layout, at the start, with a ball selected and its glow
// turning, and under the winner panel, the same frame is drawn twice, with
// the engine's sprite batching on and off, and the two pictures must be the
// same to the byte. The second frame runs no time (the display link's
// timestamp has not moved), so both draw one state of the game.
#include <gtest/gtest.h>

#include <string>

#include "engine/gl/ccDrawCallCount.h"
#include "engine/gl/ccQuadBatch.h"
#include "tests/game/screens/BoardMoments.h"

namespace {

using startest::CaptureGame;
using startest::Moment;
using startest::Shot;

constexpr std::uint64_t kMaxBoardDrawCalls = 30;

struct Drawn {
    std::vector<std::uint8_t> pixels;
    std::uint64_t drawCalls = 0;
};

Drawn drawFrame(CaptureGame& game, bool batching) {
    ccgl::setQuadBatching(batching);
    const std::uint64_t before = CCDrawCallCount;
    game.engine.director->drawScene();
    Drawn d{{}, CCDrawCallCount - before};
    d.pixels = game.engine.backend->readPixels();
    ccgl::setQuadBatching(true);
    return d;
}

class BoardDrawCalls : public ::testing::TestWithParam<Shot> {};

TEST_P(BoardDrawCalls, FewCallsAndThePixelsOfOneCallPerSprite) {
    const Shot& shot = GetParam();
    CaptureGame game(startest::optionsFor(shot));
    bringTo(game, shot.moment, 1); // the panel up, the last removal effects still showing
    ASSERT_FALSE(::testing::Test::HasFailure());

    const Drawn alone = drawFrame(game, false);
    const Drawn batched = drawFrame(game, true);
    RecordProperty("draw_calls_batched", static_cast<int>(batched.drawCalls));
    RecordProperty("draw_calls_one_per_sprite", static_cast<int>(alone.drawCalls));
    EXPECT_LE(batched.drawCalls, kMaxBoardDrawCalls) << "one per sprite: " << alone.drawCalls;
    // The board itself is 121 holes and their flashes, and each ball's
    // sprite, overlay and shadow.
    EXPECT_GE(alone.drawCalls, 242u);
    ASSERT_EQ(alone.pixels.size(), batched.pixels.size());
    std::size_t differing = 0, first = 0;
    for (std::size_t i = 0; i < alone.pixels.size(); ++i)
        if (alone.pixels[i] != batched.pixels[i] && differing++ == 0) first = i;
    const auto width = static_cast<std::size_t>(game.engine.backend->drawableSize().width);
    EXPECT_EQ(differing, 0u) << "first at (" << first / 4 % width << ", " << first / 4 / width
                             << ") from the top";
}

INSTANTIATE_TEST_SUITE_P(Layouts, BoardDrawCalls,
                         ::testing::Values(Shot{"tablet_start", "tablet", Moment::Start, 0, 0},
                                           Shot{"tablet_selection", "tablet", Moment::Selection, 1, 1},
                                           Shot{"tablet_winner", "tablet", Moment::Winner, 2, 2},
                                           Shot{"long_tablet_start", "long-tablet", Moment::Start, 1, 0},
                                           Shot{"phone_start", "phone", Moment::Start, 2, 1},
                                           Shot{"phone_selection", "phone", Moment::Selection, 0, 2},
                                           Shot{"tall_phone_start", "tall-phone", Moment::Start, 0, 0},
                                           Shot{"small_phone_start", "small-phone", Moment::Start, 1, 2},
                                           Shot{"small_phone_selection", "small-phone", Moment::Selection, 2,
                                                0},
                                           Shot{"small_phone_winner", "small-phone", Moment::Winner, 0, 1}),
                         [](const auto& instance) { return std::string(instance.param.name); });

} // namespace
