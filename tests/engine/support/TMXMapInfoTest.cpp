/*
 * Tests how CCTMXMapInfo reads tile map XML into tilesets, layers, object groups and property
 * sets, including what it refuses and reports. Most tests write map and tileset files into a fresh
 * temporary folder through the TMXFiles fixture, then read them with formatWithTMXFile so that
 * relative names resolve against that folder. Other tests pass XML directly to formatWithXML with
 * an empty folder. Layer data is built with the tmxtest helpers, which encode gids the way a map
 * file stores them. Each failure is expected both in error() and as TMX_MAP_FAILED items in the
 * captured log.
 */
#include "engine/support/CCTMXXMLParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/core/ccLog.h"
#include "tests/engine/support/TMXTestData.h"

namespace fs = std::filesystem;
using tmxtest::Compression;
using tmxtest::dataElement;

namespace {

// A folder of map files written by the test.
class TMXFiles : public ::testing::Test {
protected:
    TMXFiles() {
        // mkdtemp replaces the trailing XXXXXX in place and creates a uniquely named folder, so
        // parallel runs do not share files; writing through data() needs the non-const std::string
        // overload.
        std::string pattern = (fs::temp_directory_path() / "star-tmx-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
    }
    ~TMXFiles() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        fs::remove_all(dir_, ec);
    }
    // Returns the full path so a test can pass it to formatWithTMXFile. Binary mode keeps the text
    // byte for byte, and parent folders are created so names with subfolders also work.
    std::string write(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    fs::path dir_;
    // Captures log items for the whole test, so the final count also covers messages logged while
    // parsing the map.
    CCLogCapture log_;
};

// This is an open map header without a closing tag. Each caller appends its own children and the
// closing "</map>".
const std::string kMapHead =
    R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.0" orientation="isometric" width="10" height="8" tilewidth="64" tileheight="32">
)";

TEST_F(TMXFiles, ReadsTheMapItsTilesetsLayersObjectsAndProperties) {
    write("tiles.tsx", R"(<?xml version="1.0"?>
<tileset name="outer" tilewidth="32" tileheight="16" spacing="2" margin="1">
 <tileoffset x="8" y="-4"/>
 <image source="art/outer.png" width="256" height="128"/>
 <tile id="3"><properties><property name="solid" value="yes"/></properties></tile>
</tileset>)");
    // The last gid carries the high flag bit on top of 0x65 = 101, which is the first gid of the
    // outer tileset. The layer is expected to keep the raw value, flag included.
    const std::uint32_t gids[] = {1, 2, 0, 0x80000065u};
    const std::string map = write("level.tmx", kMapHead + R"(
 <properties><property name="music" value="calm"/></properties>
 <tileset firstgid="1" name="inner" tilewidth="64" tileheight="32">
  <image source="inner.png"/>
 </tileset>
 <tileset firstgid="101" source="tiles.tsx"/>
 <layer name="ground" width="2" height="2" opacity="0.5" x="1" y="2">
  <properties><property name="cc_vertexz" value="-5"/></properties>
  )" + dataElement(gids) + R"(
 </layer>
 <layer name="hidden" width="2" height="2" visible="0"/>
 <layer name="shown" width="2" height="2" visible="yes"/>
 <objectgroup name="things" x="1" y="0">
  <properties><property name="kind" value="spawn"/></properties>
  <object name="door" type="exit" x="5" y="32" width="16" height="16">
   <properties><property name="to" value="cave"/></properties>
  </object>
  <object name="path" x="0" y="0"><polyline points="0,0 5,5"/></object>
 </objectgroup>
</map>)");

    auto info = CCTMXMapInfo::formatWithTMXFile(map);
    EXPECT_EQ(info->error(), "");
    EXPECT_EQ(info->orientation(), CCTMXIsometric);
    EXPECT_EQ(info->mapSize().width, 10);
    EXPECT_EQ(info->mapSize().height, 8);
    EXPECT_EQ(info->tileSize().width, 64);
    EXPECT_EQ(info->tileSize().height, 32);
    ASSERT_NE(info->properties().string("music"), nullptr);
    EXPECT_EQ(*info->properties().string("music"), "calm");

    ASSERT_EQ(info->tilesets().size(), 2u);
    const CCTMXTilesetInfo& inner = *info->tilesets()[0];
    const CCTMXTilesetInfo& outer = *info->tilesets()[1];
    EXPECT_EQ(inner.firstGid(), 1u);
    EXPECT_EQ(inner.sourceImage(), (dir_ / "inner.png").string());
    EXPECT_EQ(outer.name(), "outer");
    // The tsx file has no firstgid, so the value must come from the tileset element in the map
    // that names it.
    EXPECT_EQ(outer.firstGid(), 101u); // from the map, not the file
    EXPECT_EQ(outer.spacing(), 2u);
    EXPECT_EQ(outer.margin(), 1u);
    EXPECT_EQ(outer.tileOffset().x, 8);
    // The anchor is the tile offset divided by the tileset's tile size: 8 / 32 = 0.25, and -4 / 16
    // = -0.25.
    EXPECT_EQ(outer.tileAnchorPoint().x, 0.25);
    EXPECT_EQ(outer.tileAnchorPoint().y, -0.25);
    // Names inside the tileset file are relative to the map's folder.
    EXPECT_EQ(outer.sourceImage(), (dir_ / "art/outer.png").string());
    // Tile properties are keyed by global gid, so the outer tileset's local id 3 becomes 101 + 3 =
    // 104.
    ASSERT_EQ(info->tileProperties().count(104), 1u);
    EXPECT_EQ(*info->tileProperties().at(104).string("solid"), "yes");

    ASSERT_EQ(info->layers().size(), 3u);
    const CCTMXLayerInfo& ground = *info->layers()[0];
    EXPECT_EQ(ground.name(), "ground");
    // Opacity 0.5 becomes a byte: 0.5 × 255 = 127.5, kept as 127.
    EXPECT_EQ(ground.opacity(), 127);
    EXPECT_TRUE(ground.visible());
    EXPECT_EQ(ground.offset().x, 1);
    EXPECT_EQ(ground.offset().y, 2);
    EXPECT_EQ(ground.tiles(), std::vector<std::uint32_t>(std::begin(gids), std::end(gids)));
    EXPECT_TRUE(ground.ownTiles());
    EXPECT_EQ(*ground.properties().string("cc_vertexz"), "-5");
    // Visibility is only turned off by "0". The later "yes" layer stays visible, and a layer
    // without opacity keeps 255.
    EXPECT_FALSE(info->layers()[1]->visible());
    EXPECT_EQ(info->layers()[1]->opacity(), 255);
    EXPECT_TRUE(info->layers()[2]->visible());

    ASSERT_EQ(info->objectGroups().size(), 1u);
    const CCTMXObjectGroup& group = *info->objectGroups()[0];
    // The group offset is counted in tiles: x = 1 × tile width 64 = 64.
    EXPECT_EQ(group.positionOffset().x, 64);
    EXPECT_EQ(group.propertyNamed("kind")->stringValue(), "spawn");
    const CCTMXProperties* door = group.objectNamed("door");
    ASSERT_NE(door, nullptr);
    // Object x includes the group's offset: 5 + 64 = 69.
    EXPECT_EQ(door->find("x")->intValue(), 69);
    // Y is flipped from the map's bottom: map height 8 × 32 minus the object's y of 32 minus its
    // height of 16 gives 208.
    EXPECT_EQ(door->find("y")->intValue(), 8 * 32 - 32 - 16);
    EXPECT_EQ(*door->string("type"), "exit");
    EXPECT_EQ(*door->string("to"), "cave");
    // Polyline points are stored as the raw attribute string under the key "polylinePoints".
    EXPECT_EQ(*group.objectNamed("path")->string("polylinePoints"), "0,0 5,5");
    EXPECT_EQ(group.objectNamed("none"), nullptr);
    EXPECT_EQ(log_.count(CCLogItem::TMX_MAP_FAILED), 0u);
}

TEST_F(TMXFiles, ObjectYIsCountedFromTheMapsBottom) {
    auto info = CCTMXMapInfo::formatWithXML(R"(<map width="10" height="10" tilewidth="32" tileheight="32">
<objectgroup name="g"><object name="o" x="0" y="32" height="16"/></objectgroup></map>)",
                                            "");
    // 10 rows × 32 = 320, minus y 32, minus height 16, gives 272. A map with no orientation
    // attribute is read as orthogonal.
    EXPECT_EQ(info->objectGroups()[0]->objectNamed("o")->find("y")->intValue(), 272);
    EXPECT_EQ(info->orientation(), CCTMXOrthogonal);
}

