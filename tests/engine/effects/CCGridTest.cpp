// Grids on a headless engine (the small phone at scale 1: a 320 × 480 window):
// the texture each grid makes, the meshes it builds, reuse and flipping, and
// the captured picture drawn back through the mesh.

#include <array>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/ccFormat.h"
#include "engine/effects/CCGrid.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"
#include "engine/textures/CCTexture2D.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

// Each test gets its own headless engine: the small phone at scale 1, so every grid measures a 320
// × 480 window.
class GridTest : public ::testing::Test {
protected:
    startest::HeadlessDirector engine{{.device = "small-phone", .retina = false}};

    // A scene of two halves, red on the left and blue on the right.
    RefPtr<CCScene> halves() {
        auto scene = CCScene::node();
        // Each layer is 160 wide, half the window; moving the right one to x = 160 makes the
        // halves meet in the middle.
        auto left = CCLayerColor::layerWithColor(ccc4(255, 0, 0, 255), 160, 480);
        auto right = CCLayerColor::layerWithColor(ccc4(0, 0, 255, 255), 160, 480);
        right->setPosition(ccp(160, 0));
        scene->addChild(left.get());
        scene->addChild(right.get());
        return scene;
    }
    // The colour at a point of the window, as "r", "b", "black" or "mixed".
    std::string colourAt(int x, int y) {
        const std::array<int, 4> p = engine.pixel(x, y);
        // Channels above 200 or below 50 decide the name; anything in between, such as a blend at
        // a seam, reads as "mixed".
        if (p[0] > 200 && p[1] < 50 && p[2] < 50) return "r";
        if (p[0] < 50 && p[1] < 50 && p[2] > 200) return "b";
        if (p[0] < 50 && p[1] < 50 && p[2] < 50) return "black";
        return "mixed";
    }
    // Draws one frame and samples the middle of each half, at x = 80 and x = 240, so "rb" means
    // red on the left and blue on the right.
    std::string frame() {
        engine.director->drawScene();
        return colourAt(80, 240) + colourAt(240, 240);
    }
};

TEST(GridTextureSize, PowersOfTwoOfTheWindowInPixels) {
    struct Case {
        CGSize window, texture;
    };
    // Each expected size is the smallest power of two covering each side: 320 and 480 give 512,
    // 768 gives 1024, and fractions such as 320.7 × 480.2 still give 512 × 512.
    for (const Case& c : {Case{{320, 480}, {512, 512}}, Case{{640, 960}, {1024, 1024}},
                          Case{{768, 1024}, {1024, 1024}}, Case{{320.7, 480.2}, {512, 512}}}) {
        const CGSize size = CCGridBase::textureSizeForWindow(c.window);
        EXPECT_TRUE(CGSizeEqualToSize(size, c.texture)) << c.window.width << "x" << c.window.height;
    }
}

TEST_F(GridTest, TheGridTextureCoversTheWindowInTheViewsFormat) {
    auto grid = CCGrid3D::gridWithSize(CGSizeMake(2, 3));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->texture()->pixelsWide(), 512u);
    EXPECT_EQ(grid->texture()->pixelsHigh(), 512u);
    EXPECT_EQ(grid->texture()->pixelFormat(), CCPixelFormatRGB565) << "the headless view draws RGB565";
    EXPECT_TRUE(CGSizeEqualToSize(grid->texture()->contentSizeInPixels(), CGSizeMake(320, 480)));
    // The step is 320 / 2 columns = 160 wide and 480 / 3 rows = 160 high.
    EXPECT_TRUE(CGPointEqualToPoint(grid->step(), ccp(160, 160)));
    EXPECT_FALSE(grid->active());
    EXPECT_EQ(grid->description(),
              "<CCGrid3D = " + ccFormat("%p", static_cast<void*>(grid.get())) + " | Dimensions = 2x3>");
}

