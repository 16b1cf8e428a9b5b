/*
 * Tests the TrueType label, which renders a texture only once it has text and keeps or replaces
 * that texture as the text and settings change. The fixture draws into the GL test framebuffer
 * from SpriteGLTest. inkColumns reads those pixels back to find where ink landed, so placement and
 * alignment are checked on the drawn pixels. Other tests cover tinting by the sprite colour, a
 * fixed box, rendering at content scale 2, and stroke and fill effects that wait for an update.
 * Font definitions passed between labels, font files found by name, and the description are
 * covered too.
 */
#include "engine/labels/CCLabelTTF.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/nodes/ccContentScale.h"
#include "platform/core/DeviceProfile.h"
#include "tests/engine/nodes/SpriteTestSupport.h"

namespace {

using texturetest::Rgba;

class LabelTTFTest : public spritetest::SpriteGLTest {
protected:
    // Columns of the framebuffer that hold any ink, as [first, last]; {-1, -1} when none.
    static std::pair<int, int> inkColumns() {
        // Rows are read bottom up, matching pixel y, at 4 bytes per pixel.
        const std::vector<std::uint8_t> p =
            platform::HeadlessGLContext::readPixels(0, 0, startest::kGLTestWidth, startest::kGLTestHeight,
                                                    platform::HeadlessGLContext::RowOrder::BottomUp);
        int first = -1, last = -1;
        for (int x = 0; x < startest::kGLTestWidth; ++x)
            for (int y = 0; y < startest::kGLTestHeight; ++y)
                if (p[(static_cast<std::size_t>(y) * startest::kGLTestWidth + x) * 4 + 3] > 64) {
                    if (first < 0) first = x;
                    last = x;
                }
        return {first, last};
    }
};

TEST_F(LabelTTFTest, InitHasNoTextAndNoTextureUntilOneIsSet) {
    auto label = CCLabelTTF::node();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->string(), std::nullopt);
    EXPECT_EQ(label->texture(), nullptr);
    // A new label starts with Helvetica at 12 points.
    EXPECT_EQ(label->fontName(), "Helvetica");
    EXPECT_FLOAT_EQ(label->fontSize(), 12);
    // A different size with no text is only stored.
    label->setFontSize(20);
    EXPECT_EQ(label->texture(), nullptr);
    label->setString("Hi");
    // Setting text renders the first texture.
    ASSERT_NE(label->texture(), nullptr);
    EXPECT_EQ(label->string(), "Hi");
}

TEST_F(LabelTTFTest, TextureFollowsTheTextAndIsShownAtItsSize) {
    auto label = CCLabelTTF::labelWithString("Hello", "Helvetica", 16);
    ASSERT_TRUE(label);
    CCTexture2D* first = label->texture();
    ASSERT_NE(first, nullptr);
    // The label's size is its texture's size, and five characters at 16 points come out wider than
    // 16.
    EXPECT_TRUE(CGSizeEqualToSize(label->contentSize(), first->contentSize()));
    EXPECT_GT(label->contentSize().width, 16);
    // At content scale 1 the texture gets the non-retina resolution type.
    EXPECT_EQ(first->resolutionType(), kCCResolutioniPhone);

    label->setString("Hello");
    EXPECT_EQ(label->texture(), first) << "the same text makes no new texture";
    // Different texts always show, whatever digest they might share.
    const RefPtr<CCTexture2D> kept = retainRef(first);
    label->setString("Hellp");
    EXPECT_NE(label->texture(), first);
    EXPECT_EQ(label->string(), "Hellp");

    // Settings that do not change keep the texture; ones that do replace it.
    CCTexture2D* second = label->texture();
    // Each of these setters is given the value the label already has.
    label->setFontSize(16);
    label->setDimensions(CGSizeZero);
    label->setHorizontalAlignment(kCCTextAlignmentLeft);
    EXPECT_EQ(label->texture(), second);
    // A new size renders again, and 24-point text is taller than the earlier 16-point texture.
    label->setFontSize(24);
    EXPECT_NE(label->texture(), second);
    EXPECT_GT(label->contentSize().height, kept->contentSize().height);
}

TEST_F(LabelTTFTest, DrawsWhiteInkTintedByTheSpriteColour) {
    auto label = CCLabelTTF::labelWithString("WW", "Helvetica", 20);
    ASSERT_TRUE(label);
    label->setPosition(ccp(32, 32));
    label->setColor(ccc3(255, 0, 0));
    label->visit();
    const auto [first, last] = inkColumns();
    ASSERT_GE(first, 0) << "no ink";
    const CGSize size = label->contentSize();
    // Placed at (32, 32), the ink must lie within half the label's width on either side, with one
    // pixel of slack.
    EXPECT_GE(first, static_cast<int>(32 - size.width / 2) - 1);
    EXPECT_LE(last, static_cast<int>(32 + size.width / 2) + 1);
    bool red = false;
    for (int x = first; x <= last && !red; ++x)
        for (int y = 0; y < startest::kGLTestHeight && !red; ++y) {
            const Rgba p = pixel(x, y);
            // White ink tinted by pure red gives opaque pixels with red above 200 and no green or
            // blue.
            red = p[3] > 200 && p[0] > 200 && p[1] == 0 && p[2] == 0;
        }
    EXPECT_TRUE(red);
}

