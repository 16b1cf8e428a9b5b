/*
 * Tests FindNext's capture search from a single ball: longest chains taken from a table, the chain
 * found in each direction, the finders for the nearest ball, changes made only to the search's
 * copy of the board, and safe squares. Boards are built with boardWith from key and colour lists.
 * A returned path lists the landings last first and leaves out the starting ball.
 */
#include "game/model/FindNext.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using modeltest::Balls;
using modeltest::boardWith;
using modeltest::keysOf;
using Keys = std::vector<std::string>;

namespace {

struct ChainCase {
    const char* name;
    Balls balls;
    const char* from;
    Keys chain; // landings, last first; empty: no capture
};

// Where chains are equal in length, the earlier direction wins. 9-5-5 over 9-8-8 lands three cells
// beyond, on 9-11-11. In the emptied-start case, 9-9-9 goes via 9-11-11 and 7-9-11, then jumps
// 10-9-8 onto 13-9-5, passing back over its own start cell, which is now empty.
const ChainCase kChains[] = {
    {"no ball on any line", {{"9-9-9", 1}}, "9-9-9", {}},
    {"first ball has no empty landing", {{"9-9-9", 1}, {"9-10-10", 2}, {"9-11-11", 3}}, "9-9-9", {}},
    {"single capture", {{"9-9-9", 1}, {"9-10-10", 2}}, "9-9-9", {"9-11-11"}},
    {"two-jump chain", {{"9-5-5", 1}, {"9-6-6", 2}, {"9-8-8", 3}}, "9-5-5", {"9-9-9", "9-7-7"}},
    {"equal lengths: direction 0 before 60",
     {{"9-9-9", 1}, {"9-10-10", 2}, {"8-9-10", 3}},
     "9-9-9",
     {"9-11-11"}},
    {"equal lengths: direction 120 before 180",
     {{"9-9-9", 1}, {"9-8-8", 2}, {"8-8-9", 3}},
     "9-9-9",
     {"7-7-9"}},
    {"a later direction with a longer continuation wins",
     {{"9-9-9", 1}, {"9-10-10", 2}, {"8-9-10", 3}, {"7-10-12", 4}},
     "9-9-9",
     {"7-11-13", "7-9-11"}},
    {"long jump counts as one", {{"9-5-5", 1}, {"9-8-8", 2}}, "9-5-5", {"9-11-11"}},
    {"ball between jumped ball and landing", {{"9-5-5", 1}, {"9-8-8", 2}, {"9-10-10", 3}}, "9-5-5", {}},
    {"landing off the board", {{"9-12-12", 1}, {"9-13-13", 2}}, "9-12-12", {}},
    {"chain crosses its own emptied start",
     {{"9-9-9", 1}, {"9-10-10", 2}, {"8-10-11", 3}, {"10-9-8", 4}},
     "9-9-9",
     {"13-9-5", "7-9-11", "9-11-11"}},
    {"key with no cell", {{"9-13-13", 2}}, "9-14-14", {}},
};

TEST(FindNextTest, LongestChainsByTable) {
    for (const ChainCase& c : kChains) {
        SCOPED_TRACE(c.name);
        const GameState state = boardWith(c.balls);
        FindNext search(state.boardIndex());
        std::optional<MovePath> path = search.startFindFromIndex(c.from);
        // A path is returned exactly when the table expects a chain.
        EXPECT_EQ(path.has_value(), !c.chain.empty());
        if (path) {
            EXPECT_EQ(keysOf(*path), c.chain);
            for (const Board& landing : *path)
                EXPECT_EQ(landing.color(), 0);
        }
        EXPECT_EQ(FindNext(state.boardIndex()).isCannotCapture(c.from), c.chain.empty());
        EXPECT_EQ(search.boardIndex(), state.boardIndex()) << "the search's board is unchanged";
    }
}

TEST(FindNextTest, FoundPathHoldsOneChainPerCapturingDirectionInOrder) {
    const GameState state = boardWith({{"9-9-9", 1}, {"9-10-10", 2}, {"8-9-10", 3}, {"7-10-12", 4}});
    FindNext search(state.boardIndex());
    ASSERT_TRUE(search.startFindFromIndex("9-9-9"));
    // One chain each for directions 0 and 60, in direction order; the longer chain, direction
    // 60's, is the one startFindFromIndex returned.
    ASSERT_EQ(search.foundPath().size(), 2u);
    EXPECT_EQ(keysOf(search.foundPath()[0]), Keys({"9-11-11"}));
    EXPECT_EQ(keysOf(search.foundPath()[1]), Keys({"7-11-13", "7-9-11"}));

    // The direction walks themselves start from the current ball.
    EXPECT_EQ(search.currentball(), Board(9, 9, 9, 1));
    EXPECT_EQ(keysOf(*search.checkMovetoDirection_60()), Keys({"7-11-13", "7-9-11"}));
    EXPECT_FALSE(search.checkMovetoDirection_120());
    EXPECT_FALSE(search.checkMovetoDirection_300());
}

TEST(FindNextTest, BallFindersStopAtTheFirstBallOrTheEdge) {
    const GameState state = boardWith({{"9-9-9", 1}, {"9-12-12", 6}, {"7-7-9", 2}});
    FindNext search(state.boardIndex());
    // Called here only so that 9-9-9 is the ball the finders then look from, as the results below
    // show.
    search.isCannotCapture("9-9-9");
    // The finders skip empty cells: 9-12-12 is three cells away along direction 0, and 7-7-9 is
    // two cells away along direction 120.
    EXPECT_EQ(search.findNextBallFromDirection_0(), Board(9, 12, 12, 6));
    EXPECT_EQ(search.findNextBallFromDirection_120(), Board(7, 7, 9, 2));
    EXPECT_FALSE(search.findNextBallFromDirection_60());
    EXPECT_FALSE(search.findNextBallFromDirection_180());
    EXPECT_FALSE(search.findNextBallFromDirection_240());
    EXPECT_FALSE(search.findNextBallFromDirection_300());
}

TEST(FindNextTest, RemoveAndMoveChangeOnlyTheSearchCopy) {
    const GameState state = boardWith({{"9-9-9", 4}, {"9-10-10", 2}});
    FindNext search(state.boardIndex());
    search.moveBallFrom("9-9-9", "5-5-9");
    search.removeBall("9-10-10");
    // This line moves nothing, so the count below still sees only 5-5-9.
    search.moveBallFrom("9-14-14", "9-11-11"); // no start cell: the target reads as empty
    EXPECT_EQ(search.boardIndex().colorAt(model::cellIndexForKey("5-5-9")), 4);
    EXPECT_EQ(search.boardIndex().occupied().count(), 1);
    // The GameState the search was built from still holds both balls where they were.
    EXPECT_EQ(state.getBoardState("9-9-9"), 4);
    EXPECT_EQ(state.getBoardState("9-10-10"), 2);
}

struct SafeCase {
    const char* name;
    Balls balls;
    bool safe;
};

// The ball on 9-9-9 is asked about.
const SafeCase kSafeSquares[] = {
    {"alone", {{"9-9-9", 1}}, true},
    {"it can capture", {{"9-9-9", 1}, {"9-10-10", 2}}, false},
    {"nearest ball jumps it (long jump)", {{"9-9-9", 1}, {"9-12-12", 2}}, false},
    {"nearest ball jumps it along z", {{"9-9-9", 1}, {"11-11-9", 2}}, false},
    {"both blocked; the two outer balls could capture each other",
     {{"9-9-9", 1}, {"9-12-12", 2}, {"9-6-6", 3}},
     true},
    {"landing behind it is occupied",
     {{"9-9-9", 1}, {"9-10-10", 2}, {"9-8-8", 3}, {"9-11-11", 4}, {"9-7-7", 5}},
     true},
};

TEST(FindNextTest, SafeSquaresByTable) {
    for (const SafeCase& c : kSafeSquares) {
        SCOPED_TRACE(c.name);
        const GameState state = boardWith(c.balls);
        // Safe means the ball can neither capture nor be captured. In the "both blocked" case,
        // each outer ball's landing beyond 9-9-9 is the other outer ball's cell.
        EXPECT_EQ(FindNext(state.boardIndex()).checkNoMotionOf("9-9-9"), c.safe);
    }
}

} // namespace
