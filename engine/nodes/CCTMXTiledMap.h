#pragma once
// A tile map read from a TMX file (or text): one `CCTMXLayer` child per
// visible layer, in file order (z-order and tag = its place among the visible
// layers), plus the map's object groups and properties for the application
// to query.
//
//     auto map = CCTMXTiledMap::tiledMapWithTMXFile("maps/level.tmx");
//     CCTMXLayer* ground = map->layerNamed("ground");
//     ground->setTileGID(3, CGPointMake(4, 2));
//
// A map that cannot be read whole is built from what could be read; the
// reader's log line says what is missing (`mapInfo()->error()` too).

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/nodes/CCNode.h"
#include "engine/support/CCTMXXMLParser.h"

class CCTMXLayer;

class CCTMXTiledMap : public CCNode {
public:
    static RefPtr<CCTMXTiledMap> tiledMapWithTMXFile(std::string_view file);
    static RefPtr<CCTMXTiledMap> tiledMapWithXML(std::string_view xml, std::string_view resourcePath);

    CCTMXTiledMap() = default;
    virtual bool initWithTMXFile(std::string_view file);
    virtual bool initWithXML(std::string_view xml, std::string_view resourcePath);
    void buildWithMapInfo(CCTMXMapInfo* mapInfo);
    RefPtr<CCTMXLayer> parseLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo);
    // The last tileset whose first GID some tile of the layer reaches;
    // nullptr for a layer without tiles.
    CCTMXTilesetInfo* tilesetForLayer(CCTMXLayerInfo* layerInfo, CCTMXMapInfo* mapInfo) const;

    CCTMXLayer* layerNamed(std::string_view name) const;
    CCTMXObjectGroup* objectGroupNamed(std::string_view name) const;
    const platform::plist::Value* propertyNamed(std::string_view name) const {
        return properties_.find(name);
    }
    // nullptr when the tile has no properties.
    const CCTMXProperties* propertiesForGID(std::uint32_t gid) const;

    CGSize mapSize() const noexcept { return mapSize_; }
    CGSize tileSize() const noexcept { return tileSize_; }
    int mapOrientation() const noexcept { return mapOrientation_; }
    const std::vector<RefPtr<CCTMXObjectGroup>>& objectGroups() const noexcept { return objectGroups_; }
    void setObjectGroups(std::vector<RefPtr<CCTMXObjectGroup>> groups) { objectGroups_ = std::move(groups); }
    const CCTMXProperties& properties() const noexcept { return properties_; }
    void setProperties(CCTMXProperties properties) { properties_ = std::move(properties); }
    // The record the map was built from.
    CCTMXMapInfo* mapInfo() const noexcept { return mapInfo_.get(); }

protected:
    ~CCTMXTiledMap() override = default;

private:
    CGSize mapSize_;
    CGSize tileSize_;
    int mapOrientation_ = CCTMXOrthogonal;
    std::vector<RefPtr<CCTMXObjectGroup>> objectGroups_;
    CCTMXProperties properties_;
    std::map<std::uint32_t, CCTMXProperties> tileProperties_;
    RefPtr<CCTMXMapInfo> mapInfo_;
};
