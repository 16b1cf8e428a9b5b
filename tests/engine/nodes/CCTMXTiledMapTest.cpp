// Tile maps as nodes: placement in each orientation, depth, flipped and
// turned tiles, what is drawn, and edits that keep the atlas in step with the
// tiles (quad i draws the i-th non-empty tile in tile-index order).

#include "engine/nodes/CCTMXTiledMap.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCTMXLayer.h"
#include "engine/textures/CCTextureAtlas.h"
#include "platform/core/ccLog.h"
#include "tests/engine/nodes/SpriteTestSupport.h"
#include "tests/engine/support/TMXTestData.h"

namespace {

using texturetest::Rgba;

// kClear is what the tests expect where no tile is drawn, after draw clears the framebuffer.
constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255},
    kClear{0, 0, 0, 0};
// Indexed both by GID − 1 and by x / 8 across the sheet, so a tile's GID picks its expected
// colour.
constexpr Rgba kTileColours[] = {kRed, kGreen, kBlue, kYellow};

// Only the opening map tag is built; callers append tilesets and layers, then "</map>".
std::string mapHead(const char* orientation, int w, int h, int tw, int th) {
    return "<map version=\"1.0\" orientation=\"" + std::string(orientation) + "\" width=\"" +
           std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" tilewidth=\"" + std::to_string(tw) +
           "\" tileheight=\"" + std::to_string(th) + "\">";
}

// The GIDs become a zlib-compressed data element; `extra` goes in as raw attributes, such as
// visible="0".
std::string layerXML(const char* name, int w, int h, const std::vector<std::uint32_t>& gids,
                     const char* extra = "") {
    return "<layer name=\"" + std::string(name) + "\" width=\"" + std::to_string(w) + "\" height=\"" +
           std::to_string(h) + "\" " + extra + ">" + tmxtest::dataElement(gids, tmxtest::Compression::Zlib) +
           "</layer>";
}

// SetUp writes tiles.png under root_, which lives for the whole test, so every map built by the
// test can load its tileset image.
class TiledMap : public spritetest::SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        // Four 8 × 8 tiles side by side: GIDs 1 to 4 are red, green, blue, yellow.
        const platform::Image sheet = texturetest::makeImage(
            32, 8, false, [](std::uint32_t x, std::uint32_t) { return kTileColours[x / 8]; });
        root_.write("tiles.png", texturetest::encodePNG(sheet));
    }

    // An orthogonal 8 × 8 map of 8-pixel tiles: it covers the framebuffer.
    RefPtr<CCTMXTiledMap> framebufferMap(const std::vector<std::uint32_t>& gids, const std::string& more = "",
                                         const std::string& first = "") {
        // `first` goes before the tileset, so map properties come first; `more` follows the ground
        // layer, where extra tilesets, layers and object groups go. The empty second argument is
        // the base path.
        const std::string xml = mapHead("orthogonal", 8, 8, 8, 8) + first +
                                "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\">"
                                "<image source=\"tiles.png\"/></tileset>" +
                                layerXML("ground", 8, 8, gids) + more + "</map>";
        return CCTMXTiledMap::tiledMapWithXML(xml, "");
    }

    // Every non-empty tile has one quad, in tile-index order, placed at its
    // tile; tile sprites stand at their tile's quad.
    static void expectInStep(CCTMXLayer* layer) {
        // The tile indices with a non-zero GID, in ascending order, are exactly what the atlas
        // should draw, one quad each.
        std::vector<std::uint32_t> drawn;
        for (std::size_t z = 0; z < layer->tiles().size(); ++z)
            if (layer->tiles()[z]) drawn.push_back(static_cast<std::uint32_t>(z));
        ASSERT_EQ(layer->atlasIndexArray(), drawn);
        CCTextureAtlas* atlas = layer->textureAtlas();
        ASSERT_EQ(atlas->totalQuads(), drawn.size());
        // Visiting before reading the quads, because quads of sprite-backed tiles are written
        // during visit.
        layer->visit(); // writes the quads of moved or new tile sprites
        const auto width = static_cast<std::size_t>(layer->layerSize().width);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            // Tile index z maps to (z % width, z / width); on an 8-wide layer, index 20 is tile
            // (4, 2).
            const CGPoint at =
                layer->positionAt(CGPointMake(double(drawn[i] % width), double(drawn[i] / width)));
            EXPECT_EQ(atlas->quads()[i].bl.vertices.x, at.x) << "quad " << i;
            EXPECT_EQ(atlas->quads()[i].bl.vertices.y, at.y) << "quad " << i;
        }
        // Each child is a tile sprite tagged with its tile index; its atlas index must point to
        // the quad of that same tile.
        if (CCArray* kids = layer->children())
            for (CCObject* o : *kids) {
                auto* sprite = static_cast<CCSprite*>(o);
                ASSERT_LT(sprite->atlasIndex(), drawn.size());
                EXPECT_EQ(drawn[sprite->atlasIndex()], static_cast<std::uint32_t>(sprite->tag()));
            }
    }

    // The colour at the centre of tile (x, y), y from the top.
    static Rgba tileColour(int x, int y) { return pixel(x * 8 + 4, (7 - y) * 8 + 4); }

    // Clearing first makes holes read as kClear instead of whatever the previous draw left.
    void draw(CCNode* node) {
        glClear(GL_COLOR_BUFFER_BIT);
        node->visit();
    }

    texturetest::ResourceRoot root_;
};

