#pragma once
// Tile maps in the TMX format: an XML grid of tiles with its tilesets, tile
// layers, object groups and free-form properties. `CCTMXMapInfo` reads a map
// (and the external tileset files it names) into records; the tiled-map node
// builds its layers from them.
//
//     auto info = CCTMXMapInfo::formatWithTMXFile("maps/level.tmx");
//     for (CCTMXLayerInfo* layer : info->layers()) ...   // GIDs row by row from the top
//
// Every map is untrusted input. A problem never stops the reading: it leaves
// the record partly filled, `error()` says what went wrong first, and one line
// goes to the log (`TMX_MAP_FAILED`). In particular:
// - a layer's tiles are exactly width × height GIDs: short data reads as empty
//   tiles, longer data is cut, and a layer of more than kTMXMaxTiles tiles or
//   with data that does not decode gets none;
// - external tilesets nest at most kTMXMaxTilesetDepth files deep and never
//   name a file already being read;
// - file names inside a map (tileset sources, images) stay in the map's folder;
// - an element that needs an earlier one (a tile offset before any tileset, a
//   property of an object outside every group...) is skipped;
// - the data encoding and compression are those of each "data" element alone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/CCObject.h"
#include "engine/core/ccTypes.h"
#include "platform/plist/PropertyList.h"

// ---- tile numbers (GIDs) ----
inline constexpr std::uint32_t CCTMXTileFlipX = 0x80000000u;
inline constexpr std::uint32_t CCTMXTileFlipY = 0x40000000u;
inline constexpr std::uint32_t CCTMXTileDiagonal = 0x20000000u;
inline constexpr std::uint32_t CCTMXTileFlags = CCTMXTileFlipX | CCTMXTileFlipY | CCTMXTileDiagonal;
inline constexpr std::uint32_t CCTMXGidMask = 0x1FFFFFFFu;

enum { CCTMXOrthogonal = 0, CCTMXHexagonal = 1, CCTMXIsometric = 2 };

enum {
    CCTMXParentNone = 0,
    CCTMXParentMap = 1,
    CCTMXParentLayer = 2,
    CCTMXParentObjectGroup = 3,
    CCTMXParentObject = 4,
    CCTMXParentTile = 5,
};

enum { CCTMXDataPlain = 1, CCTMXDataBase64 = 2, CCTMXDataGzip = 4, CCTMXDataZlib = 8 };

// Largest layer read (64 MiB of GIDs); larger ones get no tiles.
inline constexpr std::uint64_t kTMXMaxTiles = std::uint64_t{1} << 24;
// Files deep an external tileset may be named from (the map is level 0).
inline constexpr int kTMXMaxTilesetDepth = 8;
// Largest map or tileset file read.
inline constexpr std::size_t kTMXMaxFileSize = std::size_t{64} << 20;

using CCTMXProperties = platform::plist::Dictionary;

class CCTMXTilesetInfo : public CCObject {
public:
    static RefPtr<CCTMXTilesetInfo> tilesetInfo() { return makeRef<CCTMXTilesetInfo>(); }

    const std::string& name() const noexcept { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    std::uint32_t firstGid() const noexcept { return firstGid_; }
    void setFirstGid(std::uint32_t gid) noexcept { firstGid_ = gid; }
    CGSize tileSize() const noexcept { return tileSize_; }
    void setTileSize(CGSize size) noexcept { tileSize_ = size; }
    std::uint32_t spacing() const noexcept { return spacing_; }
    void setSpacing(std::uint32_t spacing) noexcept { spacing_ = spacing; }
    std::uint32_t margin() const noexcept { return margin_; }
    void setMargin(std::uint32_t margin) noexcept { margin_ = margin; }
    CGPoint tileOffset() const noexcept { return tileOffset_; }
    CGPoint tileAnchorPoint() const noexcept { return tileAnchorPoint_; }
    // Also sets the anchor: the offset divided by the tile size, in single
    // precision (0 along a side whose tile size is 0).
    void setTileOffset(CGPoint offset) noexcept;
    const std::string& sourceImage() const noexcept { return sourceImage_; }
    void setSourceImage(std::string image) { sourceImage_ = std::move(image); }
    // Set by the tile layer from the loaded texture.
    CGSize imageSize() const noexcept { return imageSize_; }
    void setImageSize(CGSize size) noexcept { imageSize_ = size; }

    // The pixel rectangle of a tile of this set in its image (flags ignored).
    CGRect rectForGID(std::uint32_t gid) const noexcept;

    std::string description() const override;

private:
    std::string name_;
    std::uint32_t firstGid_ = 0;
    CGSize tileSize_;
    std::uint32_t spacing_ = 0;
    std::uint32_t margin_ = 0;
    CGPoint tileOffset_;
    CGPoint tileAnchorPoint_;
    std::string sourceImage_;
    CGSize imageSize_;
};

class CCTMXLayerInfo : public CCObject {
public:
    static RefPtr<CCTMXLayerInfo> layerInfo() { return makeRef<CCTMXLayerInfo>(); }

