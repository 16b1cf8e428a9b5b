/*
 * Draws one tile layer of a TMX map as a sprite batch. tiles_ holds a tile number (gid plus flip
 * flags) per cell, indexed x + y × width, and atlasIndexArray_ lists in ascending order the cell
 * each atlas quad draws, so quad i shows cell atlasIndexArray_[i]. After initWithTilesetInfo
 * copies the layer data, setupTiles writes a quad for each non-empty cell in cell order through
 * one reused template sprite; tileAt turns a cell into a real child sprite tagged with its cell
 * index. setTileGID and the removals keep tiles_, atlasIndexArray_, the quads and the children's
 * atlas indices in step.
 */
#include "engine/nodes/CCTMXLayer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/ccFormat.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/ccContentScale.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/core/ccLog.h"

RefPtr<CCTMXLayer> CCTMXLayer::layerWithTilesetInfo(CCTMXTilesetInfo* tileset, CCTMXLayerInfo* layer,
                                                    CCTMXMapInfo* map) {
    return makeInit<CCTMXLayer>(&CCTMXLayer::initWithTilesetInfo, tileset, layer, map);
}

bool CCTMXLayer::initWithTilesetInfo(CCTMXTilesetInfo* tileset, CCTMXLayerInfo* layer, CCTMXMapInfo* map) {
    // A null tileset is accepted (no texture, empty tile rectangles); a null layer or map is not.
    if (!layer || !map) return false;
    RefPtr<CCTexture2D> texture;
    if (tileset && !tileset->sourceImage().empty())
        texture = CCTextureCache::sharedTextureCache()->addImage(tileset->sourceImage());
    const CGSize size = layer->layerSize();
    const float tiles = static_cast<float>(size.width) * static_cast<float>(size.height);
    // The batch grows when needed; it starts at about a third of the tiles.
    const auto capacity = static_cast<unsigned long>(
        std::min(tiles * 0.35f + 1.0f, static_cast<float>(CCTextureAtlas::kMaxCapacity16)));
    if (!CCSpriteBatchNode::initWithTexture(texture.get(), capacity)) return false;

    layerName_ = layer->name();
    layerSize_ = size;
    tiles_ = layer->takeTiles();
    // These bounds start from the layer info; setupTiles widens them with every tile it draws.
    minGID_ = layer->minGID();
    maxGID_ = layer->maxGID();
    opacity_ = layer->opacity();
    properties_ = layer->properties();
    tileset_ = retainRef(tileset);
    mapTileSize_ = map->tileSize();
    layerOrientation_ = static_cast<std::uint64_t>(map->orientation());

    // The layer offset is in tiles; it becomes pixels by orientation and then points for the
    // node's position.
    const CGPoint offset = calculateLayerOffset(layer->offset());
    setPosition(ccPointPixelsToPoints(offset));
    atlasIndexArray_.clear();
    // At most one entry per cell and never past the limit roomForQuad enforces.
    atlasIndexArray_.reserve(std::min<std::size_t>(tiles_.size(), CCTextureAtlas::kMaxCapacity16));
    setContentSize(ccSizePixelsToPoints(
        CGSizeMake(layerSize_.width * mapTileSize_.width, layerSize_.height * mapTileSize_.height)));
    // Depth stays fixed at 0 unless parseInternalProperties, run from setupTiles, reads
    // cc_vertexz.
    useAutomaticVertexZ_ = false;
    vertexZvalue_ = 0;
    return true;
}