// Orthogonal: tile (0, 0) sits at y = (8 − 1) × 32 = 224, with rows counted from the top.
// Isometric: one step in x moves +32 in x and −16 in y, half a tile each. Hexagonal: column 1 sits
// at x = 24, three quarters of a 32 tile. A layer's content is w × tw wide and the map's is h × th
// high.
TEST_F(TiledMap, TilesArePlacedByOrientation) {
    const struct {
        const char* orientation;
        int w, h, tw, th;
        CGPoint tile, expected;
    } cases[] = {
        {"orthogonal", 10, 8, 32, 32, {0, 0}, {0, 224}},
        {"orthogonal", 10, 8, 32, 32, {9, 7}, {288, 0}},
        {"isometric", 10, 10, 64, 32, {0, 0}, {288, 288}},
        {"isometric", 10, 10, 64, 32, {1, 0}, {320, 272}},
        {"hexagonal", 4, 4, 32, 32, {0, 1}, {0, 64}},
        {"hexagonal", 4, 4, 32, 32, {1, 1}, {24, 48}}, // odd columns sit half a tile lower
        {"hexagonal", 4, 4, 32, 32, {2, 1}, {48, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.orientation) + " " + std::to_string(c.tile.x) + "," +
                     std::to_string(c.tile.y));
        auto map = CCTMXTiledMap::tiledMapWithXML(mapHead(c.orientation, c.w, c.h, c.tw, c.th) +
                                                      "<layer name=\"l\" width=\"" + std::to_string(c.w) +
                                                      "\" height=\"" + std::to_string(c.h) + "\"/></map>",
                                                  "");
        CCTMXLayer* layer = map->layerNamed("l");
        ASSERT_NE(layer, nullptr);
        const CGPoint p = layer->positionAt(c.tile);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(layer->contentSize().width, c.w * c.tw);
        EXPECT_EQ(map->contentSize().height, c.h * c.th);
    }
}

// Automatic isometric depth rises by one per step of x + y: (0, 0) gives −20 and (3, 4) gives −13.
// Orthogonal row 2 of 10 gives −8; hexagonal gives 0. A numeric value fixes the depth for every
// tile and turns automatic depth off.
TEST_F(TiledMap, DepthFollowsTheVertexZProperty) {
    const struct {
        const char* orientation;
        const char* value;
        CGPoint tile;
        std::int64_t z;
        bool automatic;
    } cases[] = {
        {"isometric", "automatic", {0, 0}, -20, true}, {"isometric", "automatic", {3, 4}, -13, true},
        {"orthogonal", "automatic", {0, 2}, -8, true}, {"hexagonal", "automatic", {1, 1}, 0, true},
        {"orthogonal", "-7", {3, 3}, -7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.orientation) + " " + c.value);
        auto map = CCTMXTiledMap::tiledMapWithXML(
            mapHead(c.orientation, 10, 10, 64, 32) +
                "<layer name=\"l\" width=\"10\" height=\"10\"><properties>" +
                "<property name=\"cc_vertexz\" value=\"" + c.value + "\"/></properties></layer></map>",
            "");
        CCTMXLayer* layer = map->layerNamed("l");
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->useAutomaticVertexZ(), c.automatic);
        EXPECT_EQ(layer->vertexZForPos(c.tile), c.z);
    }
}

