/*
 * Tests the move rules of GameState with three tables of MoveCase rows, each run on a fresh board
 * from boardWith that holds every hole plus the listed balls. Each loop copies the BoardIndex,
 * tries the move and, on refusal, expects the whole index unchanged. On success it expects the
 * start emptied and the mover's colour on the target, and for captures the jumped ball gone too.
 * Two further tests check that the line tests leave the board alone, and that cells exist only
 * once initBoardX adds them on the star.
 */
#include "game/model/GameState.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using modeltest::Balls;
using modeltest::boardWith;

namespace {

// One row type serves captures, steps and free moves; only captures give jumped a key, the other
// tables just test whether it has a value.
struct MoveCase {
    const char* name;
    Balls balls;
    const char* from;
    const char* to;
    // In the step and free-move tables an empty string marks an allowed move; its text is never
    // read.
    std::optional<std::string> jumped; // nothing: the move is refused
};

// Row x = 9 runs from 9-5-5 to 9-13-13; 8-9-10, 7-9-11 lie on the line y = 9
// through the centre, 10-10-9, 11-11-9 on the line z = 9.
const MoveCase kCaptures[] = {
    {"adjacent", {{"9-5-5", 3}, {"9-6-6", 4}}, "9-5-5", "9-7-7", "9-6-6"},
    {"adjacent backwards", {{"9-7-7", 3}, {"9-6-6", 4}}, "9-7-7", "9-5-5", "9-6-6"},
    {"adjacent along y", {{"9-9-9", 1}, {"8-9-10", 2}}, "9-9-9", "7-9-11", "8-9-10"},
    {"adjacent along z", {{"9-9-9", 1}, {"10-10-9", 2}}, "9-9-9", "11-11-9", "10-10-9"},
    {"long jump", {{"9-5-5", 1}, {"9-8-8", 2}}, "9-5-5", "9-11-11", "9-8-8"},
    {"long jump along z", {{"5-1-5", 1}, {"8-4-5", 2}}, "5-1-5", "11-7-5", "8-4-5"},
    {"long jump, ball before the middle",
     {{"9-5-5", 1}, {"9-8-8", 2}, {"9-6-6", 3}},
     "9-5-5",
     "9-11-11",
     std::nullopt},
    {"long jump, ball after the middle",
     {{"9-5-5", 1}, {"9-8-8", 2}, {"9-10-10", 3}},
     "9-5-5",
     "9-11-11",
     std::nullopt},
    {"odd distance 1", {{"9-5-5", 1}}, "9-5-5", "9-6-6", std::nullopt},
    {"odd distance 3", {{"9-5-5", 1}, {"9-6-6", 2}}, "9-5-5", "9-8-8", std::nullopt},
    {"odd distance 5", {{"9-5-5", 1}, {"9-7-7", 2}}, "9-5-5", "9-10-10", std::nullopt},
    {"off every line", {{"9-9-9", 1}, {"10-10-9", 2}, {"9-10-10", 2}}, "9-9-9", "10-11-10", std::nullopt},
    {"empty middle", {{"9-5-5", 1}}, "9-5-5", "9-7-7", std::nullopt},
    {"middle off centre", {{"9-5-5", 1}, {"9-7-7", 2}}, "9-5-5", "9-11-11", std::nullopt},
    {"occupied landing", {{"9-5-5", 1}, {"9-6-6", 2}, {"9-7-7", 3}}, "9-5-5", "9-7-7", std::nullopt},
    {"onto itself", {{"9-9-9", 1}}, "9-9-9", "9-9-9", std::nullopt},
    {"landing key with no cell", {{"9-12-12", 1}, {"9-13-13", 2}}, "9-12-12", "9-14-14", std::nullopt},
    {"malformed landing key", {{"9-5-5", 1}, {"9-6-6", 2}}, "9-5-5", "09-7-7", std::nullopt},
    {"start key with no cell", {{"9-6-6", 2}}, "9-4-4", "9-8-8", std::nullopt},
    {"empty start", {{"9-6-6", 2}}, "9-5-5", "9-7-7", std::nullopt},
};

// Worked case "long jump": 9-5-5 to 9-11-11 is six apart on row x = 9, so the ball must sit
// exactly at 9-8-8 with 9-6-6, 9-7-7, 9-9-9 and 9-10-10 empty; a ball at 9-7-7 instead ("middle
// off centre") is refused.
TEST(GameStateTest, CaptureRulesByTable) {
    for (const MoveCase& c : kCaptures) {
        // All cases share one test, so the trace names the failing row.
        SCOPED_TRACE(c.name);
        GameState state = boardWith(c.balls);
        // The whole index is compared after a refusal, so a stray colour change or an added or
        // dropped cell also fails.
        const BoardIndex before = state.boardIndex();
        // Read before the move because the start is emptied by it; an empty or missing start reads
        // 0.
        const int mover = state.getBoardState(c.from);
        // ballMoveFrom yields the key of the jumped cell, or nothing when the move is refused.
        EXPECT_EQ(state.ballMoveFrom(c.from, c.to), c.jumped);
        if (!c.jumped) {
            EXPECT_EQ(state.boardIndex(), before) << "a refused move changes nothing";
            continue;
        }
        EXPECT_EQ(state.getBoardState(c.from), 0);
        EXPECT_EQ(state.getBoardState(*c.jumped), 0);
        EXPECT_EQ(state.getBoardState(c.to), mover);
        // A capture removes exactly one ball; the mover is not counted twice because its start is
        // emptied.
        EXPECT_EQ(state.boardIndex().occupied().count(), before.occupied().count() - 1);
    }
}

// The x test finds the middle ball of a pair on row x = 9; the y and z tests give nothing for the
// same pair, and none of the three calls may move or remove a ball.
TEST(GameStateTest, LineTestsFindTheMiddleWithoutChangingTheBoard) {
    GameState state = boardWith({{"9-5-5", 1}, {"9-8-8", 2}});
    const BoardIndex before = state.boardIndex();
    // The middle is returned with its colour, so the expected Board carries colour 2.
    const Board from(9, 5, 5, 1), to(9, 11, 11, 0);
    ASSERT_TRUE(state.checkXDirectionForm(from, to));
    EXPECT_EQ(*state.checkXDirectionForm(from, to), Board(9, 8, 8, 2));
    EXPECT_FALSE(state.checkYDirectionForm(from, to));
    EXPECT_FALSE(state.checkZDirectionForm(from, to));
    EXPECT_EQ(state.boardIndex(), before);
}

// Each allowed step differs from 9-9-9 by one unit vector, for example direction 60 adds (-1, 0,
// +1) and lands on 8-9-10; cells two apart or off every line are refused.
const MoveCase kSteps[] = {
    {"direction 0", {{"9-9-9", 5}}, "9-9-9", "9-10-10", ""},
    {"direction 60", {{"9-9-9", 5}}, "9-9-9", "8-9-10", ""},
    {"direction 120", {{"9-9-9", 5}}, "9-9-9", "8-8-9", ""},
    {"direction 180", {{"9-9-9", 5}}, "9-9-9", "9-8-8", ""},
    {"direction 240", {{"9-9-9", 5}}, "9-9-9", "10-9-8", ""},
    {"direction 300", {{"9-9-9", 5}}, "9-9-9", "10-10-9", ""},
    {"two apart", {{"9-9-9", 5}}, "9-9-9", "9-11-11", std::nullopt},
    {"along no line", {{"9-9-9", 5}}, "9-9-9", "10-11-10", std::nullopt},
    {"occupied neighbour", {{"9-9-9", 5}, {"9-10-10", 1}}, "9-9-9", "9-10-10", std::nullopt},
    {"target with no cell", {{"9-13-13", 5}}, "9-13-13", "9-14-14", std::nullopt},
    {"start with no cell", {}, "9-14-14", "9-13-13", std::nullopt},
    {"empty start", {}, "9-9-9", "9-10-10", std::nullopt},
};

// ballWalkForm answers with a bool, so only whether jumped has a value counts.
TEST(GameStateTest, StepRulesByTable) {
    for (const MoveCase& c : kSteps) {
        SCOPED_TRACE(c.name);
        GameState state = boardWith(c.balls);
        const BoardIndex before = state.boardIndex();
        const int mover = state.getBoardState(c.from);
        const bool allowed = c.jumped.has_value();
        EXPECT_EQ(state.ballWalkForm(c.from, c.to), allowed);
        if (!allowed) {
            EXPECT_EQ(state.boardIndex(), before);
            continue;
        }
        EXPECT_EQ(state.getBoardState(c.from), 0);
        EXPECT_EQ(state.getBoardState(c.to), mover);
    }
}

// canMoveFrom ignores distance and lines: any move from a ball to an empty existing cell is
// allowed, even from one tip of the star to the other.
const MoveCase kFreeMoves[] = {
    {"far across the board", {{"1-5-13", 2}}, "1-5-13", "17-13-5", ""},
    {"neighbour", {{"9-9-9", 2}}, "9-9-9", "9-10-10", ""},
    {"occupied target", {{"1-5-13", 2}, {"17-13-5", 3}}, "1-5-13", "17-13-5", std::nullopt},
    {"target with no cell", {{"1-5-13", 2}}, "1-5-13", "18-13-4", std::nullopt},
    {"start with no cell", {}, "0-5-14", "9-9-9", std::nullopt},
    {"empty start", {}, "1-5-13", "9-9-9", std::nullopt},
};

TEST(GameStateTest, FreeMoveRulesByTable) {
    for (const MoveCase& c : kFreeMoves) {
        SCOPED_TRACE(c.name);
        GameState state = boardWith(c.balls);
        const BoardIndex before = state.boardIndex();
        const int mover = state.getBoardState(c.from);
        const bool allowed = c.jumped.has_value();
        EXPECT_EQ(state.canMoveFrom(c.from, c.to), allowed);
        if (!allowed) {
            EXPECT_EQ(state.boardIndex(), before);
            continue;
        }
        EXPECT_EQ(state.getBoardState(c.from), 0);
        EXPECT_EQ(state.getBoardState(c.to), mover);
    }
}

// Starts from an empty GameState, not boardWith, so no holes exist until added.
TEST(GameStateTest, CellsExistOnlyOnceAddedAndOnlyOnTheStar) {
    GameState state;
    EXPECT_EQ(state.boardIndex().count(), 0u);
    state.setBroad("9-9-9", 3); // no cell yet: nothing happens
    EXPECT_EQ(state.getBoardState("9-9-9"), 0);
    state.initBoardX(9, 9, 9);
    state.initBoardX(9, 10, 10);
    state.initBoardX(3, 3, 9); // not a hole of the star
    // Only two cells, as 3-3-9 was refused.
    EXPECT_EQ(state.boardIndex().count(), 2u);
    state.setBroad("9-9-9", 3);
    state.setBroad("9-10-10", 7); // no cell colour
    EXPECT_EQ(state.getBoardState("9-9-9"), 3);
    // The refused colour leaves the cell at the 0 it had.
    EXPECT_EQ(state.getBoardState("9-10-10"), 0);
    // A key that parses to no cell reads the same as an empty hole.
    EXPECT_EQ(state.getBoardState("nonsense"), 0);
    // A missing landing refuses the move even where the line test would pass.
    EXPECT_FALSE(state.ballWalkForm("9-9-9", "9-8-8"));
    state.initBoardX(9, 9, 9); // adding again empties the cell
    EXPECT_EQ(state.getBoardState("9-9-9"), 0);
    ASSERT_TRUE(state.boardIndex().objectForKey("9-10-10"));
    // Re-adding 9-10-10 is not needed here: the colour 7 was refused, so the stored cell still has
    // colour 0.
    EXPECT_EQ(*state.boardIndex().objectForKey("9-10-10"), Board(9, 10, 10, 0));
    EXPECT_FALSE(state.boardIndex().objectForKey("9-8-8"));
}

} // namespace