void CCTMXLayer::setupTiles() {
    // Meant to follow init: it relies on the batch texture, tiles_ and tileset_ set there.
    if (CCTexture2D* texture = this->texture()) {
        if (tileset_)
            tileset_->setImageSize(CGSizeMake(static_cast<CGFloat>(texture->pixelsWide()),
                                              static_cast<CGFloat>(texture->pixelsHigh())));
        // Neighbouring tiles must not bleed into each other.
        texture->setAliasTexParameters();
    }
    parseInternalProperties();
    if (tiles_.empty()) return;
    const auto width = static_cast<std::size_t>(layerSize_.width);
    const auto height = static_cast<std::size_t>(layerSize_.height);
    // Rows outside and columns inside make z = x + y × width rise at each step, which lets
    // appendTileForGID keep atlasIndexArray_ sorted by pushing at the end.
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t gid = tiles_[x + y * width];
            if (gid == 0) continue;
            // A cell that gets no quad (atlas full) does not widen the gid bounds.
            if (!appendTileForGID(gid, CGPointMake(double(x), double(y)))) continue;
            minGID_ = std::min<std::uint64_t>(gid, minGID_);
            maxGID_ = std::max<std::uint64_t>(gid, maxGID_);
        }
    }
}

void CCTMXLayer::releaseMap() {
    // Frees the cell and quad data; afterwards tileIndex finds no cell, so queries by position
    // return nothing and edits by position do nothing.
    tiles_ = {};
    atlasIndexArray_ = {};
}

// ---- properties and geometry ----

void CCTMXLayer::parseInternalProperties() {
    const platform::plist::Value* vertexz = propertyNamed("cc_vertexz");
    if (!vertexz) return;
    if (vertexz->stringValue() == "automatic") {
        useAutomaticVertexZ_ = true;
        // Tiles at different depths overlap: the transparent parts must not
        // write depth.
        CCGLProgram* program =
            CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColorAlphaTest);
        setShaderProgram(program);
        const platform::plist::Value* alpha = propertyNamed("cc_alpha_func");
        if (program) {
            // Made current first because the alpha threshold is set on the program in use;
            // cc_alpha_func defaults to 0.
            program->use();
            program->setUniformLocationWithF1(program->uniformLocationForName(kCCUniformAlphaTestValue),
                                              alpha ? alpha->floatValue() : 0.0f);
        }
    } else {
        // Any value other than "automatic" is read as one integer depth for every tile.
        vertexZvalue_ = vertexz->intValue();
    }
}

CGPoint CCTMXLayer::calculateLayerOffset(CGPoint pos) const {
    switch (layerOrientation_) {
    case CCTMXOrthogonal:
        // Offset (2, 1) on 32 × 32 tiles gives (64, −32); y is negated because map rows run
        // downward.
        return CGPointMake(pos.x * mapTileSize_.width, -pos.y * mapTileSize_.height);
    case CCTMXIsometric:
        // Offset (1, 0) on 64 × 32 tiles gives (32, −16).
        return CGPointMake((mapTileSize_.width / 2) * (pos.x - pos.y),
                           (mapTileSize_.height / 2) * (-pos.x - pos.y));
    default:
        // Hexagonal and other orientations get no offset.
        return CGPointZero;
    }
}

CGPoint CCTMXLayer::positionAt(CGPoint pos) const {
    CGPoint ret = CGPointZero;
    switch (layerOrientation_) {
    case CCTMXOrthogonal:
        ret = positionForOrthoAt(pos);
        break;
    case CCTMXIsometric:
        ret = positionForIsoAt(pos);
        break;
    case CCTMXHexagonal:
        ret = positionForHexAt(pos);
        break;
    default:
        break;
    }
    // The helpers work in pixels; only this result is converted to points.
    return ccPointPixelsToPoints(ret);
}

CGPoint CCTMXLayer::positionForOrthoAt(CGPoint pos) const {
    // Rows are flipped: on a 10-row layer with 32-pixel tiles, row 0 lands at y = 288 and row 9 at
    // y = 0.
    return CGPointMake(pos.x * mapTileSize_.width, (layerSize_.height - pos.y - 1) * mapTileSize_.height);
}

CGPoint CCTMXLayer::positionForIsoAt(CGPoint pos) const {
    // With 64 × 32 tiles on a 10 × 10 layer, cell (0, 0) lands at (288, 288), the top corner of
    // the diamond.
    return CGPointMake(mapTileSize_.width / 2 * (layerSize_.width + pos.x - pos.y - 1),
                       mapTileSize_.height / 2 * ((layerSize_.height * 2 - pos.x - pos.y) - 2));
}

