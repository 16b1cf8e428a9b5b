#pragma once
// A tile map whose layout is an image: a TGA file whose pixels are tile
// numbers (the red byte; 0 means no tile), drawn over a tile sheet of equal
// cells as the quads of an atlas node, one quad per non-empty tile, made
// column by column.
//
//     auto map = CCTileMapAtlas::tileMapAtlasWithTileFile("tiles.png", "level.tga", 16, 16);
//     map->setTile(ccc3(5, 0, 0), CGPointMake(3, 1));   // tile 5 at column 3, row 1 from the bottom
//
// A map file that cannot be read is a missing resource: the initialiser
// throws CCException("TileMapAtlasLoadTGA", ...). Tile positions outside the
// map, or after releaseMap, hold no tile.

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "engine/labels/CCAtlasNode.h"
#include "engine/support/TGAlib.h"

class CCTileMapAtlas : public CCAtlasNode {
public:
    static RefPtr<CCTileMapAtlas> tileMapAtlasWithTileFile(std::string_view tile, std::string_view mapFile,
                                                           unsigned long tileWidth, unsigned long tileHeight);
    CCTileMapAtlas() = default;
    // The atlas node's own initialiser stays callable: a tile map atlas is
    // one first, set up from the map's size.
    using CCAtlasNode::initWithTileFile;
    virtual bool initWithTileFile(std::string_view tile, std::string_view mapFile, unsigned long tileWidth,
                                  unsigned long tileHeight);

    void loadTGAfile(std::string_view file);
    void calculateItemsToRender();
    void updateAtlasValues() override;
    void updateAtlasValueAt(CGPoint pos, ccColor3B value, std::uint64_t index);

    // Rewrites a non-empty tile (an empty one has no quad: nothing happens).
    void setTile(ccColor3B tile, CGPoint pos);
    // The tile value at `pos` (red is the tile number); zero outside the map.
    ccColor3B tileAt(CGPoint pos) const;
    sImageTGA* tgaInfo() const noexcept { return tgaInfo_.get(); }
    // Frees the map image and the quad index: the tiles can no longer be read
    // or changed.
    void releaseMap();

    int itemsToRender() const noexcept { return itemsToRender_; }
    // The quad of a non-empty tile, or -1.
    long atlasIndexAt(int x, int y) const;

protected:
    ~CCTileMapAtlas() override = default;

private:
    // The map pixel at (x, y), or nullptr outside the map.
    const std::uint8_t* pixelAt(long x, long y) const;
    static std::uint64_t key(long x, long y) {
        return std::uint64_t(std::uint32_t(x)) << 32 | std::uint32_t(y);
    }

    std::unique_ptr<sImageTGA> tgaInfo_;
    std::unordered_map<std::uint64_t, std::uint64_t> posToAtlasIndex_;
    int itemsToRender_ = 0;
};
