// Tiled effects on a headless engine (a 320 × 480 window): shuffles and
// turn-offs replay from their seed, fades, waves, jumps, splits and shakes
// place the tiles where their rules say.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "engine/effects/CCActionTiledGrid.h"
#include "engine/nodes/CCNode.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Compares all four corners exactly, with no tolerance, on each of x, y and z.
bool sameQuad(const ccQuad3& a, const ccQuad3& b) {
    const ccVertex3F va[4] = {a.bl, a.br, a.tl, a.tr}, vb[4] = {b.bl, b.br, b.tl, b.tr};
    for (int k = 0; k < 4; ++k)
        if (va[k].x != vb[k].x || va[k].y != vb[k].y || va[k].z != vb[k].z) return false;
    return true;
}

// A tile counts as turned off when its quad equals a value-initialised ccQuad3.
bool isOff(const ccQuad3& q) {
    return sameQuad(q, ccQuad3{});
}

class TiledGridTest : public ::testing::Test {
protected:
    startest::HeadlessDirector engine{{.device = "small-phone", .retina = false}};
    RefPtr<CCNode> node = CCNode::node();

    CCTiledGrid3D* tiles() const { return dynamic_cast<CCTiledGrid3D*>(node->grid()); }
    // Unlike the grid fixture, run clears the node's grid first, so each run starts a fresh tiled
    // grid instead of taking over the last one.
    template <class A> RefPtr<A> run(RefPtr<A> action, double t) {
        node->setGrid(nullptr);
        action->startWithTarget(node.get());
        action->update(t);
        return action;
    }
    // Tiles shown whole, gone, and neither, over the grid.
    struct Census {
        int on = 0, off = 0, between = 0;
    };
    // Puts each tile in exactly one bucket: the check for a tile still at its original comes
    // first, then the check for a tile turned off, and anything else counts as between.
    Census census() const {
        Census c;
        const CGSize size = tiles()->gridSize();
        for (int i = 0; i < size.width; ++i)
            for (int j = 0; j < size.height; ++j) {
                const ccQuad3 q = tiles()->tile(ccp(i, j));
                if (sameQuad(q, tiles()->originalTile(ccp(i, j)))) {
                    ++c.on;
                } else if (isOff(q)) {
                    ++c.off;
                } else {
                    ++c.between;
                }
            }
        return c;
    }
};

// Seed 25 on a 4 × 3 grid must give a permutation of 0 … 11 that is not the identity.
TEST_F(TiledGridTest, AFixedSeedShufflesTheSameWayEveryRun) {
    auto first = run(CCShuffleTiles::actionWithDuration(1, CGSizeMake(4, 3), 25), 0);
    std::vector<std::uint64_t> sorted = first->tilesOrder();
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::uint64_t> all(12);
    std::iota(all.begin(), all.end(), std::uint64_t{0});
    EXPECT_EQ(sorted, all) << "a permutation of the tiles";
    EXPECT_NE(first->tilesOrder(), all);

    (void)std::rand();
    auto second = run(CCShuffleTiles::actionWithDuration(1, CGSizeMake(4, 3), 25), 0);
    EXPECT_EQ(second->tilesOrder(), first->tilesOrder());

    // The all-ones seed continues the current sequence instead.
    std::srand(9);
    std::vector<std::uint64_t> expected = all;
    CCShuffleTiles::shuffle(expected.data(), expected.size());
    std::srand(9);
    auto continued = run(CCShuffleTiles::actionWithDuration(1, CGSizeMake(4, 3), kCCTileSeedContinue), 0);
    EXPECT_EQ(continued->tilesOrder(), expected);
}