CGPoint CCTMXLayer::positionForHexAt(CGPoint pos) const {
    // Odd columns sit half a tile lower.
    const double x = std::clamp(pos.x, -2147483648.0, 2147483647.0);
    const int column = std::isnan(x) ? 0 : static_cast<int>(x);
    // Only positive odd columns shift: with 32-pixel tiles, column 3 sits at x = 72 and 16 pixels
    // lower, while negative columns give a remainder of −1 and stay put.
    const CGFloat diffY = column > 0 && column % 2 == 1 ? static_cast<float>(-mapTileSize_.height / 2) : 0.0;
    return CGPointMake(pos.x * mapTileSize_.width * 3 / 4,
                       (layerSize_.height - pos.y - 1) * mapTileSize_.height + diffY);
}

std::int64_t CCTMXLayer::vertexZForPos(CGPoint pos) const {
    if (!useAutomaticVertexZ_) return vertexZvalue_;
    double ret = 0;
    switch (layerOrientation_) {
    case CCTMXIsometric:
        // On a 10 × 10 layer, cell (2, 3) gets −(20 − 5) = −15; cells with smaller x + y get more
        // negative values.
        ret = -((layerSize_.width + layerSize_.height) - (pos.x + pos.y));
        break;
    case CCTMXOrthogonal:
        // Larger row numbers give values nearer 0; other orientations get 0.
        ret = -(layerSize_.height - pos.y);
        break;
    default:
        break;
    }
    return static_cast<std::int64_t>(ret);
}

// ---- tile data ----

std::optional<std::size_t> CCTMXLayer::tileIndex(CGPoint pos) const {
    // Fractions are cut as an index computation would; NaN and positions
    // outside the layer hold no tile.
    if (!(pos.x >= 0 && pos.y >= 0 && pos.x < layerSize_.width && pos.y < layerSize_.height))
        return std::nullopt;
    const auto x = static_cast<std::size_t>(pos.x);
    const auto y = static_cast<std::size_t>(pos.y);
    const std::size_t z = x + y * static_cast<std::size_t>(layerSize_.width);
    // Also catches a tiles_ shorter than width × height, as after releaseMap.
    if (z >= tiles_.size()) return std::nullopt;
    return z;
}

std::uint32_t CCTMXLayer::tileGIDAt(CGPoint pos, std::uint32_t* flags) const {
    const std::optional<std::size_t> z = tileIndex(pos);
    const std::uint32_t tile = z ? tiles_[*z] : 0;
    // Cells outside the layer read as tile 0 with no flags.
    if (flags) *flags = tile & CCTMXTileFlags;
    return tile & CCTMXGidMask;
}

std::uint64_t CCTMXLayer::atlasIndexForExistantZ(std::uint64_t z) const {
    // The binary search needs atlasIndexArray_ ascending. For [0, 1, 5, 9], z = 5 gives 2 and z =
    // 4 gives 4, the size, which callers read as no quad.
    const auto it = std::lower_bound(atlasIndexArray_.begin(), atlasIndexArray_.end(), z,
                                     [](std::uint32_t a, std::uint64_t b) { return a < b; });
    if (it == atlasIndexArray_.end() || *it != z) return atlasIndexArray_.size();
    return static_cast<std::uint64_t>(it - atlasIndexArray_.begin());
}

std::uint64_t CCTMXLayer::atlasIndexForNewZ(std::uint64_t z) const {
    // upper_bound gives the slot that keeps the array sorted: for [0, 1, 5, 9], z = 4 gives 2.
    const auto it = std::upper_bound(atlasIndexArray_.begin(), atlasIndexArray_.end(), z,
                                     [](std::uint64_t a, std::uint32_t b) { return a < b; });
    return static_cast<std::uint64_t>(it - atlasIndexArray_.begin());
}

CGRect CCTMXLayer::rectForGIDInPoints(std::uint32_t gid) const {
    return tileset_ ? ccRectPixelsToPoints(tileset_->rectForGID(gid)) : CGRectZero;
}

