/*
 * Checks the fixed cell table of the star-shaped board: 121 cells in row order, cube coordinates,
 * printing and parsing of keys, neighbours by direction, hole regions, and the Capture Mode deal.
 * The deal tests reseed the shared random generator to show that the same seed gives the same
 * deal.
 */
#include "game/model/Board.h"

#include "game/model/Deal.h"
#include "platform/core/Random.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

TEST(BoardTest, CellTableHoldsTheStarInRowOrder) {
    std::map<int, int> perRow;
    std::set<std::string> keys;
    for (int i = 0; i < model::kCellCount; ++i) {
        const model::Cube& c = model::cellAt(i);
        ++perRow[c.x];
        // Every cell keeps x - y + z = 9; for example, 1-5-13 gives 1 - 5 + 13 = 9.
        EXPECT_EQ(c.x - c.y + c.z, 9);
        EXPECT_EQ(model::cellIndex(c.x, c.y, c.z), i);
        EXPECT_EQ(model::cellIndexForKey(model::cellKey(i)), i);
        keys.insert(model::cellKey(i));
        if (i > 0) {
            const model::Cube& p = model::cellAt(i - 1);
            // Cells are ordered by row x first, then by y within the row.
            EXPECT_TRUE(p.x < c.x || (p.x == c.x && p.y + 1 == c.y)) << "row x rising, then y rising";
        }
    }
    EXPECT_EQ(keys.size(), 121u);
    // Rows of 1, 2, 3 and 4 cells at each end, and wide rows in the middle; together they add up
    // to 121.
    const int rows[] = {1, 2, 3, 4, 13, 12, 11, 10, 9, 10, 11, 12, 13, 4, 3, 2, 1};
    for (int x = 1; x <= 17; ++x)
        EXPECT_EQ(perRow[x], rows[x - 1]) << "row " << x;
    EXPECT_EQ(model::cellKey(0), "1-5-13");
    EXPECT_EQ(model::cellKey(120), "17-13-5");
    // The centre sits at index 60, halfway through the 121 cells.
    EXPECT_EQ(model::cellKey(60), "9-9-9");
}

TEST(BoardTest, NeighboursFollowTheDirectionSteps) {
    const int centre = model::cellIndex(9, 9, 9);
    // Directions 0 to 5, going round the centre; each differs from 9-9-9 by one step.
    const char* expected[] = {"9-10-10", "8-9-10", "8-8-9", "9-8-8", "10-9-8", "10-10-9"};
    for (int d = 0; d < model::kDirectionCount; ++d)
        EXPECT_EQ(model::cellKey(model::neighbour(centre, d)), expected[d]);
    EXPECT_EQ(model::neighbour(model::cellIndex(17, 13, 5), 0), -1);
    // 300 maps to slot 5, which is 300 / 60; 45 is not a multiple of 60 and maps to -1.
    EXPECT_EQ(model::directionSlot(300), 5);
    EXPECT_EQ(model::directionSlot(45), -1);
}

TEST(BoardTest, KeysAreReadExactlyAsPrinted) {
    EXPECT_EQ(model::cellIndexForKey("9-9-9"), model::cellIndex(9, 9, 9));
    EXPECT_EQ(model::cellIndexForKey("13-17-13"), model::cellIndex(13, 17, 13));
    // Rejected keys include leading zeros, signs, spaces, extra or missing parts, and coordinates
    // that name no cell, such as 1-1-9, which keeps the sum rule but is off the star.
    for (const char* key :
         {"", "9", "9-9", "9-9-9-", "9-9-9 ", " 9-9-9", "09-9-9", "+9-9-9", "9--9-9", "9-9-09", "9-9-9-9",
          "1-1-9", "0-0-9", "-1-5-5", "18-10-1", "9-99-99", "5-1-5x", "a-b-c"})
        EXPECT_EQ(model::cellIndexForKey(key), -1) << '"' << key << '"';
    // cellKey prints any coordinates, including those of no cell, with minus signs as they come.
    EXPECT_EQ(model::cellKey(-3, 0, 12), "-3-0-12");
}