// Each case checks the decoded gids, whether error() is set and whether the log got a complaint.
// The two must agree case by case.
TEST_F(TMXFiles, LayerDataInEveryEncodingGivesWidthTimesHeightGids) {
    const std::uint32_t four[] = {7, 0, 0x40000003u, 9};
    const std::uint32_t two[] = {5, 6};
    const std::uint32_t six[] = {1, 2, 3, 4, 5, 6};
    // complaint means both a non-empty error() and at least one TMX_MAP_FAILED log item are
    // expected.
    const struct {
        const char* what;
        std::string data;
        std::vector<std::uint32_t> tiles;
        bool complaint;
    } cases[] = {
        {"plain base64", dataElement(four), {7, 0, 0x40000003u, 9}, false},
        {"zlib", dataElement(four, Compression::Zlib), {7, 0, 0x40000003u, 9}, false},
        {"gzip", dataElement(four, Compression::Gzip), {7, 0, 0x40000003u, 9}, false},
        {"short data: the rest is empty", dataElement(two, Compression::Gzip), {5, 6, 0, 0}, true},
        {"long data is cut", dataElement(six), {1, 2, 3, 4}, false},
        {"not base64", R"(<data encoding="base64">=</data>)", {}, true},
        {"corrupt zlib", R"(<data encoding="base64" compression="zlib">AAAAAAAA</data>)", {}, true},
        {"csv is not read", R"(<data encoding="csv">1,2,3,4</data>)", {}, true},
        {"xml tiles are not read", R"(<data><tile gid="1"/></data>)", {}, true},
    };
    // Each case gets its own log capture, so counts from one case do not carry over to the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCLogCapture log;
        auto info = CCTMXMapInfo::formatWithXML(
            R"(<map width="2" height="2"><layer name="l" width="2" height="2">)" + c.data + "</layer></map>",
            "");
        ASSERT_EQ(info->layers().size(), 1u);
        EXPECT_EQ(info->layers()[0]->tiles(), c.tiles);
        EXPECT_EQ(!info->error().empty(), c.complaint) << info->error();
        EXPECT_EQ(log.count(CCLogItem::TMX_MAP_FAILED) > 0, c.complaint);
    }
}

