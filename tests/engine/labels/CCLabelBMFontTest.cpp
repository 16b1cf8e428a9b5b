/*
 * Checks the bitmap-font label and its font reader against a six-glyph description and a matching
 * 128 × 32 atlas, both written into a temporary resource root by SetUp before each test. label()
 * builds labels from that description, and glyph() and at() find each glyph sprite by its tag. The
 * tag is the index of its character in the string, so a newline or a character without a glyph
 * still uses up an index. TearDown purges the cached font configurations, so each test reads the
 * font files afresh. The tests cover reading and caching, placement with kerning and line breaks,
 * sprite reuse, wrapping, alignment, drawing, labels without a font, refused descriptions and page
 * names, and tolerant parsing.
 */
#include "engine/labels/CCLabelBMFont.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/nodes/CCSprite.h"
#include "engine/nodes/ccContentScale.h"
#include "engine/textures/CCTextureCache.h"
#include "platform/core/ccLog.h"
#include "tests/engine/nodes/SpriteTestSupport.h"
#include "tests/engine/support/HostileNames.h"

namespace {

using texturetest::near;
using texturetest::Rgba;

// Six glyphs of 20 × 20 pixels side by side, each advancing 20 pixels, in a
// line 20 pixels high: a (red), b (green), c (blue), the blank (clear),
// A (white) and V (yellow); V is drawn 2 pixels closer after A.
constexpr const char* kFont =
    R"(info face="Test" size=20 bold=0 italic=0 charset="" unicode=1 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=1,1
common lineHeight=20 base=16 scaleW=128 scaleH=32 pages=1 packed=0
page id=0 file="test.png"
chars count=6
char id=97   x=0     y=0     width=20    height=20    xoffset=0     yoffset=0     xadvance=20    page=0  chnl=0
char id=98   x=20    y=0     width=20    height=20    xoffset=0     yoffset=0     xadvance=20    page=0  chnl=0
char id=99   x=40    y=0     width=20    height=20    xoffset=0     yoffset=0     xadvance=20    page=0  chnl=0
char id=32   x=60    y=0     width=20    height=20    xoffset=0     yoffset=0     xadvance=20    page=0  chnl=0
char id=65   x=80    y=0     width=20    height=20    xoffset=0     yoffset=0     xadvance=20    page=0  chnl=0
char id=86   x=100   y=0     width=20    height=20    xoffset=0     yoffset=0     xadvance=20    page=0  chnl=0
kernings count=1
kerning first=65  second=86  amount=-2
)";

// Colours of the six atlas cells in glyph order, picked by x / 20 when the image is drawn; the
// fourth cell, the blank's, is fully transparent.
constexpr Rgba kCellColours[] = {{255, 0, 0, 255}, {0, 255, 0, 255},     {0, 0, 255, 255},
                                 {0, 0, 0, 0},     {255, 255, 255, 255}, {255, 255, 0, 255}};

// Views the characters of s as unsigned bytes for root_.write without copying them, so s must stay
// alive while the span is in use.
std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class LabelBMFontTest : public spritetest::SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        root_.write("fonts/test.png",
                    texturetest::encodePNG(
                        texturetest::makeImage(128, 32, true, [](std::uint32_t x, std::uint32_t y) {
                            // Pixels left of x = 120 in the top 20 rows take the colour of cell x
                            // / 20 (x = 45 falls in cell 2, blue); the rest of the 128 × 32 image
                            // stays transparent.
                            return x < 120 && y < 20 ? kCellColours[x / 20] : Rgba{0, 0, 0, 0};
                        })));
        root_.write("fonts/test.fnt", bytes(kFont));
    }
    void TearDown() override {
        // Drops the cached configurations before the base fixture is torn down, so no loaded font
        // carries over into the next test.
        CCLabelBMFont::purgeCachedData();
        SpriteGLTest::TearDown();
    }

    // The width defaults to CCLabelBMFontAutomaticWidth and the alignment to left; a failed
    // creation is recorded by EXPECT_TRUE, but the null label is still returned.
    static RefPtr<CCLabelBMFont> label(std::string_view text, float width = CCLabelBMFontAutomaticWidth,
                                       CCTextHAlignment alignment = kCCTextAlignmentLeft) {
        auto made = CCLabelBMFont::labelWithString(text, "fonts/test.fnt", width, alignment);
        EXPECT_TRUE(made);
        return made;
    }
    // Returns the child with this tag as a sprite, or null when there is none, as for a character
    // that has no glyph.
    static CCSprite* glyph(const CCLabelBMFont& label, long tag) {
        return dynamic_cast<CCSprite*>(label.getChildByTag(tag));
    }
    // A missing glyph yields (-1, -1) after the failed expectation, so later position checks fail
    // instead of dereferencing null.
    static CGPoint at(const CCLabelBMFont& label, long tag) {
        CCSprite* sprite = glyph(label, tag);
        EXPECT_NE(sprite, nullptr) << "tag " << tag;
        return sprite ? sprite->position() : CGPointMake(-1, -1);
    }

    texturetest::ResourceRoot root_;
};

