// Items that make their own labels and images: fonts, character maps and
// image files written by the test into a temporary resource root.

#include <string>

#include <gtest/gtest.h>

#include "engine/labels/CCLabelAtlas.h"
#include "engine/labels/CCLabelTTF.h"
#include "engine/menus/CCMenuItem.h"
#include "tests/engine/nodes/SpriteTestSupport.h"

namespace {

using texturetest::ResourceRoot;

// Writes solid PNGs of colour 200, 100, 50 and any size into the temporary resource root that the
// items load their images from.
class MenuItemGLTest : public spritetest::SpriteGLTest {
protected:
    void writeImage(const std::string& name, std::uint32_t w, std::uint32_t h) {
        root.write(name, texturetest::encodePNG(texturetest::solidImage(w, h, {200, 100, 50, 255})));
    }
    ResourceRoot root;
};

TEST_F(MenuItemGLTest, ImageItemLoadsItsImagesAndRefusesAMissingNormalOne) {
    writeImage("button.png", 20, 10);
    writeImage("button-down.png", 20, 10);
    int calls = 0;
    auto item =
        CCMenuItemImage::itemWithNormalImage("button.png", "button-down.png", [&](CCObject*) { ++calls; });
    ASSERT_TRUE(item);
    ASSERT_NE(item->normalImage(), nullptr);
    ASSERT_NE(item->selectedImage(), nullptr);
    EXPECT_EQ(item->disabledImage(), nullptr);
    // The item takes the size of its normal image.
    EXPECT_TRUE(CGSizeEqualToSize(item->contentSize(), CGSizeMake(20, 10)));
    // Selecting shows the selected image in place of the normal one.
    item->selected();
    EXPECT_FALSE(item->normalImage()->visible());
    EXPECT_TRUE(item->selectedImage()->visible());
    item->activate();
    EXPECT_EQ(calls, 1);

    // Without its normal image there is no item, while a missing selected image only leaves that
    // image out.
    EXPECT_EQ(CCMenuItemImage::itemWithNormalImage("missing.png", "button-down.png"), nullptr);
    auto noPressed = CCMenuItemImage::itemWithNormalImage("button.png", "missing.png");
    ASSERT_TRUE(noPressed);
    EXPECT_EQ(noPressed->selectedImage(), nullptr);
}

TEST_F(MenuItemGLTest, FontItemUsesTheDefaultsAndRemakesItsLabel) {
    EXPECT_EQ(CCMenuItemFont::fontSize(), 32u);
    EXPECT_EQ(CCMenuItemFont::fontName(), "Marker Felt");
    // The defaults are shared by the whole class; they are changed for one item and restored right
    // after, so other tests see 32 and Marker Felt.
    CCMenuItemFont::setFontSize(20);
    CCMenuItemFont::setFontName("Helvetica");
    auto item = CCMenuItemFont::itemWithString("Play");
    CCMenuItemFont::setFontSize(32);
    CCMenuItemFont::setFontName("Marker Felt");
    ASSERT_TRUE(item);
    auto* label = dynamic_cast<CCLabelTTF*>(item->label());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(item->itemFontSize(), 20u);
    EXPECT_EQ(item->itemFontName(), "Helvetica");
    EXPECT_FLOAT_EQ(label->fontSize(), 20);
    EXPECT_TRUE(CGSizeEqualToSize(item->contentSize(), label->contentSize()));
    const double small = item->contentSize().width;

    // A new size makes a new label with the same text, which replaces the old child and resizes
    // the item.
    item->setItemFontSize(40);
    auto* bigger = dynamic_cast<CCLabelTTF*>(item->label());
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(bigger->string(), "Play");
    EXPECT_GT(item->contentSize().width, small);
    EXPECT_EQ(item->children()->count(), 1u);

    // Disabling tints the label grey, 126 in red.
    item->setIsEnabled(false);
    EXPECT_EQ(bigger->color().r, 126);
}

TEST_F(MenuItemGLTest, AtlasFontItemTakesItsLabelsSize) {
    writeImage("digits.png", 80, 8); // ten 8 x 8 cells from '0'
    auto item = CCMenuItemAtlasFont::itemWithString("123", "digits.png", 8, 8, '0');
    ASSERT_TRUE(item);
    EXPECT_NE(dynamic_cast<CCLabelAtlas*>(item->label()), nullptr);
    // Three 8-point cells give 24 × 8, and four give 32 × 8.
    EXPECT_TRUE(CGSizeEqualToSize(item->contentSize(), CGSizeMake(24, 8)));
    item->setString("4567");
    EXPECT_TRUE(CGSizeEqualToSize(item->contentSize(), CGSizeMake(32, 8)));
}

} // namespace