bool CCTMXLayer::roomForQuad() {
    // Quads are capped at kMaxCapacity16 whatever the batch's starting capacity; warnedFull_
    // limits the warning to one per layer.
    if (atlasIndexArray_.size() < CCTextureAtlas::kMaxCapacity16) return true;
    if (!warnedFull_)
        ccLog(CCLogLevel::Warning, CCLogItem::TMX_MAP_FAILED,
              "CCTMXLayer: layer \"%s\" has more than %lu tiles; the rest are not drawn", layerName_.c_str(),
              CCTextureAtlas::kMaxCapacity16);
    warnedFull_ = true;
    return false;
}

// ---- writing quads ----

CCSprite* CCTMXLayer::reusedTileWithRect(CGRect rect) {
    // One sprite serves every quad write; it is never added as a child, only bound to the batch
    // while a quad is written from it.
    if (!reusedTile_) {
        reusedTile_ = CCSprite::spriteWithTexture(texture(), rect);
        // Without a textured sprite a plain one is used, so callers still get a sprite.
        if (!reusedTile_) reusedTile_ = CCSprite::node();
    } else {
        // Detached first, so the new rectangle cannot touch the last tile's quad.
        reusedTile_->setBatchNode(nullptr);
        reusedTile_->setTextureRect(rect, false, rect.size);
    }
    reusedTile_->setBatchNode(this);
    return reusedTile_.get();
}

// Every attribute is reset because the reused sprite still carries the previous tile's flips,
// rotation and anchor.
void CCTMXLayer::setupTileSprite(CCSprite* sprite, CGPoint pos, std::uint32_t gid) {
    sprite->setPosition(positionAt(pos));
    sprite->setVertexZ(static_cast<float>(vertexZForPos(pos)));
    sprite->setAnchorPoint(tileset_ ? tileset_->tileAnchorPoint() : CGPointZero);
    sprite->setOpacity(opacity_);
    sprite->setFlipX(false);
    sprite->setFlipY(false);
    sprite->setRotation(0.0f);
    if (gid & CCTMXTileDiagonal) {
        // Turned about the tile's centre.
        sprite->setAnchorPoint(CGPointMake(0.5, 0.5));
        const CGSize size = sprite->contentSize();
        const CGPoint p = positionAt(pos);
        // The half size is taken crosswise, height for x and width for y, because the tile is
        // turned a quarter and its centre then lies that far from the cell's corner.
        sprite->setPosition(CGPointMake(p.x + size.height / 2, p.y + size.width / 2));
        const std::uint32_t flag = gid & (CCTMXTileFlipX | CCTMXTileFlipY);
        // Diagonal plus flips becomes a quarter turn with or without a horizontal flip: Y alone
        // 270°, X alone 90°, both 90° flipped, neither 270° flipped.
        if (flag == CCTMXTileFlipY) {
            sprite->setRotation(270.0f);
        } else if (flag == CCTMXTileFlipX) {
            sprite->setRotation(90.0f);
        } else if (flag == (CCTMXTileFlipX | CCTMXTileFlipY)) {
            sprite->setRotation(90.0f);
            sprite->setFlipX(true);
        } else {
            sprite->setRotation(270.0f);
            sprite->setFlipX(true);
        }
    } else {
        if (gid & CCTMXTileFlipX) sprite->setFlipX(true);
        if (gid & CCTMXTileFlipY) sprite->setFlipY(true);
    }
}

CCSprite* CCTMXLayer::appendTileForGID(std::uint32_t gid, CGPoint pos) {
    const std::optional<std::size_t> z = tileIndex(pos);
    if (!z || !roomForQuad()) return nullptr;
    CCSprite* tile = reusedTileWithRect(rectForGIDInPoints(gid));
    setupTileSprite(tile, pos, gid);
    // Appending is correct only while cells arrive in ascending z, as from setupTiles; tiles_ is
    // not written because the gid was read from it.
    const std::uint64_t index = atlasIndexArray_.size();
    insertQuadFromSprite(tile, index);
    atlasIndexArray_.push_back(static_cast<std::uint32_t>(*z));
    return tile;
}

