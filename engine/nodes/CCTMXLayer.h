#pragma once
// One layer of a tile map, drawn as a sprite batch over its tileset's image.
// Every non-empty tile is one quad of the batch's atlas, written through one
// scratch sprite, so a large map costs no sprite objects until the
// application asks for a tile as a sprite (`tileAt`); from then on that
// sprite, a child tagged with the tile index, stands for the tile's quad.
//
// Tile positions (x, y) count from the top-left tile; the tile index is
// x + y × width. Invariant: `atlasIndexArray()[i]` is the tile index drawn by
// quad i, ascending; a tile sprite's atlas index is its quad.
//
// Positions outside the layer, or asked after `releaseMap`, hold no tile:
// queries answer 0 or nullptr and edits do nothing. The atlas holds at most
// CCTextureAtlas::kMaxCapacity16 quads; tiles beyond that keep their GIDs but
// are not drawn (one line in the log says so).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/nodes/CCSpriteBatchNode.h"
#include "engine/support/CCTMXXMLParser.h"

class CCSprite;

class CCTMXLayer : public CCSpriteBatchNode {
public:
    using CCSpriteBatchNode::addChild;
    using CCSpriteBatchNode::removeChild;

    static RefPtr<CCTMXLayer> layerWithTilesetInfo(CCTMXTilesetInfo* tileset, CCTMXLayerInfo* layer,
                                                   CCTMXMapInfo* map);
    CCTMXLayer() = default;
    // Takes the layer record's tiles over (the record no longer owns them).
    // A null tileset gives a layer without texture.
    virtual bool initWithTilesetInfo(CCTMXTilesetInfo* tileset, CCTMXLayerInfo* layer, CCTMXMapInfo* map);
    // Writes a quad for every non-empty tile.
    void setupTiles();
    // Frees the tiles and the atlas-index array: the layer can no longer be
    // queried or edited.
    void releaseMap();

    // ---- queries ----
    std::uint32_t tileGIDAt(CGPoint pos) const { return tileGIDAt(pos, nullptr); }
    // The GID without flags; the flags to `flags` (when given).
    std::uint32_t tileGIDAt(CGPoint pos, std::uint32_t* flags) const;
    // The tile as a sprite (made on first request), or nullptr for an empty tile.
    CCSprite* tileAt(CGPoint pos);
    // Points.
    CGPoint positionAt(CGPoint pos) const;
    const platform::plist::Value* propertyNamed(std::string_view name) const {
        return properties_.find(name);
    }

    // ---- edits ----
    void setTileGID(std::uint32_t gid, CGPoint pos) { setTileGID(gid, pos, 0); }
    void setTileGID(std::uint32_t gid, CGPoint pos, std::uint32_t flags);
    void removeTileAt(CGPoint pos);

    // ---- node ----
    // Children come only from tileAt: other additions are ignored.
    void addChild(CCNode* child, long z, long tag) override;
    // A tile sprite's removal empties its tile.
    void removeChild(CCNode* child, bool cleanup) override;

    // ---- steps (public for subclasses and tests) ----
    CCSprite* reusedTileWithRect(CGRect rect);
    void setupTileSprite(CCSprite* sprite, CGPoint pos, std::uint32_t gid);
    CCSprite* insertTileForGID(std::uint32_t gid, CGPoint pos);
    CCSprite* updateTileForGID(std::uint32_t gid, CGPoint pos);
    CCSprite* appendTileForGID(std::uint32_t gid, CGPoint pos);
    // The quad of a tile index present in the atlas, or the count when absent.
    std::uint64_t atlasIndexForExistantZ(std::uint64_t z) const;
    // Where a new tile index goes: the first quad of a larger one, or the count.
    std::uint64_t atlasIndexForNewZ(std::uint64_t z) const;
    void parseInternalProperties();
    CGPoint calculateLayerOffset(CGPoint offset) const;
    CGPoint positionForOrthoAt(CGPoint pos) const;
    CGPoint positionForIsoAt(CGPoint pos) const;
    CGPoint positionForHexAt(CGPoint pos) const;
    std::int64_t vertexZForPos(CGPoint pos) const;

    // ---- accessors ----
    CGSize layerSize() const noexcept { return layerSize_; }
    void setLayerSize(CGSize size) noexcept { layerSize_ = size; }
    const std::string& layerName() const noexcept { return layerName_; }
    void setLayerName(std::string name) { layerName_ = std::move(name); }
    const std::vector<std::uint32_t>& tiles() const noexcept { return tiles_; }
    CCTMXTilesetInfo* tileset() const noexcept { return tileset_.get(); }
    void setTileset(CCTMXTilesetInfo* tileset) { tileset_ = retainRef(tileset); }
    std::uint64_t layerOrientation() const noexcept { return layerOrientation_; }
    void setLayerOrientation(std::uint64_t orientation) noexcept { layerOrientation_ = orientation; }
    CGSize mapTileSize() const noexcept { return mapTileSize_; }
    void setMapTileSize(CGSize size) noexcept { mapTileSize_ = size; }
    const CCTMXProperties& properties() const noexcept { return properties_; }
    void setProperties(CCTMXProperties properties) { properties_ = std::move(properties); }
    std::uint8_t opacity() const noexcept { return opacity_; }
    std::uint64_t minGID() const noexcept { return minGID_; }
    std::uint64_t maxGID() const noexcept { return maxGID_; }
    std::int64_t vertexZvalue() const noexcept { return vertexZvalue_; }
    bool useAutomaticVertexZ() const noexcept { return useAutomaticVertexZ_; }
    const std::vector<std::uint32_t>& atlasIndexArray() const noexcept { return atlasIndexArray_; }

    std::string description() const override;

protected:
    ~CCTMXLayer() override = default;

private:
    // The tile index of `pos`, or nothing outside the layer and after releaseMap.
    std::optional<std::size_t> tileIndex(CGPoint pos) const;
    CGRect rectForGIDInPoints(std::uint32_t gid) const;
    // Room for one more quad; false (with one log line) when the atlas is full.
    bool roomForQuad();
    // Takes a tile sprite out of the atlas and the children; its quad goes.
    void removeTileSprite(CCSprite* sprite, bool cleanup);

    RefPtr<CCTMXTilesetInfo> tileset_;
    std::string layerName_;
    CGSize layerSize_;
    CGSize mapTileSize_;
    std::vector<std::uint32_t> tiles_;
    std::uint64_t layerOrientation_ = CCTMXOrthogonal;
    CCTMXProperties properties_;
    std::uint8_t opacity_ = 255;
    std::uint64_t minGID_ = 0;
    std::uint64_t maxGID_ = 0;
    std::int64_t vertexZvalue_ = 0;
    bool useAutomaticVertexZ_ = false;
    RefPtr<CCSprite> reusedTile_;
    std::vector<std::uint32_t> atlasIndexArray_;
    bool warnedFull_ = false;
};