TEST_F(LabelTTFTest, BoxSetsTheSizeAndAlignsTheText) {
    auto left = CCLabelTTF::labelWithString("i", "Helvetica", 16, CGSizeMake(64, 24), kCCTextAlignmentLeft);
    ASSERT_TRUE(left);
    // The box, not the text, sets the size.
    EXPECT_TRUE(CGSizeEqualToSize(left->contentSize(), CGSizeMake(64, 24)));
    left->setPosition(ccp(32, 32));
    left->visit();
    const auto leftInk = inkColumns();

    // Cleared so that the second drawing is measured alone.
    glClear(GL_COLOR_BUFFER_BIT);
    left->setHorizontalAlignment(kCCTextAlignmentRight);
    left->visit();
    const auto rightInk = inkColumns();
    ASSERT_GE(leftInk.first, 0);
    ASSERT_GE(rightInk.first, 0);
    // With the 64-point box centred on 32 it covers columns 0–64, so left-aligned ink ends before
    // 16 and right-aligned ink starts after 48.
    EXPECT_LT(leftInk.second, 16);
    EXPECT_GT(rightInk.first, 48);

    // A zero width ignores the box: the texture is as large as the text.
    auto sized = CCLabelTTF::labelWithString("i", "Helvetica", 16, CGSizeMake(0, 40), kCCTextAlignmentRight);
    // Same text, font and size without a box, for comparison.
    auto plain = CCLabelTTF::labelWithString("i", "Helvetica", 16);
    ASSERT_TRUE(sized && plain);
    EXPECT_TRUE(CGSizeEqualToSize(sized->contentSize(), plain->contentSize()));
}

TEST_F(LabelTTFTest, RetinaRendersInPixelsAndShowsInPoints) {
    auto twice = CCLabelTTF::labelWithString("Ab", "Helvetica", 24);
    ASSERT_TRUE(twice);
    // Set after the first label, so only the second renders at scale 2.
    engine::context().contentScaleFactor = 2;
    auto retina = CCLabelTTF::labelWithString("Ab", "Helvetica", 12);
    ASSERT_TRUE(retina);
    EXPECT_TRUE(
        CGSizeEqualToSize(retina->texture()->contentSizeInPixels(), twice->texture()->contentSizeInPixels()));
    EXPECT_TRUE(CGSizeEqualToSize(retina->contentSize(), ccSizePixelsToPoints(twice->contentSize())));
    // The retina resolution type depends on whether the device is a tablet.
    const bool tablet = platform::currentDevice().idiom == platform::UserInterfaceIdiom::Pad;
    EXPECT_EQ(retina->texture()->resolutionType(),
              tablet ? kCCResolutioniPadRetinaDisplay : kCCResolutioniPhoneRetinaDisplay);
}

TEST_F(LabelTTFTest, EffectsWaitForTheImageUpdate) {
    auto label = CCLabelTTF::labelWithString("I", "Helvetica-Bold", 40);
    ASSERT_TRUE(label);
    CCTexture2D* plain = label->texture();
    // With update false, the stroke is only stored and the texture stays.
    label->enableStrokeWithColor(ccc3(255, 0, 0), 1, false);
    EXPECT_EQ(label->texture(), plain);
    // Passing true here renders again, with both the pending stroke and the new fill.
    label->setFontFillColor(ccc3(0, 0, 255), true);
    EXPECT_NE(label->texture(), plain);
    CCTexture2D* stroked = label->texture();
    label->enableStrokeWithColor(ccc3(255, 0, 0), 1, true); // nothing changed
    EXPECT_EQ(label->texture(), stroked);

    // The stroke path draws the fill colour (sprite colour stays white).
    label->setPosition(ccp(32, 32));
    label->visit();
    bool blue = false;
    for (int x = 0; x < startest::kGLTestWidth && !blue; ++x)
        for (int y = 0; y < startest::kGLTestHeight && !blue; ++y) {
            const Rgba p = pixel(x, y);
            // Looks for an opaque pixel with strong blue and little red, which is the fill colour
            // rather than the red stroke.
            blue = p[3] > 200 && p[2] > 200 && p[0] < 60;
        }
    EXPECT_TRUE(blue);

    // Removing the stroke with update true renders a new texture.
    label->disableStrokeAndUpdateImage(true);
    EXPECT_NE(label->texture(), stroked);
}