TEST_F(LabelBMFontTest, ReadsGlyphsKerningAndImageAndSharesTheConfiguration) {
    // The page file name is resolved against the description's own folder, which is why the atlas
    // is reported as fonts/test.png.
    CCBMFontConfiguration* font = FNTConfigLoadFile("fonts/test.fnt");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->commonHeight(), 20);
    EXPECT_EQ(font->atlasName(), "fonts/test.png");
    EXPECT_EQ(font->data().glyphCount(), 6u);
    EXPECT_TRUE(font->characterSet().test('V'));
    EXPECT_FALSE(font->characterSet().test('z'));
    const ccBMFontDef* b = font->data().glyph('b');
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(CGRectEqualToRect(b->rect, CGRectMake(20, 0, 20, 20)));
    EXPECT_EQ(b->xAdvance, 20);
    EXPECT_EQ(font->data().kerningAmount('A', 'V'), -2);
    EXPECT_EQ(font->data().kerningAmount('V', 'A'), 0);
    EXPECT_NE(font->description().find("| Glphys:6 Kernings:1 | Image = fonts/test.png>"), std::string::npos);

    // A second load of the same path returns the same cached configuration.
    EXPECT_EQ(FNTConfigLoadFile("fonts/test.fnt"), font);
    // Holding a reference keeps the purged configuration alive, so the next load cannot get the
    // same address back and the inequality really shows a fresh read.
    auto keep = retainRef(font);
    CCLabelBMFont::purgeCachedData();
    EXPECT_NE(FNTConfigLoadFile("fonts/test.fnt"), font);

    // The director's purge of cached data (a memory warning) drops them too.
    auto second = retainRef(FNTConfigLoadFile("fonts/test.fnt"));
    CCDirector::sharedDirector()->purgeCachedData();
    EXPECT_NE(FNTConfigLoadFile("fonts/test.fnt"), second.get());
    // Drops the shared director used above.
    CCDirector::purgeSharedDirector();
}

TEST_F(LabelBMFontTest, PlacesGlyphsInLinesWithKerning) {
    auto two = label("ab");
    EXPECT_EQ(two->string(), "ab");
    // Each 20-point glyph is centred on its cell: a spans x 0–20 and sits at (10, 10), b follows
    // at 20 + 10 = 30, and the single 20-point line gives a 40 × 20 size.
    EXPECT_TRUE(CGPointEqualToPoint(at(*two, 0), CGPointMake(10, 10)));
    EXPECT_TRUE(CGPointEqualToPoint(at(*two, 1), CGPointMake(30, 10)));
    EXPECT_TRUE(CGSizeEqualToSize(two->contentSize(), CGSizeMake(40, 20)));

    // A final line break adds no line.
    for (const char* text : {"a\nb", "a\nb\n"}) {
        // Both texts make two lines, 40 points high. The first line's glyph sits at y 30 and the
        // second's at y 10, and b has tag 2 because the newline holds index 1.
        auto lines = label(text);
        EXPECT_TRUE(CGSizeEqualToSize(lines->contentSize(), CGSizeMake(20, 40))) << text;
        EXPECT_TRUE(CGPointEqualToPoint(at(*lines, 0), CGPointMake(10, 30))) << text;
        EXPECT_TRUE(CGPointEqualToPoint(at(*lines, 2), CGPointMake(10, 10))) << text;
    }

    // V starts after A's 20-point advance less the 2-point kerning, so its centre is 20 - 2 + 10 =
    // 28.
    EXPECT_DOUBLE_EQ(at(*label("AV"), 1).x, 28);
    // V is tag 2 after the newline; the A–V kerning puts its centre at 0 - 2 + 10 = 8 at the start
    // of the second line.
    EXPECT_DOUBLE_EQ(at(*label("A\nV"), 2).x, 8) << "kerning reaches across the line break";

    // A character without a glyph takes no space and gets no sprite.
    auto gap = label("azb");
    EXPECT_EQ(glyph(*gap, 1), nullptr);
    // b comes straight after a's advance, at 20 + 10 = 30, as though z were absent.
    EXPECT_DOUBLE_EQ(at(*gap, 2).x, 30);

    // At scale 2 pixels become points: the kerning pulls V 1 point closer.
    engine::context().contentScaleFactor = 2;
    // The description is read again after the scale change instead of coming from the cache.
    CCLabelBMFont::purgeCachedData();
    auto retina = label("AV");
    // Every pixel value is halved: A advances 10 points, the kerning is -1 and the half width 5,
    // so V sits at 10 - 1 + 5 = 14. The size is (20 + 20 - 2) / 2 = 19 by 20 / 2 = 10.
    EXPECT_DOUBLE_EQ(at(*retina, 1).x, 14);
    EXPECT_TRUE(CGSizeEqualToSize(retina->contentSize(), CGSizeMake(19, 10)));
}