TEST_F(TiledMap, FlippedAndTurnedTiles) {
    // A fresh sprite is set up for each case at tile (1, 1) with GID 2 plus the flags; the table
    // gives the rotation and flips each flag combination should produce.
    auto map = framebufferMap(std::vector<std::uint32_t>(64, 1));
    CCTMXLayer* layer = map->layerNamed("ground");
    const struct {
        std::uint32_t flags;
        float rotation;
        bool flipX, flipY;
    } cases[] = {
        {0, 0, false, false},
        {CCTMXTileFlipX, 0, true, false},
        {CCTMXTileFlipY, 0, false, true},
        {CCTMXTileDiagonal, 270, true, false},
        {CCTMXTileDiagonal | CCTMXTileFlipX, 90, false, false},
        {CCTMXTileDiagonal | CCTMXTileFlipY, 270, false, false},
        {CCTMXTileDiagonal | CCTMXTileFlipX | CCTMXTileFlipY, 90, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        auto sprite = CCSprite::spriteWithTexture(layer->texture(), CGRectMake(0, 0, 8, 8));
        layer->setupTileSprite(sprite.get(), CGPointMake(1, 1), 2 | c.flags);
        EXPECT_EQ(sprite->rotation(), c.rotation);
        EXPECT_EQ(sprite->flipX(), c.flipX);
        EXPECT_EQ(sprite->flipY(), c.flipY);
        // Diagonal tiles are turned about their centre: the anchor moves to 0.5, and x becomes
        // tile x 8 plus half a tile, 4.
        if (c.flags & CCTMXTileDiagonal) {
            EXPECT_EQ(sprite->position().x, 8 + 4);
            EXPECT_EQ(sprite->anchorPoint().x, 0.5);
        }
    }
}

TEST_F(TiledMap, DrawsEveryTileFromItsTilesetCell) {
    std::vector<std::uint32_t> gids(64, 0);
    // GIDs cycle 0–4, so index 0 and every fifth tile after it is a hole, and only GIDs 1–4
    // appear, matching minGID and maxGID.
    for (int i = 0; i < 64; ++i)
        gids[i] = i % 5; // 0 leaves a hole
    auto map = framebufferMap(gids);
    CCTMXLayer* layer = map->layerNamed("ground");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->minGID(), 1u);
    EXPECT_EQ(layer->maxGID(), 4u);
    expectInStep(layer);
    draw(map.get());
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(texturetest::near(tileColour(i % 8, i / 8), gids[i] ? kTileColours[gids[i] - 1] : kClear))
            << "tile " << i;
}

