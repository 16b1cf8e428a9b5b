// Tile maps stored as TGA images: one quad per non-empty pixel, made column
// by column, cut from the sheet cell of the pixel's red byte; edits rewrite
// only their own quad; a map that cannot be read is a missing resource.

#include "engine/nodes/CCTileMapAtlas.h"

#include <cstring>

#include <gtest/gtest.h>

#include "engine/textures/CCTextureAtlas.h"
#include "platform/core/ccLog.h"
#include "tests/engine/nodes/SpriteTestSupport.h"
#include "tests/engine/support/TGATestData.h"

namespace {

using texturetest::Rgba;

// Sheet cells of 8 × 8 pixels, 4 across and 2 down; cell n has colour n.
const Rgba kCells[] = {{0, 0, 0, 255},     {255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                       {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}, {128, 128, 128, 255}};

// Fixture for the tile map tests: the sprite GL fixture plus a resource root holding the tile
// sheet, to which each test writes its own maps before loading them by name.
class TileMapAtlas : public spritetest::SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        // The sheet is 32 × 16 pixels and a pixel's cell is x / 8 + 4 · (y / 8); for example,
        // pixel (20, 10) lies in cell 2 + 4 · 1 = 6 and gets kCells[6].
        const platform::Image sheet = texturetest::makeImage(
            32, 16, false, [](std::uint32_t x, std::uint32_t y) { return kCells[x / 8 + 4 * (y / 8)]; });
        root_.write("cells.png", texturetest::encodePNG(sheet));
    }

    // A 24-bit map whose rows from the bottom hold these red bytes.
    void writeMap(const char* name, const std::vector<std::vector<std::uint8_t>>& rows,
                  std::uint8_t type = 2) {
        // Three bytes per pixel in blue, green, red order, with blue 9 and green 8 held fixed so
        // tests can see which channel tileAt reports. Rows go in as given, so the first row passed
        // is the map's bottom row.
        tgatest::Bytes pixels;
        for (const auto& row : rows)
            for (const std::uint8_t red : row)
                pixels.insert(pixels.end(), {9, 8, red}); // blue, green, red
        // The width comes from the first row, so `rows` must not be empty and every row must be
        // that long.
        const auto w = static_cast<std::uint16_t>(rows[0].size());
        const auto h = static_cast<std::uint16_t>(rows.size());
        // The header fields are image type, width, height and 24 bits per pixel; type 2 is the
        // default and the run-length test passes 10.
        root_.write(name, tgatest::encoded({type, w, h, 24}, pixels));
    }

    // Directory that files are written to and that map and sheet names are resolved against.
    texturetest::ResourceRoot root_;
};

