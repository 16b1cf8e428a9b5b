/*
 * Tests CCLabelAtlas. Each character of the text becomes one quad, placed left to right, whose
 * texture rectangle is cell (character code minus start character) of a generated character map.
 * The fixture writes PNG maps and plist descriptions into a resource root. expected() recomputes a
 * cell's rectangle from the label's item size, the content scale factor and the texture's pixel
 * size, so each test can compare it with the quad read back by cellOf. Further tests cover how
 * capacity and quadsToDraw follow the text, the atlas dirty flag, empty text, a texture narrower
 * than one cell, plist descriptions, and descriptions that cannot be used.
 */
#include "engine/labels/CCLabelAtlas.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/nodes/ccContentScale.h"
#include "platform/core/ccLog.h"
#include "tests/engine/nodes/SpriteTestSupport.h"

namespace {

using texturetest::near;
using texturetest::Rgba;

// The character map of the statistics display: 12 cells in one row for the
// codes 46 to 57 (full stop, slash, digits), each `cell` pixels square and
// filled with a colour that names the cell.
constexpr unsigned kCells = 12;
Rgba cellColour(unsigned cell) {
    // Red rises by 20 per cell from 10 and blue falls by 20 from 250, so cells 0 to 11 all differ.
    // For example, cell 11 is (230, 0, 30).
    return {static_cast<std::uint8_t>(cell * 20 + 10), 0, static_cast<std::uint8_t>(250 - cell * 20), 255};
}
platform::Image charMap(unsigned cell) {
    // Pixel column x belongs to cell x / cell. With 4-pixel cells the map is 48 wide, and columns
    // 44 to 47 are cell 11.
    return texturetest::makeImage(kCells * cell, cell, false,
                                  [cell](std::uint32_t x, std::uint32_t) { return cellColour(x / cell); });
}

class LabelAtlasTest : public spritetest::SpriteGLTest {
protected:
    void writeCharMap(const std::string& name, unsigned cell) {
        root_.write(name, texturetest::encodePNG(charMap(cell)));
    }
    void writeDescription(const std::string& name, const std::string& body) {
        // Wraps the given key and value pairs in a minimal plist dictionary.
        const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                                body + "</dict></plist>\n";
        root_.write(name, std::span(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()));
    }
    // The texture-coordinate rectangle of quad i: left, top, right, bottom.
    static std::array<float, 4> cellOf(const CCLabelAtlas& label, unsigned long i) {
        const ccV3F_C4B_T2F_Quad& q = label.textureAtlas()->quads()[i];
        // The top-left corner gives left and top; the bottom-right corner gives right and bottom.
        return {q.tl.texCoords.u, q.tl.texCoords.v, q.br.texCoords.u, q.br.texCoords.v};
    }
    // The rectangle `cell` of a map `perRow` cells across, in texture units.
    static std::array<float, 4> expected(const CCLabelAtlas& label, unsigned cell, unsigned perRow) {
        const float scale = static_cast<float>(ccContentScaleFactor());
        const auto w = static_cast<float>(label.itemWidth()), h = static_cast<float>(label.itemHeight());
        const auto W = static_cast<float>(label.texture()->pixelsWide());
        const auto H = static_cast<float>(label.texture()->pixelsHigh());
        // For cell 7 of a 12-cell, 48-pixel map with 4-point items at scale 1: left = 4 * 7 / 48,
        // top = 0, right = 32 / 48. The arrays are compared by exact float equality, so any
        // difference in rounding fails the test.
        const float left = scale * w * static_cast<float>(cell % perRow) / W;
        const float top = scale * h * static_cast<float>(cell / perRow) / H;
        return {left, top, left + scale * w / W, top + scale * h / H};
    }