TEST_F(TiledGridTest, ShuffledTilesEndExactlyOnTheirTargetCells) {
    // At t = 1, each tile (i, j) must lie exactly on the original cell (i, j) + getDelta.
    auto shuffle = run(CCShuffleTiles::actionWithDuration(1, CGSizeMake(4, 4), 4), 1);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const CGPoint delta = shuffle->getDelta(ccp(i, j));
            const ccQuad3 target = tiles()->originalTile(ccp(i + delta.x, j + delta.y));
            EXPECT_TRUE(sameQuad(tiles()->tile(ccp(i, j)), target)) << i << "," << j;
        }
    shuffle->update(0);
    EXPECT_EQ(census().on, 16) << "at the start every tile is home";

    // Offsets are whole points: a third of a 320-point cell moves 106 points, not 106.67.
    auto thirds = run(CCShuffleTiles::actionWithDuration(1, CGSizeMake(3, 1), 8), 1.0 / 3);
    // Cells are 320 / 3 ≈ 106.67 points wide. A delta of 2 at t = 1/3 gives 2/3 · 106.67 ≈ 71.11,
    // so the tile moves 71 points.
    for (int i = 0; i < 3; ++i) {
        const float moved = tiles()->tile(ccp(i, 0)).bl.x - tiles()->originalTile(ccp(i, 0)).bl.x;
        EXPECT_NEAR(moved, std::trunc(thirds->getDelta(ccp(i, 0)).x / 3 * (320.0 / 3)), 1e-3);
    }
}

// The table fits a ratio raised to the sixth power. TR uses (i + j) over the grid scaled by t and
// summed, so tile (1, 1) at 0.5 gives 2 / 4 and 0.5⁶ = 1/64, while t = 0 gives 1. BL uses 1 − t
// inverted, so tile (3, 3) gives 4 / 6. Up and Down use j alone.
TEST_F(TiledGridTest, FadeTestsFollowTheirCornerOrEdge) {
    struct Case {
        const char* name;
        RefPtr<CCFadeOutTRTiles> action;
        CGPoint tile;
        double t;
        float expected;
    };
    const CGSize size = CGSizeMake(4, 4);
    const Case cases[] = {
        {"TR at 0", CCFadeOutTRTiles::actionWithDuration(1, size), ccp(3, 3), 0, 1},
        {"TR", CCFadeOutTRTiles::actionWithDuration(1, size), ccp(1, 1), 0.5, 0.015625f},
        {"TR corner", CCFadeOutTRTiles::actionWithDuration(1, size), ccp(0, 0), 0.01, 0},
        {"BL corner", CCFadeOutBLTiles::actionWithDuration(1, size), ccp(0, 0), 0.9, 1},
        {"BL", CCFadeOutBLTiles::actionWithDuration(1, size), ccp(2, 2), 0.5, 1},
        {"BL far", CCFadeOutBLTiles::actionWithDuration(1, size), ccp(3, 3), 0.5, std::pow(4.0f / 6, 6.0f)},
        {"Up", CCFadeOutUpTiles::actionWithDuration(1, size), ccp(3, 1), 0.5, 0.015625f},
        {"Up at 0", CCFadeOutUpTiles::actionWithDuration(1, size), ccp(0, 0), 0, 1},
        {"Down bottom", CCFadeOutDownTiles::actionWithDuration(1, size), ccp(2, 0), 0.9, 1},
        {"Down", CCFadeOutDownTiles::actionWithDuration(1, size), ccp(0, 2), 0.5, 1},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.action->testFunc(c.tile, c.t), c.expected) << c.name;

    run(CCFadeOutTRTiles::actionWithDuration(1, size), 0);
    EXPECT_EQ(census().on, 16) << "at t = 0 every tile shows";
    auto fade = run(CCFadeOutTRTiles::actionWithDuration(1, size), 0.5);
    // Tile (0, 0) at t = 0.5 has ratio 0, so it shrinks away entirely.
    EXPECT_TRUE(isOff(tiles()->tile(ccp(0, 0))));
    // Tile (1, 1) is left at 1/64: each corner moves towards the centre by (step / 2)(1 - 1/64).
    const ccQuad3 q = tiles()->tile(ccp(1, 1)), o = tiles()->originalTile(ccp(1, 1));
    const float inX = static_cast<float>(80.0 / 2 * (1 - 0.015625)),
                inY = static_cast<float>(120.0 / 2 * (1 - 0.015625));
    // A 4 × 4 grid has cells of 80 × 120 points, so the bottom left corner moves right by 40 ·
    // 63/64 and the top right corner moves down by 60 · 63/64.
    EXPECT_FLOAT_EQ(q.bl.x, o.bl.x + inX);
    EXPECT_FLOAT_EQ(q.tr.y, o.tr.y - inY);
    EXPECT_TRUE(sameQuad(tiles()->tile(ccp(3, 3)), tiles()->originalTile(ccp(3, 3))));

    run(CCFadeOutUpTiles::actionWithDuration(1, size), 0.5);
    const ccQuad3 up = tiles()->tile(ccp(3, 1)), upO = tiles()->originalTile(ccp(3, 1));
    EXPECT_EQ(up.bl.x, upO.bl.x) << "only heights shrink";
    EXPECT_FLOAT_EQ(up.bl.y, upO.bl.y + inY);
}