TEST_F(TileMapAtlas, QuadsGoColumnByColumnFromTheirCells) {
    // A 4 × 2 map: bottom row 0, 1, 2, 0 and top row 3, 0, 0, 5. A red byte of 0 is an empty cell,
    // so four tiles remain.
    writeMap("map.tga", {{0, 1, 2, 0}, {3, 0, 0, 5}});
    auto map = CCTileMapAtlas::tileMapAtlasWithTileFile("cells.png", "map.tga", 8, 8);
    ASSERT_TRUE(map);
    // One quad is rendered per non-empty pixel: the four non-zero bytes.
    EXPECT_EQ(map->itemsToRender(), 4);
    // The content size is the map size times the tile size: 4 · 8 = 32 wide and 2 · 8 = 16 high.
    EXPECT_EQ(map->contentSize().width, 32);
    EXPECT_EQ(map->contentSize().height, 16);
    const struct {
        int x, y;
        long quad;
        std::uint8_t tile;
    } cases[] = {{0, 1, 0, 3}, {1, 0, 1, 1}, {2, 0, 2, 2}, {3, 1, 3, 5}};
    const ccV3F_C4B_T2F_Quad* quads = map->textureAtlas()->quads();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quad);
        EXPECT_EQ(map->atlasIndexAt(c.x, c.y), c.quad);
        EXPECT_EQ(map->tileAt(CGPointMake(c.x, c.y)).r, c.tile);
        // Green is the fixed 8 written by writeMap, so tileAt returns the whole pixel, not just
        // the tile byte.
        EXPECT_EQ(map->tileAt(CGPointMake(c.x, c.y)).g, 8);
        const ccV3F_C4B_T2F_Quad& q = quads[c.quad];
        // Vertices are map position times tile size; the quad for (3, 1) spans x 24 to 32, with
        // its bottom at y 8.
        EXPECT_EQ(q.bl.vertices.x, c.x * 8);
        EXPECT_EQ(q.bl.vertices.y, c.y * 8);
        EXPECT_EQ(q.tr.vertices.x, c.x * 8 + 8);
        // 4 cells a row: column n mod 4, row n div 4.
        EXPECT_FLOAT_EQ(q.bl.texCoords.u, (c.tile % 4) * 0.25f);
        EXPECT_FLOAT_EQ(q.tl.texCoords.v, (c.tile / 4) * 0.5f);
        // For tile 5: u = 1 · 0.25, the top-left v = 1 · 0.5 and the bottom-left v = 1.0. A quad's
        // bottom takes the larger v, so texture rows run downwards.
        EXPECT_FLOAT_EQ(q.bl.texCoords.v, (c.tile / 4) * 0.5f + 0.5f);
    }
    // An empty cell has no quad, and atlasIndexAt reports -1 for it.
    EXPECT_EQ(map->atlasIndexAt(0, 0), -1);

    map->visit();
    for (const auto& c : cases)
        EXPECT_TRUE(texturetest::near(pixel(c.x * 8 + 4, c.y * 8 + 4), kCells[c.tile])) << c.quad;
    // The empty cell at (0, 0) draws nothing and stays transparent.
    EXPECT_TRUE(texturetest::near(pixel(4, 4), {0, 0, 0, 0}));
}

TEST_F(TileMapAtlas, SetTileRewritesOnlyItsOwnQuad) {
    writeMap("map.tga", {{0, 1, 2, 0}, {3, 0, 0, 5}});
    auto map = CCTileMapAtlas::tileMapAtlasWithTileFile("cells.png", "map.tga", 8, 8);
    // A copy of all four quads, taken before any edit.
    const std::vector<ccV3F_C4B_T2F_Quad> before(map->textureAtlas()->quads(),
                                                 map->textureAtlas()->quads() + 4);
    map->setTile(ccc3(6, 1, 2), CGPointMake(0, 0));  // empty: no quad, nothing changes
    map->setTile(ccc3(6, 1, 2), CGPointMake(-1, 9)); // outside
    EXPECT_EQ(map->tileAt(CGPointMake(0, 0)).r, 0);
    // Neither the empty cell nor the outside point changed any quad, byte for byte.
    EXPECT_EQ(std::memcmp(before.data(), map->textureAtlas()->quads(), sizeof(before[0]) * 4), 0);
    // (2, 0) holds tile 2 in quad 2; its red byte becomes 6.
    map->setTile(ccc3(6, 1, 2), CGPointMake(2, 0));
    EXPECT_EQ(map->tileAt(CGPointMake(2, 0)).r, 6);
    // All three channels are stored, not just red.
    EXPECT_EQ(map->tileAt(CGPointMake(2, 0)).b, 2);
    for (int i = 0; i < 4; ++i) {
        const bool same = std::memcmp(&before[i], &map->textureAtlas()->quads()[i], sizeof before[i]) == 0;
        // Only quad 2 may differ from the snapshot.
        EXPECT_EQ(same, i != 2) << "quad " << i;
    }
    // Tile 6 sits in sheet column 6 mod 4 = 2, so u = 2 · 0.25 = 0.5.
    EXPECT_FLOAT_EQ(map->textureAtlas()->quads()[2].bl.texCoords.u, 0.5f);
    // Once the map data is released, tileAt reports 0 and setTile is still called; the test only
    // needs that call to return.
    map->releaseMap();
    EXPECT_EQ(map->tileAt(CGPointMake(2, 0)).r, 0);
    map->setTile(ccc3(1, 1, 1), CGPointMake(2, 0));
}