    const std::string& name() const noexcept { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // In tiles; never negative.
    CGSize layerSize() const noexcept { return layerSize_; }
    void setLayerSize(CGSize size) noexcept { layerSize_ = size; }
    // width × height GIDs, row by row from the top, or none. The vector is the
    // record's while it owns it; `takeTiles` hands it over (the record then no
    // longer owns tiles).
    const std::vector<std::uint32_t>& tiles() const noexcept { return tiles_; }
    void setTiles(std::vector<std::uint32_t> tiles) { tiles_ = std::move(tiles); }
    std::vector<std::uint32_t> takeTiles();
    bool ownTiles() const noexcept { return ownTiles_; }
    void setOwnTiles(bool own) noexcept { ownTiles_ = own; }
    bool visible() const noexcept { return visible_; }
    void setVisible(bool visible) noexcept { visible_ = visible; }
    std::uint8_t opacity() const noexcept { return opacity_; }
    void setOpacity(std::uint8_t opacity) noexcept { opacity_ = opacity; }
    std::uint32_t minGID() const noexcept { return minGID_; }
    void setMinGID(std::uint32_t gid) noexcept { minGID_ = gid; }
    std::uint32_t maxGID() const noexcept { return maxGID_; }
    void setMaxGID(std::uint32_t gid) noexcept { maxGID_ = gid; }
    const CCTMXProperties& properties() const noexcept { return properties_; }
    CCTMXProperties& properties() noexcept { return properties_; }
    void setProperties(CCTMXProperties properties) { properties_ = std::move(properties); }
    // In tiles.
    CGPoint offset() const noexcept { return offset_; }
    void setOffset(CGPoint offset) noexcept { offset_ = offset; }

private:
    std::string name_;
    CGSize layerSize_;
    std::vector<std::uint32_t> tiles_;
    bool visible_ = true;
    std::uint8_t opacity_ = 255;
    bool ownTiles_ = true;
    std::uint32_t minGID_ = 100000;
    std::uint32_t maxGID_ = 0;
    CCTMXProperties properties_;
    CGPoint offset_;
};

class CCTMXObjectGroup : public CCObject {
public:
    static RefPtr<CCTMXObjectGroup> objectGroup() { return makeRef<CCTMXObjectGroup>(); }

    const std::string& groupName() const noexcept { return groupName_; }
    void setGroupName(std::string name) { groupName_ = std::move(name); }
    // Pixels.
    CGPoint positionOffset() const noexcept { return positionOffset_; }
    void setPositionOffset(CGPoint offset) noexcept { positionOffset_ = offset; }
    // One dictionary per object, in file order.
    const std::vector<CCTMXProperties>& objects() const noexcept { return objects_; }
    std::vector<CCTMXProperties>& objects() noexcept { return objects_; }
    void setObjects(std::vector<CCTMXProperties> objects) { objects_ = std::move(objects); }
    const CCTMXProperties& properties() const noexcept { return properties_; }
    CCTMXProperties& properties() noexcept { return properties_; }
    void setProperties(CCTMXProperties properties) { properties_ = std::move(properties); }

    // The group's property, or nullptr.
    const platform::plist::Value* propertyNamed(std::string_view name) const;
    // The first object whose "name" is `name`, or nullptr.
    const CCTMXProperties* objectNamed(std::string_view name) const;

private:
    std::string groupName_;
    CGPoint positionOffset_;
    std::vector<CCTMXProperties> objects_;
    CCTMXProperties properties_;
};

class CCTMXMapInfo : public CCObject {
public:
    // Reads a whole file (found by the file lookup) of external tilesets: a
    // replacement for tests and fuzzing. Answers the bytes or nothing with a
    // reason.
    using FileReader =
        std::function<std::optional<std::vector<unsigned char>>(const std::string& name, std::string* error)>;

    // Fully parsed; never nullptr (what could not be read is missing, and
    // `error()` says why).
    static RefPtr<CCTMXMapInfo> formatWithTMXFile(std::string_view file);
    static RefPtr<CCTMXMapInfo> formatWithXML(std::string_view xml, std::string_view resourcePath);