// The first layer is gzip and the second plain, which checks that the first layer's compression is
// not reused for the second.
TEST_F(TMXFiles, EachLayerDecodesWithItsOwnCompression) {
    const std::uint32_t a[] = {1, 2, 3, 4};
    const std::uint32_t b[] = {5, 6, 7, 8};
    auto info = CCTMXMapInfo::formatWithXML(
        "<map><layer name=\"a\" width=\"2\" height=\"2\">" + dataElement(a, Compression::Gzip) +
            "</layer><layer name=\"b\" width=\"2\" height=\"2\">" + dataElement(b) + "</layer></map>",
        "");
    ASSERT_EQ(info->layers().size(), 2u);
    EXPECT_EQ(info->layers()[0]->tiles(), std::vector<std::uint32_t>(std::begin(a), std::end(a)));
    EXPECT_EQ(info->layers()[1]->tiles(), std::vector<std::uint32_t>(std::begin(b), std::end(b)));
    // The map-wide attributes are expected to read as plain base64 even though the first layer was
    // gzip.
    EXPECT_EQ(info->layerAttribs(), CCTMXDataPlain | CCTMXDataBase64);
    EXPECT_EQ(info->error(), "");
}

// An unbounded map keeps each layer's tiles in chunks around the origin;
// joined end to end they would place the wrong tiles, so such a layer gets
// none and the log says why. The layer after it reads as usual.
TEST_F(TMXFiles, ChunkedLayerDataLeavesTheLayerEmptyAndSaysSo) {
    const std::uint32_t a[] = {1, 2, 3, 4};
    const std::uint32_t b[] = {5, 6, 7, 8};
    // These are bare base64 chunk bodies with no data element, because each chunk sits inside one
    // shared data element.
    const auto base64 = [](std::span<const std::uint32_t> gids) {
        return platform::plist::base64Encode(tmxtest::gidBytes(gids));
    };
    const std::string base64Chunks = R"(<data encoding="base64"><chunk x="-2" y="0" width="2" height="2">)" +
                                     base64(a) + R"(</chunk><chunk x="0" y="0" width="2" height="2">)" +
                                     base64(b) + "</chunk></data>";
    const std::string csvChunks = R"(<data encoding="csv"><chunk x="0" y="0" width="2" height="2">1,2,
3,4</chunk></data>)";
    // Both encodings are expected to give the same result, since chunks are refused before any
    // decoding.
    for (const std::string& data : {base64Chunks, csvChunks}) {
        SCOPED_TRACE(data);
        CCLogCapture log;
        // Each iteration overwrites the same file, which is safe because the map is read before
        // the next write.
        const std::string path =
            write("infinite.tmx", kMapHead + R"(<layer name="ground" width="4" height="2">)" + data +
                                      R"(</layer><layer name="top" width="2" height="2">)" + dataElement(b) +
                                      "</layer></map>");
        auto info = CCTMXMapInfo::formatWithTMXFile(path);
        ASSERT_EQ(info->layers().size(), 2u);
        EXPECT_TRUE(info->layers()[0]->tiles().empty());
        EXPECT_EQ(info->layers()[1]->tiles(), std::vector<std::uint32_t>(std::begin(b), std::end(b)));
        bool said = false;
        for (const std::string& m : log.messages(CCLogItem::TMX_MAP_FAILED))
            said = said || m.find("layer \"ground\": chunked layer data is not read") != std::string::npos;
        EXPECT_TRUE(said) << "the log names the layer and the chunks";
    }
}