    texturetest::ResourceRoot root_;
};

TEST_F(LabelAtlasTest, PlacesOneCellPerCharacterFromTheStartCharacter) {
    writeCharMap("fps_images.png", 4);
    auto label = CCLabelAtlas::labelWithString("10.5", "fps_images.png", 4, 4, '.');
    ASSERT_TRUE(label);
    ASSERT_TRUE(label->texture());
    EXPECT_EQ(label->string(), "10.5");
    EXPECT_EQ(label->quadsToDraw(), 4u);
    EXPECT_TRUE(CGSizeEqualToSize(label->contentSize(), CGSizeMake(16, 4)));

    // With start '.' (46), '1' is 49 - 46 = 3, '0' is 2, '.' is 0 and '5' is 7.
    const unsigned cells[] = {3, 2, 0, 7};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(cellOf(*label, i), expected(*label, cells[i], kCells)) << "character " << i;
        const ccV3F_C4B_T2F_Quad& q = label->textureAtlas()->quads()[i];
        // Character i spans x from 4i to 4i + 4 and is 4 high.
        EXPECT_FLOAT_EQ(q.bl.vertices.x, 4.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(q.tr.vertices.x, 4.0f * static_cast<float>(i + 1));
        EXPECT_FLOAT_EQ(q.tr.vertices.y, 4.0f);
    }

    label->visit();
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_TRUE(near(pixel(static_cast<int>(4 * i + 2), 2), cellColour(cells[i]), 8))
            << "character " << i;
    // x = 18 is past the label's 16-point width.
    EXPECT_TRUE(near(pixel(18, 2), Rgba{0, 0, 0, 0}, 0));
}

TEST_F(LabelAtlasTest, CharacterBelowTheStartWrapsToAHighCell) {
    writeCharMap("map.png", 4);
    auto label = CCLabelAtlas::labelWithString("-", "map.png", 4, 4, '.');
    ASSERT_TRUE(label);
    // '-' (45) is one below the start '.', and the difference wraps to cell 255: row 255 / 12 =
    // 21, column 255 % 12 = 3.
    EXPECT_EQ(cellOf(*label, 0), expected(*label, 255, kCells));
}

TEST_F(LabelAtlasTest, TextLengthDecidesCapacityAndQuadsDrawn) {
    writeCharMap("map.png", 4);
    auto label = CCLabelAtlas::labelWithString("12", "map.png", 4, 4, '.');
    ASSERT_TRUE(label);
    label->setString("12345");
    // Capacity grows to five quads for five characters, then stays at five when the text gets
    // shorter.
    EXPECT_EQ(label->textureAtlas()->capacity(), 5u);
    EXPECT_EQ(label->quadsToDraw(), 5u);
    EXPECT_TRUE(CGSizeEqualToSize(label->contentSize(), CGSizeMake(20, 4)));
    label->setString("9");
    EXPECT_EQ(label->textureAtlas()->capacity(), 5u);
    EXPECT_EQ(label->quadsToDraw(), 1u);
    // '9' is 57 - 46 = 11, the last cell.
    EXPECT_EQ(cellOf(*label, 0), expected(*label, 11, kCells));
}

TEST_F(LabelAtlasTest, OnlyADifferentTextRewritesTheQuads) {
    writeCharMap("map.png", 4);
    auto label = CCLabelAtlas::labelWithString("12", "map.png", 4, 4, '.');
    ASSERT_TRUE(label);
    label->visit(); // uploads the quads
    ASSERT_FALSE(label->textureAtlas()->isDirty());
    // Setting the same text leaves the uploaded atlas clean.
    label->setString("12");
    EXPECT_FALSE(label->textureAtlas()->isDirty());
    // Same length, different characters: always shown.
    label->setString("21");
    EXPECT_TRUE(label->textureAtlas()->isDirty());
    // '2' is 50 - 46 = 4.
    EXPECT_EQ(cellOf(*label, 0), expected(*label, 4, kCells));
}

TEST_F(LabelAtlasTest, EmptyTextLeavesNoTextAndNoQuads) {
    writeCharMap("map.png", 4);
    auto label = CCLabelAtlas::labelWithString("", "map.png", 4, 4, '.');
    ASSERT_TRUE(label);
    // Empty text is stored as no string at all, not as an empty one.
    EXPECT_EQ(label->string(), std::nullopt);
    EXPECT_EQ(label->quadsToDraw(), 0u);
    label->visit();
    EXPECT_TRUE(near(pixel(2, 2), Rgba{0, 0, 0, 0}, 0));
}

TEST_F(LabelAtlasTest, TextureNarrowerThanACellUsesOneColumn) {
    writeCharMap("map.png", 4); // 48 pixels wide
    // Cells 64 wide on a 48-pixel map fit zero per row, so expected() is given one cell per row.
    // '/' then maps to row 1 and '0' to row 2.
    auto label = CCLabelAtlas::labelWithString("/0", "map.png", 64, 4, '.');
    ASSERT_TRUE(label);
    EXPECT_EQ(label->itemsPerRow(), 0u);
    EXPECT_EQ(cellOf(*label, 0), expected(*label, 1, 1));
    EXPECT_EQ(cellOf(*label, 1), expected(*label, 2, 1));
}

TEST_F(LabelAtlasTest, DescriptionGivesCellsInPixelsBesideItsImage) {
    writeCharMap("fonts/digits.png", 8);
    writeDescription("fonts/digits.plist", "<key>textureFilename</key><string>digits.png</string>"
                                           "<key>itemWidth</key><integer>8</integer>"
                                           "<key>itemHeight</key><integer>8</integer>"
                                           "<key>firstChar</key><integer>46</integer>");
    // The scale also enters expected(): 2 * 4 points gives the 8-pixel cell.
    engine::context().contentScaleFactor = 2; // pixel cells become 4-point cells
    auto label = CCLabelAtlas::labelWithString("7", "fonts/digits.plist");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->itemWidth(), 4u);
    EXPECT_EQ(label->itemHeight(), 4u);
    EXPECT_EQ(label->mapStartChar(), 46u);
    EXPECT_TRUE(CGSizeEqualToSize(label->contentSize(), CGSizeMake(4, 4)));
    // Texture coordinates use the pixel size again: cell 9 of 12.
    EXPECT_EQ(cellOf(*label, 0), expected(*label, 9, kCells));
    EXPECT_FLOAT_EQ(cellOf(*label, 0)[2] - cellOf(*label, 0)[0],
                    8.0f / static_cast<float>(label->texture()->pixelsWide()));
}

