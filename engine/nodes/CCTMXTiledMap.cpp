/*
 * Builds a tile-map node from a parsed TMX record. Each init resets the content size, has the
 * reader parse a file or text, and passes the record to buildWithMapInfo. That method copies the
 * map's settings and turns each visible layer into a CCTMXLayer child through parseLayer, which
 * picks one tileset per layer and writes the layer's quads. The name and GID lookups read the
 * children and tables filled there.
 */
#include "engine/nodes/CCTMXTiledMap.h"

#include <algorithm>

#include "engine/nodes/CCTMXLayer.h"

RefPtr<CCTMXTiledMap> CCTMXTiledMap::tiledMapWithTMXFile(std::string_view file) {
    return makeInit<CCTMXTiledMap>(&CCTMXTiledMap::initWithTMXFile, file);
}

RefPtr<CCTMXTiledMap> CCTMXTiledMap::tiledMapWithXML(std::string_view xml, std::string_view resourcePath) {
    return makeInit<CCTMXTiledMap>(&CCTMXTiledMap::initWithXML, xml, resourcePath);
}

bool CCTMXTiledMap::initWithTMXFile(std::string_view file) {
    if (!CCNode::init()) return false;
    setContentSize(CGSizeZero);
    // A null record from the reader leaves a map with no layers and zero size, yet init still
    // reports success.
    buildWithMapInfo(CCTMXMapInfo::formatWithTMXFile(file).get());
    return true;
}

bool CCTMXTiledMap::initWithXML(std::string_view xml, std::string_view resourcePath) {
    if (!CCNode::init()) return false;
    setContentSize(CGSizeZero);
    buildWithMapInfo(CCTMXMapInfo::formatWithXML(xml, resourcePath).get());
    return true;
}

void CCTMXTiledMap::buildWithMapInfo(CCTMXMapInfo* mapInfo) {
    if (!mapInfo) return;
    mapInfo_ = retainRef(mapInfo);
    mapSize_ = mapInfo->mapSize();
    tileSize_ = mapInfo->tileSize();
    mapOrientation_ = mapInfo->orientation();
    objectGroups_ = mapInfo->objectGroups();
    properties_ = mapInfo->properties();
    tileProperties_ = mapInfo->tileProperties();

    // Counts only the layers actually added, so z-order and tag stay consecutive: with layers A
    // (hidden), B and C, B gets 0 and C gets 1.
    long index = 0;
    for (const RefPtr<CCTMXLayerInfo>& layerInfo : mapInfo->layers()) {
        if (!layerInfo->visible()) continue;
        RefPtr<CCTMXLayer> layer = parseLayer(layerInfo.get(), mapInfo);
        if (!layer) continue;
        CCNode::addChild(layer.get(), index, index);
        ++index;
        const CGSize mine = contentSize();
        const CGSize its = layer->contentSize();
        // The map is as large as its largest layer in each direction: layers of 320×160 and
        // 200×240 give 320×240.
        setContentSize(CGSizeMake(std::max(mine.width, its.width), std::max(mine.height, its.height)));
    }
}

RefPtr<CCTMXLayer> CCTMXTiledMap::parseLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo) {
    CCTMXTilesetInfo* tileset = tilesetForLayer(layerInfo, mapInfo);
    RefPtr<CCTMXLayer> layer = CCTMXLayer::layerWithTilesetInfo(tileset, layerInfo, mapInfo);
    if (!layer) return nullptr;
    // The layer owns the tiles from here on.
    layerInfo->setOwnTiles(false);
    layer->setupTiles();
    return layer;
}

CCTMXTilesetInfo* CCTMXTiledMap::tilesetForLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo) const {
    const std::vector<std::uint32_t>& tiles = layerInfo->tiles();
    const auto& tilesets = mapInfo->tilesets();
    // Tilesets are tried from last to first, and one tileset serves the whole layer. With first
    // GIDs 1 and 65 and tiles {0, 3, 70}, tile 70 reaches 65, so the second tileset is chosen even
    // though tile 3 belongs to the first. Empty tiles are skipped and flag bits are masked off.
    for (auto it = tilesets.rbegin(); it != tilesets.rend(); ++it) {
        for (const std::uint32_t gid : tiles)
            if (gid != 0 && (gid & CCTMXGidMask) >= (*it)->firstGid()) return it->get();
    }
    return nullptr;
}

CCTMXLayer* CCTMXTiledMap::layerNamed(std::string_view name) const {
    // children() may be null before any layer is added; the first layer with the name wins.
    if (CCArray* kids = children())
        for (CCObject* o : *kids)
            if (auto* layer = dynamic_cast<CCTMXLayer*>(o); layer && layer->layerName() == name) return layer;
    return nullptr;
}

CCTMXObjectGroup* CCTMXTiledMap::objectGroupNamed(std::string_view name) const {
    for (const RefPtr<CCTMXObjectGroup>& group : objectGroups_)
        if (group->groupName() == name) return group.get();
    return nullptr;
}

const CCTMXProperties* CCTMXTiledMap::propertiesForGID(std::uint32_t gid) const {
    const auto it = tileProperties_.find(gid);
    // The pointer points into the map's own table and stays valid while that table is unchanged.
    return it == tileProperties_.end() ? nullptr : &it->second;
}