// With margin 1, spacing 2 and 32-pixel tiles, each step is 34 pixels. A 256-pixel image fits 7
// full steps per row.
TEST(TMXTileset, RectForGIDFollowsMarginAndSpacing) {
    auto set = CCTMXTilesetInfo::tilesetInfo();
    set->setFirstGid(1);
    set->setTileSize(CGSizeMake(32, 32));
    set->setMargin(1);
    set->setSpacing(2);
    set->setImageSize(CGSizeMake(256, 256));
    const struct {
        std::uint32_t gid;
        CGFloat x, y;
    } cases[] = {
        {1, 1, 1},
        {7, 1 + 6 * 34, 1},
        {8, 1, 35},            // 7 tiles per row
        {10, 69, 35},          // local tile 9
        {0x8000000Au, 69, 35}, // flags are not part of the number
    };
    for (const auto& c : cases) {
        // gid 10 is local tile 9, so row 9 / 7 = 1 and column 9 % 7 = 2. That gives x = 1 + 2 × 34
        // = 69 and y = 1 + 34 = 35.
        const CGRect r = set->rectForGID(c.gid);
        EXPECT_EQ(r.origin.x, c.x) << c.gid;
        EXPECT_EQ(r.origin.y, c.y) << c.gid;
        EXPECT_EQ(r.size.width, 32);
    }
    // No width at all: one long row, no division by zero.
    set->setTileSize(CGSizeMake(0, 0));
    set->setSpacing(0);
    // With a width of 0, every column step is 0, so gid 4 still lands at the margin.
    EXPECT_EQ(set->rectForGID(4).origin.x, 1);
    // A 300-pixel tile is wider than the 256-pixel image, so tiles run in one row: local tile 2
    // lands at x = 1 + 2 × 300 = 601.
    set->setTileSize(CGSizeMake(300, 32));
    EXPECT_EQ(set->rectForGID(3).origin.x, 1 + 2 * 300);
}

