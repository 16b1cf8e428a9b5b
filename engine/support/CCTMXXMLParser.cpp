/*
 * Parses Tiled map XML into a CCTMXMapInfo. pugixml loads the whole document, and walk replays it
 * as start, character and end events. The map info's handlers turn those events into tilesets,
 * layers, object groups and properties, and parentElement_ sends each property to the element it
 * belongs under. Layer data is gathered as text, decoded from base64, inflated if compressed, and
 * unpacked into little-endian 32-bit GIDs. External tileset files are parsed recursively into the
 * same info, with openFiles_ as the stack of files being read. Each fault is logged, the first one
 * is kept in error_, and parsing goes on where it can.
 */
#include "engine/support/CCTMXXMLParser.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include <pugixml.hpp>

#include "engine/core/CCFileUtils.h"
#include "engine/core/ccFormat.h"
#include "engine/support/Base64.h"
#include "engine/support/FileData.h"
#include "engine/support/ResourceName.h"
#include "platform/core/ccLog.h"

using platform::plist::Value;

namespace {

// External tileset files one map may read in all, so that files naming each
// other many times over cannot multiply the work.
constexpr int kMaxTilesetFiles = 256;

// An attribute's integer value as the map's text gives it: blanks, a sign,
// digits; 0 without digits; saturated at the limits of int.
int intValue(std::string_view text) {
    // Whitespace here means a space, or tab through carriage return. For example, " -42x" gives
    // -42.
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i] - '0');
        // Once the value passes INT_MAX, it stops at INT_MAX + 1. After negation, "-2147483648"
        // then gives INT_MIN exactly, and any larger magnitude saturates in the clamp;
        // "99999999999" gives INT_MAX.
        if (v > std::numeric_limits<int>::max()) {
            v = std::numeric_limits<int>::max() + 1LL;
            break;
        }
    }
    if (negative) v = -v;
    return static_cast<int>(
        std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

float floatValue(const std::string& text) {
    // strtof reads a leading number and gives 0 when there is none. It also accepts infinities and
    // NaN, which the callers that need a bounded value clamp or check.
    return std::strtof(text.c_str(), nullptr);
}

const std::string* find(const CCTMXMapInfo::Attributes& a, std::string_view key) {
    const auto it = a.find(key);
    return it == a.end() ? nullptr : &it->second;
}
// A missing attribute reads as 0, the same as one with no digits.
int intAttr(const CCTMXMapInfo::Attributes& a, std::string_view key) {
    const std::string* v = find(a, key);
    return v ? intValue(*v) : 0;
}
float floatAttr(const CCTMXMapInfo::Attributes& a, std::string_view key) {
    const std::string* v = find(a, key);
    return v ? floatValue(*v) : 0.0f;
}
std::string stringAttr(const CCTMXMapInfo::Attributes& a, std::string_view key) {
    const std::string* v = find(a, key);
    return v ? *v : std::string();
}
// Sizes in tiles or pixels: a negative count means nothing.
CGFloat sizeAttr(const CCTMXMapInfo::Attributes& a, std::string_view key) {
    // The value is clamped at 0 before it is widened, so both "-3" and a missing attribute give a
    // size of 0.
    return std::max(0, intAttr(a, key));
}

// A double result stored as an int, saturated (the conversion of a value out
// of range is undefined).
int saturatedInt(double v) {
    // NaN compares false with everything, so clamp would pass it through; it is mapped to 0 first.
    // Truncation matches int conversion: 2.9 gives 2, and -2.9 gives -2.
    if (std::isnan(v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v), double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

// The name is resolved through the shared file utils. A file whose size cannot be read, or that
// exceeds kTMXMaxFileSize, is refused before any byte is read; otherwise reading and its errors
// are left to readFileToBuffer.
std::optional<std::vector<unsigned char>> readThroughFileLookup(const std::string& name, std::string* error) {
    const std::optional<std::string> path = CCFileUtils::sharedFileUtils()->fullPathForFilename(name);
    if (!path) {
        if (error) *error = "no file \"" + name + "\"";
        return std::nullopt;
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(*path, ec);
    if (ec || size > kTMXMaxFileSize) {
        if (error) *error = "\"" + name + "\" is not a readable file of at most 64 MiB";
        return std::nullopt;
    }
    return readFileToBuffer(*path, error);
}

// Sends the document's events in order: start, characters, end. Iterative, so
// that nesting depth costs no stack.
void walk(const pugi::xml_node& root, CCTMXMapInfo& info) {
    // The walk is depth-first in document order. An element with children gets its end event only
    // after its last child, sent as the loop climbs back through the parents; a childless element
    // gets its start and end at once. Only element and text nodes produce events, and every other
    // node type is passed over.
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            CCTMXMapInfo::Attributes attributes;
            for (const pugi::xml_attribute& a : node.attributes())
                attributes.emplace(a.name(), a.value());
            info.didStartElement(node.name(), attributes);
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            info.didEndElement(node.name());
        } else if (node.type() == pugi::node_pcdata) {
            info.foundCharacters(node.value());
        }
        while (!node.next_sibling()) {
            node = node.parent();
            // Climbing back to root ends the walk without an end event for root itself, which is
            // the document node and not an element.
            if (!node || node == root) return;
            info.didEndElement(node.name());
        }
        node = node.next_sibling();
    }
}

} // namespace

// ---- tileset ----

void CCTMXTilesetInfo::setTileOffset(CGPoint offset) noexcept {
    // The anchor is the offset as a fraction of the tile size, so the tile size must be set before
    // this call; a zero dimension gives 0. A 32x16 tile with offset (8, 4) gets the anchor (0.25,
    // 0.25).
    tileOffset_ = offset;
    const auto w = static_cast<float>(tileSize_.width);
    const auto h = static_cast<float>(tileSize_.height);
    tileAnchorPoint_ = {w != 0 ? static_cast<float>(offset.x) / w : 0.0f,
                        h != 0 ? static_cast<float>(offset.y) / h : 0.0f};
}

CGRect CCTMXTilesetInfo::rectForGID(std::uint32_t gid) const noexcept {
    // Example: an image 100 wide with margin 2, spacing 1 and tiles 16 by 16 gives across = 97,
    // step = 17 and perRow = 5. Local index 7 is then column 2, row 1, at (2 + 2*17, 2 + 1*17) =
    // (36, 19).
    const std::uint32_t n = (gid & CCTMXGidMask) - firstGid_;
    const CGFloat across = imageSize_.width - 2.0 * margin_ + spacing_;
    const CGFloat step = tileSize_.width + spacing_;
    // A tile wider than the image, or no width at all, gives no columns.
    std::uint64_t perRow = 0;
    // The ratio is capped at 2^32 - 1 before the conversion, since converting a value out of range
    // would be undefined.
    if (step > 0 && across > 0) perRow = static_cast<std::uint64_t>(std::min(across / step, 4294967295.0));
    // With no columns, the whole index is taken as the column in row 0.
    const std::uint64_t column = perRow ? n % perRow : n;
    const std::uint64_t row = perRow ? n / perRow : 0;
    return CGRectMake(margin_ + double(column) * (tileSize_.width + spacing_),
                      margin_ + double(row) * (tileSize_.height + spacing_), tileSize_.width,
                      tileSize_.height);
}

std::string CCTMXTilesetInfo::description() const {
    return ccFormat("<%s = %p | name = %s, firstGid = %u>", className().c_str(),
                    static_cast<const void*>(this), name_.c_str(), firstGid_);
}

// ---- layer and object group ----

std::vector<std::uint32_t> CCTMXLayerInfo::takeTiles() {
    // The tile vector goes to the caller and tiles_ is left empty, with ownTiles_ cleared at the
    // same time.
    ownTiles_ = false;
    return std::exchange(tiles_, {});
}

const Value* CCTMXObjectGroup::propertyNamed(std::string_view name) const {
    return properties_.find(name);
}

const CCTMXProperties* CCTMXObjectGroup::objectNamed(std::string_view name) const {
    // This is a linear search in object order, and the first object whose "name" string matches
    // wins, so a later object with the same name is never found.
    for (const CCTMXProperties& object : objects_)
        if (const std::string* n = object.string("name"); n && *n == name) return &object;
    return nullptr;
}

// ---- map: construction and parsing ----

RefPtr<CCTMXMapInfo> CCTMXMapInfo::formatWithTMXFile(std::string_view file) {
    // The init result is always true. A parse fault shows only through the info's recorded error,
    // never as a null return.
    auto info = makeRef<CCTMXMapInfo>();
    info->initWithTMXFile(file);
    return info;
}

RefPtr<CCTMXMapInfo> CCTMXMapInfo::formatWithXML(std::string_view xml, std::string_view resourcePath) {
    auto info = makeRef<CCTMXMapInfo>();
    info->initWithXML(xml, resourcePath);
    return info;
}

// Resets the collections and parse state so that an info object can be initialised again.
// filename_ and resources_ later decide how relative names are joined.
void CCTMXMapInfo::internalInit(std::string_view file, std::string_view resourcePath) {
    layers_.clear();
    tilesets_.clear();
    objectGroups_.clear();
    properties_ = {};
    tileProperties_.clear();
    filename_ = std::string(file);
    resources_ = std::string(resourcePath);
    currentString_.clear();
    currentString_.reserve(1024);
    storingCharacters_ = false;
    layerAttribs_ = CCTMXDataPlain;
    parentElement_ = CCTMXParentNone;
    currentFirstGID_ = 0;
    error_.clear();
    // openFiles_ is the stack of files being parsed. It catches files that name each other and
    // bounds how deep external tilesets nest.
    openFiles_.clear();
    tilesetFilesRead_ = 0;
}

bool CCTMXMapInfo::initWithTMXFile(std::string_view file) {
    internalInit(file, {});
    parseXMLFile(file);
    return true;
}

bool CCTMXMapInfo::initWithXML(std::string_view xml, std::string_view resourcePath) {
    internalInit({}, resourcePath);
    parseXMLString(xml);
    return true;
}

void CCTMXMapInfo::fail(std::string message) {
    // Every fault is logged, but only the earliest message is kept in error_.
    ccLog(CCLogLevel::Warning, CCLogItem::TMX_MAP_FAILED, "CCTMXMapInfo: %s: %s",
          filename_.empty() ? "map text" : filename_.c_str(), message.c_str());
    if (error_.empty()) error_ = std::move(message);
}

bool CCTMXMapInfo::parseXMLFile(std::string_view file) {
    const std::string name(file);
    // A file already on the stack would recurse without end. This catches a tileset file that
    // names itself, whether directly or through other files.
    if (std::find(openFiles_.begin(), openFiles_.end(), name) != openFiles_.end()) {
        fail("\"" + name + "\" names itself as a tileset");
        return false;
    }
    std::string why;
    // When fileReader_ is set, it replaces the file lookup and reports its reason through the same
    // string.
    const auto bytes = fileReader_ ? fileReader_(name, &why) : readThroughFileLookup(name, &why);
    if (!bytes) {
        fail(why.empty() ? "cannot read \"" + name + "\"" : why);
        return false;
    }
    // The name is pushed only around the parse, so the stack holds exactly the chain of files
    // being read now.
    openFiles_.push_back(name);
    const bool ok = parseXMLData(*bytes);
    openFiles_.pop_back();
    return ok;
}

bool CCTMXMapInfo::parseXMLString(std::string_view xml) {
    return parseXMLData({reinterpret_cast<const unsigned char*>(xml.data()), xml.size()});
}

bool CCTMXMapInfo::parseXMLData(std::span<const unsigned char> data) {
    pugi::xml_document doc;
    // No entities beyond XML's own, no DTD, nothing fetched from outside.
    const pugi::xml_parse_result result = doc.load_buffer(data.data(), data.size(), pugi::parse_default);
    // What was read before a fault is kept, as an event parser would have
    // delivered it.
    walk(doc, *this);
    if (!result) {
        // The offset counts from the start of this buffer. While an external tileset is being
        // parsed, that is the tileset file, not the map.
        fail(ccFormat("XML error at byte %ld: %s", static_cast<long>(result.offset), result.description()));
        return false;
    }
    return true;
}

// ---- map: the parser's events ----

std::optional<std::string> CCTMXMapInfo::nameInMapFolder(std::string_view name, const char* what) {
    // A map read from a file resolves names beside that file, and a map given as text resolves
    // them in resources_. filename_ does not change during the recursion, so names inside an
    // external tileset are also joined against the map's own file. A name that cannot be joined is
    // logged under the given label and gives nullopt.
    std::string why;
    std::optional<std::string> joined = filename_.empty()
                                            ? support::resourceNameInFolder(resources_, name, &why)
                                            : support::resourceNameBeside(filename_, name, &why);
    if (!joined) fail(std::string(what) + ": " + why);
    return joined;
}

// Elements are dispatched by name, and unknown elements are ignored. Property elements that follow
// go to whatever parentElement_ last named.
void CCTMXMapInfo::didStartElement(std::string_view name, const Attributes& a) {
    if (name == "map") {
        startMap(a);
    } else if (name == "tileset") {
        startTileset(a);
    } else if (name == "tileoffset") {
        if (!tilesets_.empty())
            tilesets_.back()->setTileOffset(CGPointMake(floatAttr(a, "x"), floatAttr(a, "y")));
    } else if (name == "tile") {
        if (tilesets_.empty()) {
            // Its properties would otherwise land on whatever came before.
            parentElement_ = CCTMXParentNone;
            return;
        }
        // A tile's GID is its tileset's first GID plus its local id, so firstgid 1 and id 4 give
        // GID 5. An earlier entry for the same GID is replaced by an empty property set.
        parentGID_ = tilesets_.back()->firstGid() + static_cast<std::uint32_t>(intAttr(a, "id"));
        tileProperties_[parentGID_] = CCTMXProperties();
        parentElement_ = CCTMXParentTile;
    } else if (name == "layer") {
        startLayer(a);
    } else if (name == "objectgroup") {
        startObjectGroup(a);
    } else if (name == "image") {
        if (tilesets_.empty()) return;
        // If the path cannot be joined, the tileset is left without a source image.
        if (auto image = nameInMapFolder(stringAttr(a, "source"), "tileset image"))
            tilesets_.back()->setSourceImage(std::move(*image));
    } else if (name == "data") {
        startData(a);
    } else if (name == "chunk") {
        startChunk();
    } else if (name == "object") {
        startObject(a);
    } else if (name == "property") {
        startProperty(a);
    } else if (name == "polygon" || name == "polyline") {
        // The points are attached to the latest object as their raw string, without being parsed.
        if (objectGroups_.empty() || objectGroups_.back()->objects().empty()) return;
        objectGroups_.back()->objects().back().set(name == "polygon" ? "polygonPoints" : "polylinePoints",
                                                   Value(stringAttr(a, "points")));
    }
}

void CCTMXMapInfo::startMap(const Attributes& a) {
    const std::string orientation = stringAttr(a, "orientation");
    // A missing or unknown orientation leaves orientation_ as it was.
    if (orientation == "orthogonal")
        orientation_ = CCTMXOrthogonal;
    else if (orientation == "isometric")
        orientation_ = CCTMXIsometric;
    else if (orientation == "hexagonal")
        orientation_ = CCTMXHexagonal;
    // Map and tile sizes are read with sizeAttr, so negative values become 0.
    mapSize_ = CGSizeMake(sizeAttr(a, "width"), sizeAttr(a, "height"));
    tileSize_ = CGSizeMake(sizeAttr(a, "tilewidth"), sizeAttr(a, "tileheight"));
    parentElement_ = CCTMXParentMap;
}

void CCTMXMapInfo::startTileset(const Attributes& a) {
    if (const std::string* source = find(a, "source")) {
        static_assert(kTMXMaxTilesetDepth > 0);
        // The depth check counts the files now open. A map given as text starts with none on the
        // stack, so it allows one level more than a map read from a file.
        if (static_cast<int>(openFiles_.size()) > kTMXMaxTilesetDepth) {
            fail("external tilesets nest too deep at \"" + *source + "\"");
            return;
        }
        // The count goes up before the name is joined or the file is read, so files that fail
        // still use up the limit of 256 per map.
        if (++tilesetFilesRead_ > kMaxTilesetFiles) {
            fail("too many external tileset files");
            return;
        }
        const std::optional<std::string> path = nameInMapFolder(*source, "external tileset");
        if (!path) return;
        // currentFirstGID_ carries the referring element's firstgid into the tileset that the
        // nested parse creates, and that tileset takes it in place of its own attribute.
        currentFirstGID_ = static_cast<std::uint32_t>(intAttr(a, "firstgid"));
        parseXMLFile(*path);
        // A file without a tileset of its own must not pass its first GID on.
        currentFirstGID_ = 0;
        return;
    }
    auto tileset = CCTMXTilesetInfo::tilesetInfo();
    tileset->setName(stringAttr(a, "name"));
    // A nonzero value here came from an external reference and takes precedence. It is consumed at
    // once, so later tilesets in the same file read their own firstgid, and a reference with
    // firstgid 0 also falls back to the file's own value.
    if (currentFirstGID_ != 0) {
        tileset->setFirstGid(currentFirstGID_);
        currentFirstGID_ = 0;
    } else {
        tileset->setFirstGid(static_cast<std::uint32_t>(intAttr(a, "firstgid")));
    }
    // Negative spacing or margin becomes 0 before the unsigned cast.
    tileset->setSpacing(static_cast<std::uint32_t>(std::max(0, intAttr(a, "spacing"))));
    tileset->setMargin(static_cast<std::uint32_t>(std::max(0, intAttr(a, "margin"))));
    tileset->setTileSize(CGSizeMake(sizeAttr(a, "tilewidth"), sizeAttr(a, "tileheight")));
    tileset->setTileOffset(CGPointZero);
    tilesets_.push_back(std::move(tileset));
}

void CCTMXMapInfo::startLayer(const Attributes& a) {
    auto layer = CCTMXLayerInfo::layerInfo();
    layer->setName(stringAttr(a, "name"));
    layer->setLayerSize(CGSizeMake(sizeAttr(a, "width"), sizeAttr(a, "height")));
    const std::string* visible = find(a, "visible");
    // Only the exact text "0" hides a layer. Any other value, or no attribute at all, leaves it
    // visible.
    layer->setVisible(!(visible && *visible == "0"));
    if (const std::string* opacity = find(a, "opacity")) {
        // For example, 0.5 gives 127.5, which truncates to 127. Values outside 0 to 1, including
        // infinities, are clamped; NaN gives 0 and is checked first, because clamp would pass it
        // through.
        const float v = floatValue(*opacity) * 255.0f;
        layer->setOpacity(
            static_cast<std::uint8_t>(std::isnan(v) ? 0 : saturatedInt(std::clamp(v, 0.0f, 255.0f))));
    } else {
        layer->setOpacity(255);
    }
    layer->setOffset(CGPointMake(intAttr(a, "x"), intAttr(a, "y")));
    layers_.push_back(std::move(layer));
    parentElement_ = CCTMXParentLayer;
}

void CCTMXMapInfo::startObjectGroup(const Attributes& a) {
    auto group = CCTMXObjectGroup::objectGroup();
    group->setGroupName(stringAttr(a, "name"));
    // The group's x and y are treated as counts of tiles and turned into pixels with tileSize_,
    // which the enclosing map element has already set.
    group->setPositionOffset(
        CGPointMake(intAttr(a, "x") * tileSize_.width, intAttr(a, "y") * tileSize_.height));
    objectGroups_.push_back(std::move(group));
    parentElement_ = CCTMXParentObjectGroup;
}

void CCTMXMapInfo::startData(const Attributes& a) {
    // Each layer's data says its own encoding: a compressed layer must not
    // make the next, plain one be inflated.
    layerAttribs_ = CCTMXDataPlain;
    storingCharacters_ = false;
    dataChunked_ = false;
    currentString_.clear();
    // Without a layer, nothing is collected. inData_ stays false, so chunks are ignored too.
    if (layers_.empty()) return;
    inData_ = true;
    // CSV or XML tile data is reported but not collected, and the layer is given no tiles.
    if (stringAttr(a, "encoding") != "base64") {
        fail("layer \"" + layers_.back()->name() + "\": tile data that is not base64 is not read");
        return;
    }
    layerAttribs_ |= CCTMXDataBase64;
    storingCharacters_ = true;
    const std::string compression = stringAttr(a, "compression");
    // An unknown compression value leaves the data treated as uncompressed base64.
    if (compression == "gzip")
        layerAttribs_ |= CCTMXDataGzip;
    else if (compression == "zlib")
        layerAttribs_ |= CCTMXDataZlib;
}

void CCTMXMapInfo::startChunk() {
    // An unbounded map keeps its tiles in chunks placed anywhere around the
    // origin: joined end to end they would be a wrong picture of the layer,
    // so the layer stays empty, as for an encoding that is not read.
    if (!inData_ || dataChunked_) return;
    dataChunked_ = true;
    storingCharacters_ = false;
    currentString_.clear();
    fail("layer \"" + layers_.back()->name() + "\": chunked layer data is not read; the layer has no tiles");
}

void CCTMXMapInfo::startObject(const Attributes& a) {
    if (objectGroups_.empty()) {
        parentElement_ = CCTMXParentNone;
        return;
    }
    CCTMXObjectGroup& group = *objectGroups_.back();
    CCTMXProperties object;
    // These attributes are kept as strings exactly as written, while x and y are converted below.
    for (const char* key : {"name", "type", "width", "height", "gid"})
        if (const std::string* v = find(a, key)) object.set(key, Value(*v));
    // x becomes an int, shifted by the group's pixel offset.
    if (find(a, "x")) object.set("x", Value(saturatedInt(group.positionOffset().x + intAttr(a, "x"))));
    if (find(a, "y")) {
        // The map's y axis runs down, the engine's up.
        const int top = saturatedInt(group.positionOffset().y + intAttr(a, "y"));
        // y is flipped against the map's pixel height and lowered by the object's own height, so
        // it measures the object's bottom edge upward. Example: a map 10 tiles of 32 high is 320
        // px, and an object at top 40 with height 16 gets y = 320 - 40 - 16 = 264.
        object.set("y", Value(saturatedInt(mapSize_.height * tileSize_.height - double(top) -
                                           double(intAttr(a, "height")))));
    }
    group.objects().push_back(std::move(object));
    parentElement_ = CCTMXParentObject;
}

void CCTMXMapInfo::startProperty(const Attributes& a) {
    std::string key = stringAttr(a, "name");
    Value value(stringAttr(a, "value"));
    // Properties arrive while parentElement_ names an open element; under none, and when the
    // target no longer exists, they are dropped.
    switch (parentElement_) {
    case CCTMXParentMap:
        properties_.set(std::move(key), std::move(value));
        break;
    case CCTMXParentLayer:
        if (!layers_.empty()) layers_.back()->properties().set(std::move(key), std::move(value));
        break;
    case CCTMXParentObjectGroup:
        if (!objectGroups_.empty()) objectGroups_.back()->properties().set(std::move(key), std::move(value));
        break;
    case CCTMXParentObject:
        if (!objectGroups_.empty() && !objectGroups_.back()->objects().empty())
            objectGroups_.back()->objects().back().set(std::move(key), std::move(value));
        break;
    case CCTMXParentTile:
        // parentGID_ comes from the latest tile element, which already created this entry.
        tileProperties_[parentGID_].set(std::move(key), std::move(value));
        break;
    default:
        break;
    }
}

void CCTMXMapInfo::didEndElement(std::string_view name) {
    if (name == "data") {
        // exchange reads the chunk flag and clears it, so the next data element starts fresh.
        // Chunked data was abandoned in startChunk and is not decoded.
        const bool chunked = std::exchange(dataChunked_, false);
        inData_ = false;
        if (!chunked && (layerAttribs_ & CCTMXDataBase64)) endData();
    } else if (name == "map" || name == "layer" || name == "objectgroup" || name == "object") {
        // Closing one of these elements stops later properties from attaching to it.
        parentElement_ = CCTMXParentNone;
    }
}

void CCTMXMapInfo::endData() {
    storingCharacters_ = false;
    if (layers_.empty()) return;
    CCTMXLayerInfo& layer = *layers_.back();
    // Both sizes are widened to 64 bits before multiplying, so width times height cannot overflow
    // before the kTMXMaxTiles check.
    const std::uint64_t count =
        std::uint64_t(layer.layerSize().width) * std::uint64_t(layer.layerSize().height);
    if (count > kTMXMaxTiles) {
        fail(ccFormat("layer \"%s\" has more than %llu tiles", layer.name().c_str(),
                      static_cast<unsigned long long>(kTMXMaxTiles)));
        currentString_.clear();
        return;
    }
    // Each tile is one 4-byte GID.
    const std::size_t needed = static_cast<std::size_t>(count) * 4;
    std::vector<unsigned char> bytes = base64DecodeAlloc(
        {reinterpret_cast<const unsigned char*>(currentString_.data()), currentString_.size()});
    currentString_.clear();
    // An empty result means either a decoding error or no characters at all. Only a layer that
    // needs tiles reports it, and a layer of zero tiles is left as it is.
    if (bytes.empty()) {
        if (count > 0) fail("layer \"" + layer.name() + "\": tile data is not base64");
        return;
    }
    if (layerAttribs_ & (CCTMXDataGzip | CCTMXDataZlib)) {
        std::string why;
        // A layer's data never needs more than its tiles; a little slack lets
        // data with a few extra bytes through, but no inflation bomb.
        auto inflated = inflateBufferWithHint(bytes, std::max<std::size_t>(needed, 4), &why,
                                              needed + (std::size_t{64} << 10));
        if (!inflated) {
            fail("layer \"" + layer.name() + "\": tile data does not inflate: " + why);
            return;
        }
        bytes = std::move(*inflated);
    }
    // Short data leaves the missing tiles empty.
    std::vector<std::uint32_t> tiles(static_cast<std::size_t>(count), 0);
    // Bytes beyond count * 4 are ignored, and a trailing partial group of fewer than 4 bytes is
    // dropped.
    const std::size_t whole = std::min(tiles.size(), bytes.size() / 4);
    for (std::size_t i = 0; i < whole; ++i)
        tiles[i] = std::uint32_t(bytes[4 * i]) | std::uint32_t(bytes[4 * i + 1]) << 8 |
                   std::uint32_t(bytes[4 * i + 2]) << 16 | std::uint32_t(bytes[4 * i + 3]) << 24;
    if (bytes.size() < needed)
        fail("layer \"" + layer.name() + "\": tile data is short; the missing tiles are empty");
    // At this point the vector always holds exactly width * height tiles.
    layer.setTiles(std::move(tiles));
}

void CCTMXMapInfo::foundCharacters(std::string_view text) {
    // Text may arrive in several pieces, so it is appended, and only while a base64 data element
    // is open.
    if (storingCharacters_) currentString_ += text;
}

std::string CCTMXMapInfo::description() const {
    return ccFormat("<%s = %p | file = %s, layers = %zu, tilesets = %zu>", className().c_str(),
                    static_cast<const void*>(this), filename_.c_str(), layers_.size(), tilesets_.size());
}