// At a tiny t no tile is off. At 0.5 exactly 8 of the 16 are off, and they are the first 8 entries
// of tilesOrder, where entry n means tile (n / 4, n % 4). At 1 all 16 are off, and seed 3 gives
// the same order again.
TEST_F(TiledGridTest, TurnOffTilesRemovesThemInTheirShuffledOrder) {
    auto turnOff = run(CCTurnOffTiles::actionWithDuration(1, CGSizeMake(4, 4), 3), 1e-6);
    EXPECT_EQ(census().on, 16) << "none yet";
    turnOff->update(0.5);
    const Census half = census();
    EXPECT_EQ(half.off, 8);
    EXPECT_EQ(half.on, 8);
    for (int k = 0; k < 8; ++k) {
        const std::uint64_t n = turnOff->tilesOrder()[static_cast<std::size_t>(k)];
        EXPECT_TRUE(isOff(tiles()->tile(ccp(static_cast<double>(n / 4), static_cast<double>(n % 4))))) << k;
    }
    turnOff->update(1);
    EXPECT_EQ(census().off, 16);

    auto again = run(CCTurnOffTiles::actionWithDuration(1, CGSizeMake(4, 4), 3), 0);
    EXPECT_EQ(again->tilesOrder(), turnOff->tilesOrder());
}

// Phase is π · 0.2 · 2 · 2 = 0.8π, plus 3.2 for corner (80, 240). All four corners share that z,
// so the whole tile lifts while x stays at 160.
TEST_F(TiledGridTest, WavesAndJumpsLiftWholeTiles) {
    auto waves = run(CCWavesTiles3D::actionWithDuration(1, CGSizeMake(4, 4), 2, 10), 0.2);
    const ccQuad3 w = tiles()->tile(ccp(1, 2)); // bottom-left corner (80, 240)
    const float z = std::sin(static_cast<float>(kPi * 0.2 * 2 * 2 + (240.0f + 80.0f) * 0.01f)) * 10;
    EXPECT_FLOAT_EQ(w.bl.z, z);
    EXPECT_FLOAT_EQ(w.tr.z, z);
    EXPECT_EQ(w.tr.x, 160);

    // At t = 0.125, tiles whose i + j is even get sin(π/4) · 10 ≈ 7.07, and odd ones get sin(5π/4)
    // · 10 ≈ −7.07, the opposite way.
    run(CCJumpTiles3D::actionWithDuration(1, CGSizeMake(4, 4), 1, 10), 0.125);
    const float even = std::sin(static_cast<float>(kPi * 0.125 * 2)) * 10;
    const float odd = std::sin(static_cast<float>(kPi * (1 + 2 * 0.125))) * 10;
    EXPECT_FLOAT_EQ(tiles()->tile(ccp(1, 1)).tl.z, even);
    EXPECT_FLOAT_EQ(tiles()->tile(ccp(1, 2)).tl.z, odd);
    EXPECT_LT(odd, 0);
}