TEST_F(LabelBMFontTest, ShorterTextHidesTheSurplusSpritesAndReusesThem) {
    auto text = label("abc");
    CCSprite* first = glyph(*text, 0);
    // Shrinking keeps all three sprites as children. The first is reused and now shows b's atlas
    // cell at (20, 0), and the two left over are only hidden.
    text->setString("b");
    EXPECT_EQ(text->children()->count(), 3u);
    EXPECT_EQ(glyph(*text, 0), first);
    EXPECT_TRUE(glyph(*text, 0)->visible());
    EXPECT_FALSE(glyph(*text, 1)->visible());
    EXPECT_FALSE(glyph(*text, 2)->visible());
    EXPECT_TRUE(CGRectEqualToRect(first->textureRect(), CGRectMake(20, 0, 20, 20)));
}

TEST_F(LabelBMFontTest, WrapsWholeWordsAtTheWidth) {
    struct Case {
        float width;
        const char* text;
        const char* laidOut;
    };
    // Each glyph is 20 points wide. At width 150, aaa bbb is 140 points and fits, while adding ccc
    // would need 220. At 100 even aaa bbb is too wide, so each word gets its own line, and -1
    // turns wrapping off. A 120-point word stays whole, and an explicit newline is kept while the
    // 140-point line after it is split.
    const Case cases[] = {
        {150, "aaa bbb ccc", "aaa bbb\nccc"},
        {100, "aaa bbb ccc", "aaa\nbbb\nccc"},
        {-1, "aaa bbb ccc", "aaa bbb ccc"},
        // A word wider than the line stays whole on its own line, without
        // empty lines before it.
        {50, "aaaaaa", "aaaaaa"},
        {50, "ab cccccc", "ab\ncccccc"},
        {100, "ab\nabc abc", "ab\nabc\nabc"},
    };
    for (const Case& c : cases) {
        auto wrapped = label(c.text, c.width);
        EXPECT_EQ(wrapped->string(), c.laidOut) << c.width << " " << c.text;
    }
    auto three = label("aaa bbb ccc", 100);
    EXPECT_TRUE(CGSizeEqualToSize(three->contentSize(), CGSizeMake(60, 60)));
    // Three lines of 60 points make a 60 × 60 label; a width of 0 then lays the text out
    // unwrapped, like -1.
    three->setWidth(0);
    EXPECT_EQ(three->string(), "aaa bbb ccc");
}

TEST_F(LabelBMFontTest, AlignsLinesByTheirLastVisibleGlyph) {
    auto right = label("aaaaa\nbbb", -1, kCCTextAlignmentRight);
    // Tag 6 is the first b, after five a's and the newline at index 5; without alignment its
    // centre would be at x 10.
    EXPECT_DOUBLE_EQ(at(*right, 6).x, 50) << "a 60-point line moves 40 points right";
    EXPECT_DOUBLE_EQ(at(*right, 0).x, 10);

    auto centre = label("aaaaa\nb", -1, kCCTextAlignmentCenter);
    // A 20-point line under a 100-point one moves by half the difference, 40, so b goes from 10 to
    // 50.
    EXPECT_DOUBLE_EQ(at(*centre, 6).x, 50);

    // After a longer text, a hidden sprite of the old one sits where the
    // line's last character (which has no glyph) now is: it must not count.
    auto stale = label("aaaaa\nbbbbb", -1, kCCTextAlignmentRight);
    stale->setString("aaaaa\nbbz");
    // The line bbz is measured to its last visible glyph, 40 points, so it moves 100 - 40 = 60 and
    // its first b lands at 70; the hidden sprite still at index 8 from the old text is not
    // counted.
    EXPECT_DOUBLE_EQ(at(*stale, 6).x, 70);
    stale->setString("aaaaa\nzz"); // a line with no glyph at all
    // With no glyph on the second line, the first and widest line keeps its glyphs unshifted at x
    // 10.
    EXPECT_DOUBLE_EQ(at(*stale, 0).x, 10);

    // A new anchor point re-places the glyphs without the shift.
    right->setAnchorPoint(ccp(0, 0));
    EXPECT_DOUBLE_EQ(at(*right, 6).x, 10);
    right->setAlignment(kCCTextAlignmentRight);
    // Setting the alignment again lays the lines out anew and brings the 40-point shift back.
    EXPECT_DOUBLE_EQ(at(*right, 6).x, 50);
}