TEST_F(LabelAtlasTest, UnreadableDescriptionIsRefused) {
    writeDescription("nomap.plist", "<key>itemWidth</key><integer>8</integer>");
    const std::string garbage = "<plist><dict><key>";
    root_.write("broken.plist",
                std::span(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size()));
    CCLogCapture log;
    // Three failure cases: the file is missing, the description has no textureFilename key, or the
    // XML is cut off. Each returns no label and logs one LABEL_ATLAS_FAILED message, in call
    // order.
    EXPECT_FALSE(CCLabelAtlas::labelWithString("1", "missing.plist"));
    EXPECT_FALSE(CCLabelAtlas::labelWithString("1", "nomap.plist"));
    EXPECT_FALSE(CCLabelAtlas::labelWithString("1", "broken.plist"));
    const std::vector<std::string> said = log.messages(CCLogItem::LABEL_ATLAS_FAILED);
    ASSERT_EQ(said.size(), 3u);
    EXPECT_NE(said[0].find("CCLabelAtlas: cannot read \"missing.plist\""), std::string::npos) << said[0];
    EXPECT_NE(said[1].find("\"nomap.plist\": no \"textureFilename\""), std::string::npos) << said[1];
    EXPECT_NE(said[2].find("\"broken.plist\""), std::string::npos) << said[2];
}

} // namespace