TEST_F(LabelTTFTest, FontDefinitionCarriesTheSettingsBetweenLabels) {
    auto source =
        CCLabelTTF::labelWithString("x", "Helvetica", 18, CGSizeMake(40, 20), kCCTextAlignmentCenter,
                                    kCCVerticalTextAlignmentBottom, kCCLineBreakModeCharacterWrap);
    ASSERT_TRUE(source);
    // The shadow, stroke and fill are stored without rendering, since update is false.
    source->enableShadowWithOffset(CGSizeMake(2, -2), 0.8f, 1.5f, false);
    source->enableStrokeWithColor(ccc3(1, 2, 3), 2, false);
    source->setFontFillColor(ccc3(9, 8, 7), false);
    engine::context().contentScaleFactor = 2; // the definition stays in points
    // The definition reports its settings in points, 18 and 40 × 20, although the scale is now 2.
    const RefPtr<CCFontDefinition> def = source->getFontDefinition();
    EXPECT_EQ(def->fontName(), "Helvetica");
    EXPECT_EQ(def->fontSize(), 18);
    EXPECT_TRUE(CGSizeEqualToSize(def->dimensions(), CGSizeMake(40, 20)));
    EXPECT_EQ(def->alignment(), kCCTextAlignmentCenter);
    EXPECT_EQ(def->vertAlignment(), kCCVerticalTextAlignmentBottom);
    EXPECT_EQ(def->lineBreakMode(), kCCLineBreakModeCharacterWrap);
    EXPECT_TRUE(def->shadowEnabled());
    EXPECT_TRUE(CGSizeEqualToSize(def->shadowOffset(), CGSizeMake(2, -2)));
    EXPECT_FLOAT_EQ(def->shadowBlur(), 1.5f);
    EXPECT_TRUE(def->strokeEnabled());
    EXPECT_FLOAT_EQ(def->strokeSize(), 2);
    EXPECT_EQ(def->fontFillColor().r, 9);

    // A label made from the definition takes its font, size, box, alignments and effects from it.
    auto copy = CCLabelTTF::labelWithString("y", def.get());
    ASSERT_TRUE(copy);
    ASSERT_NE(copy->texture(), nullptr);
    EXPECT_EQ(copy->fontName(), "Helvetica");
    EXPECT_FLOAT_EQ(copy->fontSize(), 18);
    // The box, widened by the texture for the stroke and the shadow.
    EXPECT_GE(copy->contentSize().width, 40);
    EXPECT_GE(copy->contentSize().height, 20);
    EXPECT_EQ(copy->horizontalAlignment(), kCCTextAlignmentCenter);
    EXPECT_EQ(copy->verticalAlignment(), kCCVerticalTextAlignmentBottom);
    // Taken back from the copy, a definition still carries the stroke colour and shadow offset.
    const RefPtr<CCFontDefinition> again = copy->getFontDefinition();
    EXPECT_EQ(again->strokeColor().b, 3);
    EXPECT_TRUE(CGSizeEqualToSize(again->shadowOffset(), CGSizeMake(2, -2)));

    // Taking a definition remakes the texture once, with its settings.
    auto target = CCLabelTTF::labelWithString("z", "Helvetica", 10);
    // Remade at 18 points with the same box and effects, the target ends up the size of the copy.
    target->setFontDefinition(def.get());
    EXPECT_FLOAT_EQ(target->fontSize(), 18);
    EXPECT_TRUE(CGSizeEqualToSize(target->contentSize(), copy->contentSize()));
}

TEST_F(LabelTTFTest, TTFNamesAreFontFilesFoundThroughTheFileLookup) {
    const std::filesystem::path system = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    // Skipped when the system has no such font to copy.
    if (!std::filesystem::exists(system)) GTEST_SKIP() << "no DejaVu font to copy";
    texturetest::ResourceRoot root;
    // Copied, with an upper-case extension, into the resource root where the label looks up font
    // files.
    std::filesystem::copy_file(system, root.path() / "LabelFont.TTF");

    auto label = CCLabelTTF::labelWithString("Go", "LabelFont.TTF", 16);
    ASSERT_TRUE(label);
    // The label reports the font by its file name without the extension.
    EXPECT_EQ(label->fontName(), "LabelFont");
    EXPECT_NE(label->texture(), nullptr);
    label->setFontName("LabelFont.TTF"); // registering again is harmless
    EXPECT_EQ(label->fontName(), "LabelFont");

    // A font file that is not there keeps its name without the extension.
    label->setFontName("Absent.ttf");
    EXPECT_EQ(label->fontName(), "Absent");
}

TEST_F(LabelTTFTest, DescriptionNamesTheSize) {
    auto label = CCLabelTTF::labelWithString("a", "Helvetica", 12.25);
    ASSERT_TRUE(label);
    const std::string text = label->description();
    EXPECT_EQ(text.rfind("<CCLabelTTF = 0x", 0), 0u) << text;
    // The description starts with the class name and address, and shows the size with one decimal,
    // so 12.25 appears as 12.2.
    EXPECT_NE(text.find(" | FontSize = 12.2>"), std::string::npos) << text;
}

} // namespace