TEST_F(LabelBMFontTest, DrawsTheGlyphsInOneBatchWithTheLabelsColour) {
    auto text = label("ab");
    text->setPosition(ccp(20, 10));
    text->visit();
    // With the 40-point label centred on x 20, a is drawn around pixel 10 and b around pixel 30,
    // while pixel 50 lies outside the label.
    EXPECT_TRUE(near(pixel(10, 10), kCellColours[0]));
    EXPECT_TRUE(near(pixel(30, 10), kCellColours[1]));
    EXPECT_TRUE(near(pixel(50, 10), Rgba{0, 0, 0, 0}, 0));

    text->setColor(ccc3(255, 0, 0));
    // The label's colour reaches each glyph sprite as its displayed colour: b's green channel
    // tinted by pure red becomes 0.
    EXPECT_EQ(glyph(*text, 1)->displayedColor().g, 0);
    text->setOpacity(0);
    EXPECT_EQ(glyph(*text, 0)->displayedOpacity(), 0);
    glClear(GL_COLOR_BUFFER_BIT);
    text->visit();
    // Opacity 0 likewise reaches the sprites, so after clearing, nothing of the label is drawn.
    EXPECT_TRUE(near(pixel(10, 10), Rgba{0, 0, 0, 0}, 1));
}

TEST_F(LabelBMFontTest, WithoutAFontNothingIsPlaced) {
    auto empty = CCLabelBMFont::node();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->string(), std::nullopt);
    // Without a font the text is only stored: no glyph sprites are made, and the child list may
    // not exist yet.
    empty->setString("abc");
    EXPECT_EQ(empty->children() ? empty->children()->count() : 0u, 0u);
    empty->setFntFile("fonts/test.fnt");
    EXPECT_EQ(empty->fntFile(), "fonts/test.fnt");
    // Loading the font afterwards lays out the stored text, one sprite for each of its three
    // characters.
    EXPECT_EQ(empty->children()->count(), 3u);
}

TEST_F(LabelBMFontTest, BrokenDescriptionsAreRefusedWithOneLine) {
    // A page line followed by bytes that are not valid UTF-8, and a description with a glyph but
    // no page line.
    root_.write("bad/binary.fnt", bytes("page id=0 file=\"x.png\"\n\xff\xfe\n"));
    root_.write("bad/nopage.fnt", bytes("common lineHeight=20\nchar id=97 x=0 y=0 width=1 height=1 xoffset=0 "
                                        "yoffset=0 xadvance=1\n"));
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {{"bad/missing.fnt", "file not found"},
                          {"bad/binary.fnt", "not UTF-8 text"},
                          {"bad/nopage.fnt", "no glyph image (\"page\" line)"}};
    for (const Case& c : cases) {
        CCLogCapture log;
        EXPECT_FALSE(CCLabelBMFont::labelWithString("a", c.name)) << c.name;
        // Each failure logs exactly one message, made of Error parsing FNTfile, the file name and
        // the reason, and no other record.
        EXPECT_EQ(log.messages(CCLogItem::BMFONT_FAILED),
                  std::vector<std::string>{std::string("Error parsing FNTfile ") + c.name + ": " + c.reason});
        EXPECT_EQ(log.records().size(), 1u);
        EXPECT_EQ(FNTConfigLoadFile("bad/never.fnt"), nullptr); // failures are not cached
    }
}