TEST_F(TiledGridTest, SplitsSendNeighbouringRowsAndColumnsOppositeWays) {
    // Three rows at t = 0.5: even rows move left by half the 320-point width and odd rows move
    // right by the same amount.
    run(CCSplitRows::actionWithDuration(1, 3), 0.5);
    ASSERT_TRUE(CGSizeEqualToSize(tiles()->gridSize(), CGSizeMake(1, 3)));
    for (int j = 0; j < 3; ++j) {
        const ccQuad3 q = tiles()->tile(ccp(0, j)), o = tiles()->originalTile(ccp(0, j));
        EXPECT_EQ(q.bl.x - o.bl.x, j % 2 == 0 ? -160 : 160) << "row " << j;
        EXPECT_EQ(q.tr.x - o.tr.x, j % 2 == 0 ? -160 : 160) << "row " << j;
        EXPECT_EQ(q.bl.y, o.bl.y);
    }
    // Two columns at t = 0.25: the first moves down by a quarter of 480 and the second moves up by
    // the same amount.
    run(CCSplitCols::actionWithCols(2, 1), 0.25);
    ASSERT_TRUE(CGSizeEqualToSize(tiles()->gridSize(), CGSizeMake(2, 1)));
    EXPECT_EQ(tiles()->tile(ccp(0, 0)).tl.y - tiles()->originalTile(ccp(0, 0)).tl.y, -120);
    EXPECT_EQ(tiles()->tile(ccp(1, 0)).tl.y - tiles()->originalTile(ccp(1, 0)).tl.y, 120);
}

TEST_F(TiledGridTest, ShakesDrawEveryUpdateShattersOnce) {
    // With range 2 each draw is rand() % 4 − 2, in −2 … 1. After the same seed, tile (0, 0) takes
    // eight draws: first the x offsets of bl, br, tl and tr, then their y offsets, and z stays
    // untouched.
    std::srand(5);
    std::vector<float> draws;
    for (int k = 0; k < 8; ++k)
        draws.push_back(static_cast<float>(std::rand() % 4 - 2));
    std::srand(5);
    auto shaky = run(CCShakyTiles3D::actionWithDuration(1, CGSizeMake(2, 2), 2, false), 0.5);
    const ccQuad3 q = tiles()->tile(ccp(0, 0)), o = tiles()->originalTile(ccp(0, 0));
    EXPECT_EQ((std::vector<float>{q.bl.x - o.bl.x, q.br.x - o.br.x, q.tl.x - o.tl.x, q.tr.x - o.tr.x,
                                  q.bl.y - o.bl.y, q.br.y - o.br.y, q.tl.y - o.tl.y, q.tr.y - o.tr.y}),
              draws);
    EXPECT_EQ(q.bl.z, 0) << "no shaking on z";

    // The shatter is applied at the first update and kept unchanged by the later one.
    auto shattered = run(CCShatteredTiles3D::actionWithDuration(1, CGSizeMake(2, 2), 5, true), 0.1);
    const ccQuad3 first = tiles()->tile(ccp(1, 1));
    EXPECT_FALSE(sameQuad(first, tiles()->originalTile(ccp(1, 1))));
    shattered->update(0.9);
    EXPECT_TRUE(sameQuad(tiles()->tile(ccp(1, 1)), first)) << "shattered once, then kept";

    // A range of 0 leaves all 4 tiles at their originals.
    run(CCShakyTiles3D::actionWithDuration(1, CGSizeMake(2, 2), 0, true), 0.5);
    EXPECT_EQ(census().on, 4) << "no range, no shaking";
}

// Copies keep seed, duration and grid size, and actionWithRows(5, 2) gives a 1 × 5 grid.
TEST_F(TiledGridTest, CopiesKeepTheirValues) {
    auto shuffle =
        dynamic_pointer_cast<CCShuffleTiles>(CCShuffleTiles::actionWithSeed(7, CGSizeMake(2, 3), 4)->copy());
    ASSERT_TRUE(shuffle);
    EXPECT_EQ(shuffle->seed(), 7u);
    EXPECT_EQ(shuffle->duration(), 4);
    EXPECT_TRUE(CGSizeEqualToSize(shuffle->gridSize(), CGSizeMake(2, 3)));
    auto rows = dynamic_pointer_cast<CCSplitRows>(CCSplitRows::actionWithRows(5, 2)->copy());
    ASSERT_TRUE(rows);
    EXPECT_TRUE(CGSizeEqualToSize(rows->gridSize(), CGSizeMake(1, 5)));
    EXPECT_TRUE(dynamic_pointer_cast<CCFadeOutDownTiles>(
        CCFadeOutDownTiles::actionWithDuration(1, CGSizeMake(2, 2))->copy()));
}

} // namespace