CCSprite* CCTMXLayer::insertTileForGID(std::uint32_t gid, CGPoint pos) {
    const std::optional<std::size_t> z = tileIndex(pos);
    if (!z || !roomForQuad()) return nullptr;
    CCSprite* tile = reusedTileWithRect(rectForGIDInPoints(gid));
    setupTileSprite(tile, pos, gid);
    // The new quad takes the slot that keeps atlasIndexArray_ sorted, pushing later quads up one.
    const std::uint64_t index = atlasIndexForNewZ(*z);
    insertQuadFromSprite(tile, index);
    atlasIndexArray_.insert(atlasIndexArray_.begin() + static_cast<std::ptrdiff_t>(index),
                            static_cast<std::uint32_t>(*z));
    // Tile sprites above the new quad move up with their quads.
    if (CCArray* kids = children())
        for (CCObject* o : *kids) {
            auto* sprite = static_cast<CCSprite*>(o);
            if (sprite->atlasIndex() >= index) sprite->setAtlasIndex(sprite->atlasIndex() + 1);
        }
    // Written here, unlike in appendTileForGID, because the gid is new to the cell.
    tiles_[*z] = gid;
    return tile;
}

CCSprite* CCTMXLayer::updateTileForGID(std::uint32_t gid, CGPoint pos) {
    const std::optional<std::size_t> z = tileIndex(pos);
    if (!z) return nullptr;
    const std::uint64_t index = atlasIndexForExistantZ(*z);
    // The number is stored even when the cell has no quad.
    tiles_[*z] = gid;
    // A tile without a quad (beyond the atlas's room) keeps only its number.
    if (index >= atlasIndexArray_.size()) return nullptr;
    CCSprite* tile = reusedTileWithRect(rectForGIDInPoints(gid));
    setupTileSprite(tile, pos, gid);
    // The reused sprite is aimed at the existing slot and updated there, so the quad is rewritten
    // in place rather than inserted.
    tile->setAtlasIndex(index);
    tile->setDirty(true);
    tile->updateTransform();
    return tile;
}

// ---- queries and edits ----

CCSprite* CCTMXLayer::tileAt(CGPoint pos) {
    const std::optional<std::size_t> z = tileIndex(pos);
    if (!z || tiles_[*z] == 0) return nullptr;
    // The tag is the cell index, which is how setTileGID and removeTileAt find this sprite later.
    const long tag = static_cast<long>(*z);
    if (CCNode* existing = getChildByTag(tag)) return static_cast<CCSprite*>(existing);
    const std::uint64_t index = atlasIndexForExistantZ(*z);
    // A cell with a number but no quad (atlas full) gets no sprite.
    if (index >= atlasIndexArray_.size()) return nullptr;
    RefPtr<CCSprite> tile = CCSprite::spriteWithTexture(texture(), rectForGIDInPoints(tiles_[*z]));
    if (!tile) return nullptr;
    tile->setBatchNode(this);
    tile->setPosition(positionAt(pos));
    tile->setVertexZ(static_cast<float>(vertexZForPos(pos)));
    tile->setAnchorPoint(CGPointZero);
    tile->setOpacity(opacity_);
    // The sprite takes over the quad already at its slot, so the quad count does not change.
    addSpriteWithoutQuad(tile.get(), static_cast<long>(index), tag);
    return tile.get();
}

void CCTMXLayer::setTileGID(std::uint32_t gid, CGPoint pos, std::uint32_t flags) {
    const std::optional<std::size_t> z = tileIndex(pos);
    if (!z) return;
    std::uint32_t currentFlags = 0;
    const std::uint32_t currentGID = tileGIDAt(pos, &currentFlags);
    // Setting the same gid and flags does nothing.
    if (currentGID == gid && currentFlags == flags) return;
    const std::uint32_t gidAndFlags = gid | flags;
    if (gid == 0) {
        removeTileAt(pos);
    } else if (currentGID == 0) {
        insertTileForGID(gidAndFlags, pos);
    } else if (auto* sprite = static_cast<CCSprite*>(getChildByTag(static_cast<long>(*z)))) {
        const CGRect rect = rectForGIDInPoints(gid);
        sprite->setTextureRect(rect, false, rect.size);
        if (flags) setupTileSprite(sprite, pos, gidAndFlags);
        tiles_[*z] = gidAndFlags;
    } else {
        // Otherwise the reused sprite rewrites the cell's quad in place.
        updateTileForGID(gidAndFlags, pos);
    }
}