TEST_F(TileMapAtlas, RunLengthMapReadsAsTheRawOne) {
    // Runs of equal red bytes, for run-length packets. The non-zero tiles are 4 + 3 + 5 = 12.
    const std::vector<std::vector<std::uint8_t>> rows = {{1, 1, 1, 2, 0}, {0, 0, 4, 4, 4}, {7, 1, 1, 1, 1}};
    writeMap("raw.tga", rows);
    writeMap("rle.tga", rows, 10);
    auto raw = CCTileMapAtlas::tileMapAtlasWithTileFile("cells.png", "raw.tga", 8, 8);
    auto rle = CCTileMapAtlas::tileMapAtlasWithTileFile("cells.png", "rle.tga", 8, 8);
    // Both files decode to the same pixel bytes.
    EXPECT_EQ(raw->tgaInfo()->imageData, rle->tgaInfo()->imageData);
    ASSERT_EQ(rle->itemsToRender(), 12);
    EXPECT_EQ(std::memcmp(raw->textureAtlas()->quads(), rle->textureAtlas()->quads(),
                          sizeof(ccV3F_C4B_T2F_Quad) * 12),
              0);
}

TEST_F(TileMapAtlas, AMapThatCannotBeReadIsAMissingResource) {
    // Image type 1 (colour-mapped), 5 bytes that are too short for any header, and a depth of 7.
    // "none.tga" is never written, so it is not found.
    root_.write("indexed.tga", tgatest::encoded({1, 2, 2, 8}, tgatest::Bytes(4, 1)));
    root_.write("short.tga", tgatest::Bytes(5, 0));
    root_.write("depth7.tga", tgatest::encoded({2, 2, 2, 7}, tgatest::Bytes(16, 1)));
    const struct {
        const char* name;
        const char* said; // what the log line names as wrong
    } cases[] = {{"none.tga", "not found"},
                 {"indexed.tga", "colour-mapped"},
                 {"short.tga", "cut short"},
                 {"depth7.tga", "pixel depth"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCLogCapture log;
        try {
            CCTileMapAtlas::tileMapAtlasWithTileFile("cells.png", c.name, 8, 8);
            // Reached only when loading did not throw.
            ADD_FAILURE() << "no exception";
        } catch (const CCException& e) {
            // Every cause gives the same exception name and reason; only the log line tells them
            // apart.
            EXPECT_EQ(e.name(), "TileMapAtlasLoadTGA");
            EXPECT_EQ(e.reason(), "TileMapAtas cannot load TGA file");
        }
        const auto lines = log.messages(CCLogItem::TILE_MAP_FAILED);
        // Each failure logs exactly one TILE_MAP_FAILED line, naming both the cause and the file.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.said), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.name), std::string::npos) << lines[0];
    }
}

TEST_F(TileMapAtlas, GreyscaleMapsStepByTheirOwnPixels) {
    // One byte a pixel: the tile is that byte, read at one-byte steps.
    root_.write("grey.tga", tgatest::encoded({3, 3, 1, 8}, tgatest::Bytes{0, 2, 3}));
    auto map = CCTileMapAtlas::tileMapAtlasWithTileFile("cells.png", "grey.tga", 8, 8);
    // Two non-zero bytes make two quads.
    EXPECT_EQ(map->itemsToRender(), 2);
    EXPECT_EQ(map->tileAt(CGPointMake(2, 0)).r, 3);
    // A one-byte pixel carries no green, so green reads 0.
    EXPECT_EQ(map->tileAt(CGPointMake(2, 0)).g, 0);
    // (1, 0) is the first non-empty cell in column order, so it gets quad 0.
    EXPECT_EQ(map->atlasIndexAt(1, 0), 0);
}

} // namespace