TEST_F(TiledMap, EditsKeepQuadsInTileOrder) {
    // Non-empty tiles at indices 9, 20 and 40, so each edit lands before, between or after
    // existing quads.
    std::vector<std::uint32_t> gids(64, 0);
    gids[9] = 1;
    gids[20] = 2;
    gids[40] = 3;
    auto map = framebufferMap(gids);
    CCTMXLayer* layer = map->layerNamed("ground");

    // Tile (2, 1) is index 10, between 9 and 20, so its quad must be inserted in the middle of the
    // atlas.
    layer->setTileGID(4, CGPointMake(2, 1)); // empty: a quad between two others
    EXPECT_EQ(layer->tileGIDAt(CGPointMake(2, 1)), 4u);
    expectInStep(layer);
    // Held here: removing its tile below releases the layer's reference.
    const RefPtr<CCSprite> sprite = RefPtr<CCSprite>::retain(layer->tileAt(CGPointMake(0, 5))); // tile 40
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(layer->tileAt(CGPointMake(0, 5)), sprite.get());
    EXPECT_EQ(layer->tileAt(CGPointMake(0, 0)), nullptr);
    // Index 0 inserts a quad in front of all the others, so the sprite's atlas index has to shift
    // by one.
    layer->setTileGID(2, CGPointMake(0, 0)); // before every quad, with a sprite above
    expectInStep(layer);
    const unsigned long quads = layer->textureAtlas()->totalQuads();
    layer->setTileGID(2, CGPointMake(0, 0)); // the same again: nothing
    EXPECT_EQ(layer->textureAtlas()->totalQuads(), quads);
    // Tile (1, 1) is index 9 and already has a quad, so only its GID and flip flags change and the
    // quad count stays the same.
    layer->setTileGID(3, CGPointMake(1, 1), CCTMXTileFlipX); // replaced in place
    std::uint32_t flags = 0;
    EXPECT_EQ(layer->tileGIDAt(CGPointMake(1, 1), &flags), 3u);
    EXPECT_EQ(flags, CCTMXTileFlipX);
    // Tile 40 has a sprite, so the new GID must reach the sprite as well as the tile data.
    layer->setTileGID(1, CGPointMake(0, 5)); // through its sprite
    layer->setTileGID(0, CGPointMake(4, 2)); // tile 20 goes
    expectInStep(layer);
    draw(map.get());
    // Expected colours follow the final GIDs: 2 is green, 4 yellow, 3 blue, 1 red; the removed
    // tile reads clear.
    EXPECT_TRUE(texturetest::near(tileColour(0, 0), kGreen));
    EXPECT_TRUE(texturetest::near(tileColour(2, 1), kYellow));
    EXPECT_TRUE(texturetest::near(tileColour(1, 1), kBlue));
    EXPECT_TRUE(texturetest::near(tileColour(4, 2), kClear));
    EXPECT_TRUE(texturetest::near(tileColour(0, 5), kRed));

    // The quad and the sprite go together; the test's own reference keeps the sprite alive for the
    // parent check.
    layer->removeTileAt(CGPointMake(0, 5)); // the sprite goes with its tile
    EXPECT_EQ(sprite->parent(), nullptr);
    expectInStep(layer);
    CCSprite* other = layer->tileAt(CGPointMake(1, 1));
    // Removing a tile sprite through the node tree also clears its GID and quad.
    other->removeFromParent(); // removing the sprite empties the tile
    EXPECT_EQ(layer->tileGIDAt(CGPointMake(1, 1)), 0u);
    expectInStep(layer);
    // An arbitrary child is refused, so nothing with tag 5 appears.
    layer->addChild(CCSprite::node().get(), 0, 5); // not a way to add tiles
    EXPECT_EQ(layer->getChildByTag(5), nullptr);
}

// Positions to the left, to the right, below, at a fractional negative y, NaN and huge all lie
// outside the 8 × 8 layer.
TEST_F(TiledMap, PositionsOutsideTheLayerHoldNoTile) {
    auto map = framebufferMap(std::vector<std::uint32_t>(64, 2));
    CCTMXLayer* layer = map->layerNamed("ground");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const CGPoint p : {CGPointMake(-1, 0), CGPointMake(8, 0), CGPointMake(0, 8), CGPointMake(7, -0.5),
                            CGPointMake(nan, 0), CGPointMake(1e300, 1e300)}) {
        // Starts non-zero, so the check proves tileGIDAt resets the flags on a miss.
        std::uint32_t flags = 7;
        EXPECT_EQ(layer->tileGIDAt(p, &flags), 0u);
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(layer->tileAt(p), nullptr);
        // Setting and removing out of range must change nothing, which the expectInStep call after
        // the loop confirms with all 64 tiles.
        layer->setTileGID(3, p);
        layer->removeTileAt(p);
    }
    expectInStep(layer);
    // An index past every stored tile maps to the end of the index array.
    EXPECT_EQ(layer->atlasIndexForExistantZ(1000), layer->atlasIndexArray().size());
    // After releaseMap, lookups return 0 and setTileGID creates no tile or sprite.
    layer->releaseMap();
    EXPECT_EQ(layer->tileGIDAt(CGPointMake(1, 1)), 0u);
    layer->setTileGID(3, CGPointMake(1, 1));
    EXPECT_EQ(layer->tileAt(CGPointMake(1, 1)), nullptr);
}