void CCTMXLayer::removeTileAt(CGPoint pos) {
    const std::optional<std::size_t> z = tileIndex(pos);
    if (!z || tiles_[*z] == 0) return;
    // Looked up before tiles_ is cleared.
    const std::uint64_t index = atlasIndexForExistantZ(*z);
    tiles_[*z] = 0;
    if (index >= atlasIndexArray_.size()) return; // never drawn
    // The entry goes first so atlasIndexArray_ matches the quads once the quad is removed.
    atlasIndexArray_.erase(atlasIndexArray_.begin() + static_cast<std::ptrdiff_t>(index));
    if (auto* sprite = static_cast<CCSprite*>(getChildByTag(static_cast<long>(*z)))) {
        // removeTileSprite removes the quad and shifts the other sprites' slots.
        removeTileSprite(sprite, true);
        return;
    }
    // No sprite owns this quad, so it is removed directly and each child sprite at or past the
    // slot moves down one.
    textureAtlas()->removeQuadAtIndex(index);
    if (CCArray* kids = children())
        for (CCObject* o : *kids) {
            auto* sprite = static_cast<CCSprite*>(o);
            if (sprite->atlasIndex() >= index) sprite->setAtlasIndex(sprite->atlasIndex() - 1);
        }
}

// Ignored: children come only from tileAt, which binds sprites to quads that already exist.
void CCTMXLayer::addChild(CCNode*, long, long) {
    // Tiles are edited with setTileGID and taken as sprites with tileAt.
}

void CCTMXLayer::removeChild(CCNode* child, bool cleanup) {
    auto* sprite = dynamic_cast<CCSprite*>(child);
    // Only sprites that are children of this layer are removed; anything else is ignored.
    if (!sprite || !children() || !children()->containsObject(sprite)) return;
    const std::uint64_t index = sprite->atlasIndex();
    // The sprite's slot names its cell, whose number is cleared so the cell reads as empty.
    if (index < atlasIndexArray_.size()) {
        const std::uint32_t z = atlasIndexArray_[index];
        if (z < tiles_.size()) tiles_[z] = 0;
        atlasIndexArray_.erase(atlasIndexArray_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    removeTileSprite(sprite, cleanup);
}

void CCTMXLayer::removeTileSprite(CCSprite* sprite, bool cleanup) {
    // Held so the sprite survives being taken out of descendants and children during this call.
    RefPtr<CCSprite> holding = retainRef(sprite);
    // Tile sprites are in atlas order but not one per quad, so the batch's own
    // removal (which expects descendant i at quad i) is not used.
    const std::uint64_t index = sprite->atlasIndex();
    if (index < textureAtlas()->totalQuads()) textureAtlas()->removeQuadAtIndex(index);
    descendants()->removeObject(sprite);
    for (CCObject* o : *descendants()) {
        auto* other = static_cast<CCSprite*>(o);
        // Strictly greater because the removed sprite is already gone from descendants; those
        // after it move down one slot with their quads.
        if (other->atlasIndex() > index) other->setAtlasIndex(other->atlasIndex() - 1);
    }
    sprite->setBatchNode(nullptr);
    CCNode::removeChild(sprite, cleanup);
}

std::string CCTMXLayer::description() const {
    // Tiles drawn counts quads, which can be fewer than non-empty cells when the atlas was full.
    return ccFormat("<%s = %p | name = %s, size = %gx%g, tiles drawn = %zu>", className().c_str(),
                    static_cast<const void*>(this), layerName_.c_str(), layerSize_.width, layerSize_.height,
                    atlasIndexArray_.size());
}