TEST(BoardTest, HoleRegionsSplitTheStarIntoPointsRingAndCentre) {
    std::map<int, int> count;
    for (int i = 0; i < model::kCellCount; ++i) {
        const model::Cube& c = model::cellAt(i);
        ++count[HoleRegion(c.x, c.y, c.z)];
    }
    // Regions 1 to 6 are the six points of 10 cells each, 7 is the 60-cell ring and 8 is the
    // centre.
    EXPECT_EQ(count,
              (std::map<int, int>{{1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 10}, {7, 60}, {8, 1}}));
    EXPECT_EQ(HoleRegion(1, 5, 13), 1);
    EXPECT_EQ(HoleRegion(17, 13, 5), 2);
    EXPECT_EQ(HoleRegion(5, 1, 5), 3);
    EXPECT_EQ(HoleRegion(13, 17, 13), 4);
    EXPECT_EQ(HoleRegion(13, 5, 1), 5);
    EXPECT_EQ(HoleRegion(5, 13, 17), 6);
    EXPECT_EQ(HoleRegion(9, 9, 9), 8);
    EXPECT_EQ(HoleRegion(9, 10, 10), 7);
}

TEST(BoardTest, DealPutsTenOfEachColourOnTheRingAndReplaysFromItsSeed) {
    platform::srandom(99);
    const std::vector<DealtBall> deal = dealCaptureModeBalls();
    ASSERT_EQ(deal.size(), 60u);
    std::map<int, int> colours;
    std::set<std::string> holes;
    for (const DealtBall& ball : deal) {
        const model::Cube& c = model::cellAt(model::cellIndexForKey(ball.key));
        // Every dealt ball lands in the ring, region 7.
        EXPECT_EQ(HoleRegion(c.x, c.y, c.z), 7) << ball.key;
        ++colours[ball.color];
        holes.insert(ball.key);
    }
    EXPECT_EQ(holes.size(), 60u);
    EXPECT_EQ(colours, (std::map<int, int>{{1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {6, 10}}));
    // Holes are visited in enumeration order.
    for (size_t i = 1; i < deal.size(); ++i)
        EXPECT_LT(model::cellIndexForKey(deal[i - 1].key), model::cellIndexForKey(deal[i].key));

    platform::srandom(99);
    const std::vector<DealtBall> again = dealCaptureModeBalls();
    platform::srandom(100);
    const std::vector<DealtBall> other = dealCaptureModeBalls();
    auto colourList = [](const std::vector<DealtBall>& d) {
        std::vector<int> out;
        for (const DealtBall& b : d)
            out.push_back(b.color);
        return out;
    };
    EXPECT_EQ(colourList(again), colourList(deal));
    // A different seed is expected to give a different colour order.
    EXPECT_NE(colourList(other), colourList(deal));
}

TEST(BoardTest, DealIndexIsTheFloorOfTheScaledDraw) {
    // The index is the draw times n divided by 2^31, rounded down. 2147483647 * 60 / 2^31 is just
    // under 60, which gives 59; 2^30 gives exactly 30; one less than 2^30 gives 29.
    EXPECT_EQ(dealPoolIndex(0, 60), 0);
    EXPECT_EQ(dealPoolIndex(2147483647, 60), 59);
    EXPECT_EQ(dealPoolIndex(2147483647, 1), 0);
    EXPECT_EQ(dealPoolIndex(1073741824, 60), 30); // exactly half
    EXPECT_EQ(dealPoolIndex(1073741823, 60), 29);

    // Always the last ball: the pool is dealt backwards, colour 6 first.
    platform::ScopedRandomSource last([] { return 2147483647L; });
    const std::vector<DealtBall> deal = dealCaptureModeBalls();
    ASSERT_EQ(deal.size(), 60u);
    // The pool holds colours 1 to 6 with ten balls each, in order, so always taking the last ball
    // deals colour 6 first and colour 1 last.
    EXPECT_EQ(deal.front().poolIndex, 59);
    EXPECT_EQ(deal.front().color, 6);
    EXPECT_EQ(deal.back().poolIndex, 0);
    EXPECT_EQ(deal.back().color, 1);
}

} // namespace