TEST_F(LabelBMFontTest, PageNamesMayNotLeadOutOfTheFontsFolder) {
    const hostile::OutsideFile outside(root_.path() / "fonts",
                                       texturetest::encodePNG(texturetest::solidImage(7, 5, {9, 9, 9, 255})));
    for (const bool absolute : {false, true}) {
        for (const hostile::Case& c : outside.cases()) {
            SCOPED_TRACE(std::string(c.what) + (absolute ? ", absolute description" : ""));
            // Cached configurations and textures are cleared on every pass, so an image loaded in
            // an earlier case cannot decide the outcome of a later one.
            CCLabelBMFont::purgeCachedData();
            CCTextureCache::sharedTextureCache()->removeAllTextures();
            std::string font = kFont;
            // Puts the hostile page name in place of the first test.png, 8 characters long, which
            // is the one in the page line.
            font.replace(font.find("test.png"), 8, c.name);
            root_.write("fonts/evil.fnt", bytes(font));
            const std::string fnt = absolute ? (root_.path() / "fonts/evil.fnt").string() : "fonts/evil.fnt";
            // Messages printed while the label is refused are captured and discarded.
            testing::internal::CaptureStderr();
            auto label = CCLabelBMFont::labelWithString("a", fnt);
            testing::internal::GetCapturedStderr();
            // The outside image is 7 pixels wide, so a label textured with it would mean the page
            // name led out of the fonts folder; no label or no texture also passes.
            EXPECT_FALSE(label && label->texture() && label->texture()->pixelsWide() == 7);
        }
    }
    // Refused while reading, with the reason.
    std::string error;
    // An absolute page path is refused by the reader itself, with the reason written to error.
    EXPECT_FALSE(labels::parseBMFont("page id=0 file=\"/etc/x.png\"\n", "fonts/f.fnt", &error));
    EXPECT_NE(error.find("leads out of its file's folder"), std::string::npos) << error;
}

TEST(BMFontData, IgnoresLinesThatLackTheirValues) {
    const std::string text = "page id=0 file=\"img.png\"\r\n"
                             "common lineHeight\n" // no value: ignored
                             "char id=66\n"        // too few values
                             "char id=67x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\n"
                             "char id=68 x=1 y=2 width=3 height=4 xoffset=5 yoffset=6 xadvance=7\r\n"
                             "char id=69 x=1 y=2 width=3 height=4 xoffset=99999 yoffset=-99999 xadvance=x\n"
                             "char id=65606 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1\n"
                             "kerning first=68 second=\n"
                             "kerning first=68 second=69 amount=-3\n"
                             "kerning first=68 second=69 amount=4\n"
                             "char";
    std::string error;
    // Reads the text directly; the description's path only serves to resolve the page name, so
    // img.png becomes a/b/img.png.
    const auto font = labels::parseBMFont(text, "a/b/font.fnt", &error);
    ASSERT_TRUE(font) << error;
    EXPECT_EQ(font->atlasName(), "a/b/img.png");
    // The common line lacks its value, so the line height stays 0; the short id=66 line and the
    // fused id=67 line are both dropped.
    EXPECT_EQ(font->commonHeight(), 0);
    EXPECT_EQ(font->glyph('B'), nullptr);
    EXPECT_EQ(font->glyph('C'), nullptr);
    ASSERT_NE(font->glyph('D'), nullptr);
    EXPECT_EQ(font->glyph('D')->yOffset, 6);
    const ccBMFontDef* e = font->glyph('E');
    ASSERT_NE(e, nullptr);
    // Offsets outside the signed 16-bit range are clamped, 99999 to 32767 and -99999 to -32768,
    // and an advance that is not a number reads as 0.
    EXPECT_EQ(e->xOffset, 32767);
    EXPECT_EQ(e->yOffset, -32768);
    EXPECT_EQ(e->xAdvance, 0);
    // Id 65606 minus 65536 is 70, the code of F.
    EXPECT_NE(font->glyph(u'F'), nullptr) << "codes are kept in 16 bits";
    EXPECT_EQ(font->kerningAmount('D', 'E'), 4) << "a later record replaces an earlier one";
    // The kerning line missing its second value adds nothing, leaving one pair.
    EXPECT_EQ(font->kerningCount(), 1u);

    EXPECT_FALSE(labels::parseBMFont("page id=0 file=\"unclosed\n", "f.fnt", &error));
    // A page line with an unclosed quote yields no page name, so the text is refused.
    EXPECT_EQ(error, "no glyph image (\"page\" line)");
    EXPECT_FALSE(labels::parseBMFont(std::string("page id=0 file=\"x\"\n\xc0\xaf"), "f.fnt", &error));
    EXPECT_EQ(error, "not UTF-8 text");
}

} // namespace