TEST_F(TiledMap, MapKeepsVisibleLayersObjectsAndProperties) {
    // The second tileset starts at GID 5, so its tile id 1 is GID 6, the one carrying "solid". The
    // hidden layer is skipped, and the 4 × 9 "top" layer uses GID 6.
    const std::string more =
        "<tileset firstgid=\"5\" name=\"second\" tilewidth=\"8\" tileheight=\"8\">"
        "<image source=\"tiles.png\"/><tile id=\"1\"><properties>"
        "<property name=\"solid\" value=\"1\"/></properties></tile></tileset>" +
        layerXML("hidden", 8, 8, std::vector<std::uint32_t>(64, 1), "visible=\"0\"") +
        layerXML("top", 4, 9, std::vector<std::uint32_t>(36, 6)) +
        "<layer name=\"empty\" width=\"2\" height=\"2\"/>"
        "<objectgroup name=\"spawns\"><object name=\"a\" x=\"8\" y=\"8\"/></objectgroup>";
    // Map properties come before anything else ends the map's turn.
    auto map = framebufferMap(std::vector<std::uint32_t>(64, 1), more,
                              "<properties><property name=\"title\" value=\"start\"/></properties>");
    // An invisible layer gets no node.
    EXPECT_EQ(map->layerNamed("hidden"), nullptr);
    CCTMXLayer* ground = map->layerNamed("ground");
    CCTMXLayer* top = map->layerNamed("top");
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(ground->tag(), 0);
    EXPECT_EQ(top->zOrder(), 1);
    EXPECT_EQ(map->layerNamed("empty")->tileset(), nullptr);
    EXPECT_EQ(ground->tileset()->name(), "t");
    EXPECT_EQ(top->tileset()->name(), "second");
    // The map's content is 64 wide, from the 8 × 8 tile map, and 72 high, from the nine 8-pixel
    // rows of "top".
    EXPECT_EQ(map->contentSize().width, 64);
    EXPECT_EQ(map->contentSize().height, 72);
    EXPECT_EQ(map->propertyNamed("title")->stringValue(), "start");
    ASSERT_NE(map->propertiesForGID(6), nullptr);
    EXPECT_EQ(map->propertiesForGID(6)->string("solid")->c_str(), std::string("1"));
    // GID 1 has no tile properties, so it returns null rather than an empty dictionary.
    EXPECT_EQ(map->propertiesForGID(1), nullptr);
    EXPECT_NE(map->objectGroupNamed("spawns"), nullptr);
    EXPECT_EQ(map->objectGroupNamed("none"), nullptr);
    // Once the layer node is built, the layer info no longer owns its tile array.
    EXPECT_FALSE(map->mapInfo()->layers()[0]->ownTiles());
}

TEST_F(TiledMap, TilesBeyondTheAtlasAreKeptButNotDrawn) {
    CCLogCapture log;
    // 130 × 130 = 16900 non-empty tiles, one quad each.
    const int side = 130; // 16900 tiles, more than one atlas holds
    auto map = CCTMXTiledMap::tiledMapWithXML(
        mapHead("orthogonal", side, side, 1, 1) +
            "<tileset firstgid=\"1\" name=\"t\" tilewidth=\"8\" tileheight=\"8\"><image "
            "source=\"tiles.png\"/>"
            "</tileset>" +
            layerXML("big", side, side, std::vector<std::uint32_t>(side * side, 1)) + "</map>",
        "");
    CCTMXLayer* layer = map->layerNamed("big");
    ASSERT_NE(layer, nullptr);
    // The atlas stops at its capacity and one map failure is logged; the tile data is still kept
    // in full.
    EXPECT_EQ(layer->textureAtlas()->totalQuads(), CCTextureAtlas::kMaxCapacity16);
    EXPECT_EQ(log.count(CCLogItem::TMX_MAP_FAILED), 1u);
    const CGPoint last = CGPointMake(side - 1, side - 1);
    // The last tile keeps its GID but has no quad, so no sprite can be made for it.
    EXPECT_EQ(layer->tileGIDAt(last), 1u);
    EXPECT_EQ(layer->tileAt(last), nullptr);
    layer->setTileGID(2, last); // kept, not drawn
    EXPECT_EQ(layer->tileGIDAt(last), 2u);
    // Removing tile 0 frees one quad, but the far tile stays undrawn; setting tile 0 again fills
    // the atlas back up to capacity.
    layer->removeTileAt(CGPointMake(0, 0)); // frees a quad; the far tile stays undrawn
    EXPECT_EQ(layer->textureAtlas()->totalQuads(), CCTextureAtlas::kMaxCapacity16 - 1);
    layer->setTileGID(3, CGPointMake(0, 0));
    EXPECT_EQ(layer->textureAtlas()->totalQuads(), CCTextureAtlas::kMaxCapacity16);
}

} // namespace