    CCTMXMapInfo() = default;
    virtual bool initWithTMXFile(std::string_view file);
    virtual bool initWithXML(std::string_view xml, std::string_view resourcePath);
    // Empties the record for the map `file` (may be empty) in `resourcePath`.
    void internalInit(std::string_view file, std::string_view resourcePath);

    // Each adds what it reads to this record; false when the input could not
    // be read or parsed as a whole (what came before the fault is kept).
    bool parseXMLFile(std::string_view file);
    bool parseXMLString(std::string_view xml);
    bool parseXMLData(std::span<const unsigned char> data);

    // ---- the parser's events (public so a different event source could drive them) ----
    using Attributes = std::map<std::string, std::string, std::less<>>;
    void didStartElement(std::string_view name, const Attributes& attributes);
    void didEndElement(std::string_view name);
    void foundCharacters(std::string_view text);

    // ---- the map ----
    int orientation() const noexcept { return orientation_; }
    void setOrientation(int orientation) noexcept { orientation_ = orientation; }
    CGSize mapSize() const noexcept { return mapSize_; }
    void setMapSize(CGSize size) noexcept { mapSize_ = size; }
    CGSize tileSize() const noexcept { return tileSize_; }
    void setTileSize(CGSize size) noexcept { tileSize_ = size; }
    const std::vector<RefPtr<CCTMXLayerInfo>>& layers() const noexcept { return layers_; }
    std::vector<RefPtr<CCTMXLayerInfo>>& layers() noexcept { return layers_; }
    const std::vector<RefPtr<CCTMXTilesetInfo>>& tilesets() const noexcept { return tilesets_; }
    std::vector<RefPtr<CCTMXTilesetInfo>>& tilesets() noexcept { return tilesets_; }
    const std::vector<RefPtr<CCTMXObjectGroup>>& objectGroups() const noexcept { return objectGroups_; }
    std::vector<RefPtr<CCTMXObjectGroup>>& objectGroups() noexcept { return objectGroups_; }
    const CCTMXProperties& properties() const noexcept { return properties_; }
    CCTMXProperties& properties() noexcept { return properties_; }
    // GID → the properties of that tile.
    const std::map<std::uint32_t, CCTMXProperties>& tileProperties() const noexcept {
        return tileProperties_;
    }
    std::map<std::uint32_t, CCTMXProperties>& tileProperties() noexcept { return tileProperties_; }
    const std::string& filename() const noexcept { return filename_; }
    const std::string& resources() const noexcept { return resources_; }

    // ---- parser state ----
    int layerAttribs() const noexcept { return layerAttribs_; }
    int parentElement() const noexcept { return parentElement_; }
    std::uint32_t parentGID() const noexcept { return parentGID_; }
    bool storingCharacters() const noexcept { return storingCharacters_; }
    const std::string& currentString() const noexcept { return currentString_; }

    // The first problem met, empty when none.
    const std::string& error() const noexcept { return error_; }
    // Replaces the file lookup for the files this record reads (an empty one
    // restores it).
    void setFileReader(FileReader reader) { fileReader_ = std::move(reader); }

    std::string description() const override;

private:
    void fail(std::string message);
    // `name` joined to the folder the map's own names are relative to;
    // nothing (and a failure) when it would leave it.
    std::optional<std::string> nameInMapFolder(std::string_view name, const char* what);
    void startMap(const Attributes& a);
    void startTileset(const Attributes& a);
    void startLayer(const Attributes& a);
    void startObjectGroup(const Attributes& a);
    void startData(const Attributes& a);
    void startChunk();
    void startObject(const Attributes& a);
    void startProperty(const Attributes& a);
    void endData();

    std::string currentString_;
    bool storingCharacters_ = false;
    // Between a layer's "data" start and end; and whether that data came in
    // chunks (an unbounded map), which is not read.
    bool inData_ = false;
    bool dataChunked_ = false;
    int layerAttribs_ = CCTMXDataPlain;
    int parentElement_ = CCTMXParentNone;
    std::uint32_t parentGID_ = 0;
    std::uint32_t currentFirstGID_ = 0;
    std::string filename_;
    std::string resources_;
    int orientation_ = CCTMXOrthogonal;
    CGSize mapSize_;
    CGSize tileSize_;
    std::vector<RefPtr<CCTMXLayerInfo>> layers_;
    std::vector<RefPtr<CCTMXTilesetInfo>> tilesets_;
    std::vector<RefPtr<CCTMXObjectGroup>> objectGroups_;
    CCTMXProperties properties_;
    std::map<std::uint32_t, CCTMXProperties> tileProperties_;

    std::string error_;
    FileReader fileReader_;
    // The files being read, outermost first: a tileset may not name one of them.
    std::vector<std::string> openFiles_;
    int tilesetFilesRead_ = 0;
};