TEST_F(GridTest, TheContinuousMeshSharesCornersAndNumbersVerticesByColumn) {
    auto grid = CCGrid3D::gridWithSize(CGSizeMake(2, 3));
    ASSERT_TRUE(grid);
    // A 2 × 3 grid has (2 + 1) · (3 + 1) = 12 vertices.
    EXPECT_EQ(grid->vertexCount(), 12u);
    // Vertex (1, 2) sits at (1 · 160, 2 · 160) on the flat mesh.
    const ccVertex3F v = grid->vertex(ccp(1, 2));
    EXPECT_EQ(v.x, 160);
    EXPECT_EQ(v.y, 320);
    EXPECT_EQ(v.z, 0);
    // Cell (1, 0) is cell number 1: corners a = 4, b = 8, c = 9, d = 5.
    const GLushort* cell = grid->indices() + 6;
    // Vertices are numbered by column, x · 4 + y, while cells are numbered x + y · 2 with six
    // indices each; the two triangles are a b d and b c d.
    EXPECT_EQ((std::array<int, 6>{cell[0], cell[1], cell[2], cell[3], cell[4], cell[5]}),
              (std::array<int, 6>{4, 8, 5, 8, 9, 5}));
    // The top-right vertex samples the content's corner; flipped, t counts down.
    const std::size_t last = 11;
    // Vertex 11 is corner (2, 3): the content fills only 320 × 480 of the 512-square texture.
    EXPECT_FLOAT_EQ(grid->texCoordinates()[last * 2], 320.0f / 512);
    EXPECT_FLOAT_EQ(grid->texCoordinates()[last * 2 + 1], 480.0f / 512);
    grid->setIsTextureFlipped(true);
    // Flipped, t becomes (480 − y) / 512: 0 on the top row and 480 / 512 at vertex 0.
    EXPECT_FLOAT_EQ(grid->texCoordinates()[last * 2 + 1], 0);
    EXPECT_FLOAT_EQ(grid->texCoordinates()[1], 480.0f / 512);

    auto one = CCGrid3D::gridWithSize(CGSizeMake(1, 1));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->vertexCount(), 4u);
}

TEST_F(GridTest, TheTiledMeshHasFourCornersPerTile) {
    auto grid = CCTiledGrid3D::gridWithSize(CGSizeMake(2, 3));
    ASSERT_TRUE(grid);
    // A tiled mesh shares no corners: 2 · 3 tiles, each with its own quad.
    EXPECT_EQ(grid->tileCount(), 6u);
    const ccQuad3 q = grid->tile(ccp(1, 2)); // tile number 1·3 + 2 = 5
    EXPECT_EQ((std::array<float, 8>{q.bl.x, q.bl.y, q.br.x, q.br.y, q.tl.x, q.tl.y, q.tr.x, q.tr.y}),
              (std::array<float, 8>{160, 320, 320, 320, 160, 480, 320, 480}));
    // Tiles are numbered x · 3 + y and own four vertices from 4 · number, so tile 5 uses 20 to 23,
    // split into two triangles sharing 21 and 22.
    const GLushort* tile = grid->indices() + 5 * 6;
    EXPECT_EQ((std::array<int, 6>{tile[0], tile[1], tile[2], tile[3], tile[4], tile[5]}),
              (std::array<int, 6>{20, 21, 22, 21, 22, 23}));
    EXPECT_EQ(CCTiledGrid3D::gridWithSize(CGSizeMake(1, 1))->tileCount(), 1u);
}