// Every malformed map is read as far as it makes sense, says why, and never
// crashes, hangs or reads out of bounds.
TEST_F(TMXFiles, MalformedMapsAreRefusedPieceByPiece) {
    // These files set up reference cycles of one, two and self-map length. Reading them must end
    // with an error, not recurse forever.
    write("loop.tsx", R"(<tileset name="loop"><tileset source="loop.tsx"/></tileset>)");
    write("ping.tsx", R"(<tileset name="ping"><tileset source="pong.tsx"/></tileset>)");
    write("pong.tsx", R"(<tileset name="pong"><tileset source="ping.tsx"/></tileset>)");
    write("self.tmx", R"(<map><tileset source="self.tmx"/></map>)");
    // Twenty references from one tileset to itself make repeated nesting multiply quickly, so this
    // checks that repeats are refused too.
    std::string fan = "<tileset name=\"fan\">";
    for (int i = 0; i < 20; ++i)
        fan += "<tileset source=\"fan.tsx\"/>";
    write("fan.tsx", fan + "</tileset>");
    const struct {
        const char* what;
        std::string xml;
    } cases[] = {
        {"not XML", "\x01\x02 not a map"},
        {"cut short", "<map width=\"4\"><layer name=\"a\""},
        {"tileset names itself", "<map><tileset source=\"loop.tsx\"/></map>"},
        {"tilesets name each other", "<map><tileset source=\"ping.tsx\"/></map>"},
        {"a map names itself", "<map><tileset source=\"self.tmx\"/></map>"},
        {"a tileset names itself many times", "<map><tileset source=\"fan.tsx\"/></map>"},
        {"tileset out of the folder", "<map><tileset source=\"../x.tsx\"/></map>"},
        {"tileset by absolute path", "<map><tileset source=\"/etc/passwd\"/></map>"},
        {"missing tileset file", "<map><tileset source=\"none.tsx\"/></map>"},
        {"image out of the folder",
         "<map><tileset name=\"t\"><image source=\"../../etc/x.png\"/></tileset></map>"},
        {"empty image name", "<map><tileset name=\"t\"><image/></tileset></map>"},
        {"huge layer", "<map><layer name=\"a\" width=\"2000000000\" height=\"2000000000\">" +
                           std::string("<data encoding=\"base64\">AAAAAA==</data></layer></map>")},
        {"just too many tiles", "<map><layer name=\"a\" width=\"16777217\" height=\"1\">" +
                                    std::string("<data encoding=\"base64\">AAAAAA==</data></layer></map>")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCLogCapture log;
        // This builds the info by hand instead of through formatWithXML, so that relative tileset
        // names resolve against the fixture folder via internalInit.
        auto info = makeRef<CCTMXMapInfo>();
        info->internalInit("", dir_.string());
        info->parseXMLString(c.xml);
        EXPECT_NE(info->error(), "");
        EXPECT_GT(log.count(CCLogItem::TMX_MAP_FAILED), 0u);
        // Whatever was read before the failure must not keep tiles or an image path that came from
        // the refused part.
        for (const auto& layer : info->layers())
            EXPECT_TRUE(layer->tiles().empty());
        for (const auto& set : info->tilesets())
            EXPECT_EQ(set->sourceImage(), "");
    }
}

// Every early element is valid XML but appears before the parent it belongs to. The parser must
// skip it without error rather than attach it to some other record.
TEST_F(TMXFiles, ElementsOutOfPlaceAreSkipped) {
    // Each would need an earlier element that is not there; none may reach
    // another record.
    auto info = CCTMXMapInfo::formatWithXML(R"(<map width="2" height="2" tilewidth="-8" tileheight="4">
 <tileoffset x="3" y="3"/><image source="a.png"/><tile id="1"><property name="p" value="1"/></tile>
 <data encoding="base64">AQAAAA==</data>
 <object name="o" x="1" y="1"/><polygon points="0,0"/>
 <layer name="l" width="-3" height="2"><data encoding="base64">AQAAAA==</data></layer>
 <property name="after" value="layer"/>
</map>)",
                                            "");
    EXPECT_EQ(info->error(), "");
    EXPECT_TRUE(info->tilesets().empty());
    EXPECT_TRUE(info->tileProperties().empty());
    EXPECT_TRUE(info->objectGroups().empty());
    // The map's tilewidth of -8 becomes 0, and the layer's width of -3 also becomes 0, which
    // leaves it no tiles.
    EXPECT_EQ(info->tileSize().width, 0); // negative sizes mean nothing
    ASSERT_EQ(info->layers().size(), 1u);
    EXPECT_EQ(info->layers()[0]->layerSize().width, 0);
    EXPECT_TRUE(info->layers()[0]->tiles().empty());
    EXPECT_TRUE(info->properties().empty()); // the layer ended: its parent is gone
}

TEST_F(TMXFiles, AMissingMapFileIsAnError) {
    auto info = CCTMXMapInfo::formatWithTMXFile((dir_ / "none.tmx").string());
    EXPECT_NE(info->error(), "");
    EXPECT_TRUE(info->layers().empty());
    // Exactly one log item is expected, so a missing file is reported once and not once per stage.
    EXPECT_EQ(log_.count(CCLogItem::TMX_MAP_FAILED), 1u);
}

} // namespace