TEST_F(GridTest, ReuseAndFlippingDecideWhatShapeSurvives) {
    auto grid = CCGrid3D::gridWithSize(CGSizeMake(1, 1));
    ASSERT_TRUE(grid);
    grid->setVertex(ccp(1, 1), {1, 2, 3});
    // The reuse count is 0, so the originals stay flat: vertex (1, 1) of a 1 × 1 grid keeps x =
    // 320.
    grid->reuse();
    EXPECT_EQ(grid->originalVertex(ccp(1, 1)).x, 320) << "no reuse asked for: the start stays flat";

    grid->setReuseGrid(1);
    // With a count of 1, reuse copies the moved vertex into the originals and uses the count up.
    grid->reuse();
    EXPECT_EQ(grid->originalVertex(ccp(1, 1)).z, 3);
    EXPECT_EQ(grid->reuseGrid(), 0);

    grid->setIsTextureFlipped(false);
    EXPECT_EQ(grid->vertex(ccp(1, 1)).z, 3) << "the same value changes nothing";
    grid->setIsTextureFlipped(true);
    EXPECT_EQ(grid->vertex(ccp(1, 1)).z, 0) << "a new value rebuilds the mesh";

    auto tiled = CCTiledGrid3D::gridWithSize(CGSizeMake(1, 1));
    ccQuad3 moved = tiled->tile(ccp(0, 0));
    moved.tr.z = 7;
    tiled->setTile(ccp(0, 0), moved);
    tiled->setReuseGrid(2);
    // The tiled grid keeps its own count: 2 falls to 1 after one reuse.
    tiled->reuse();
    EXPECT_EQ(tiled->originalTile(ccp(0, 0)).tr.z, 7);
    EXPECT_EQ(tiled->reuseGrid(), 1);
}

TEST_F(GridTest, RefusedSizesAndAbstractOperations) {
    EXPECT_FALSE(CCGrid3D::gridWithSize(CGSizeMake(0, 3)));
    // 200 · 200 tiles at four vertices each is 160000, past the 65536 vertices a 16-bit index can
    // number.
    EXPECT_FALSE(CCTiledGrid3D::gridWithSize(CGSizeMake(200, 200)))
        << "more vertices than 16-bit indices reach";
    auto base = makeRef<CCGridBase>();
    // Each of the three calls must throw the GridBase exception; one that returns fails the test.
    for (auto call : {&CCGridBase::blit, &CCGridBase::reuse, &CCGridBase::calculateVertexPoints}) {
        try {
            (base.get()->*call)();
            ADD_FAILURE() << "no exception";
        } catch (const CCException& e) {
            EXPECT_EQ(e.name(), "GridBase");
            EXPECT_EQ(e.reason(), "Abstract class needs implementation");
        }
    }
}

TEST_F(GridTest, AnActiveGridDrawsTheCapturedPictureThroughItsTiles) {
    auto scene = halves();
    engine.director->runWithScene(scene.get());
    EXPECT_EQ(frame(), "rb");

    auto grid = CCTiledGrid3D::gridWithSize(CGSizeMake(2, 1));
    ASSERT_TRUE(grid);
    scene->setGrid(grid.get());
    grid->setActive(true);
    EXPECT_EQ(frame(), "rb") << "an undistorted mesh gives the picture back";

    // Each tile keeps its texture coordinates, so swapping their places swaps the halves.
    grid->setTile(ccp(0, 0), grid->originalTile(ccp(1, 0)));
    grid->setTile(ccp(1, 0), grid->originalTile(ccp(0, 0)));
    EXPECT_EQ(frame(), "br");

    // All four corners at the origin collapse the left tile to a point, leaving the left half
    // uncovered and black.
    grid->setTile(ccp(0, 0), ccQuad3{});
    EXPECT_EQ(frame(), "bblack") << "a tile of zero corners vanishes";

    grid->setActive(false);
    // Inactive, the scene draws directly again, whatever the tiles hold.
    EXPECT_EQ(frame(), "rb");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GridTest, TheContinuousMeshBendsThePicture) {
    auto scene = halves();
    engine.director->runWithScene(scene.get());
    auto grid = CCGrid3D::gridWithSize(CGSizeMake(2, 1));
    ASSERT_TRUE(grid);
    scene->setGrid(grid.get());
    grid->setActive(true);
    EXPECT_EQ(frame(), "rb");
    // Moving the middle column to the right edge stretches the red half over the window.
    for (int y = 0; y <= 1; ++y) {
        // The left cell now spans 0 to 320 while still sampling the red half, and the right cell
        // shrinks to zero width.
        ccVertex3F v = grid->vertex(ccp(1, y));
        v.x = 320;
        grid->setVertex(ccp(1, y), v);
    }
    EXPECT_EQ(frame(), "rr");
}

} // namespace
