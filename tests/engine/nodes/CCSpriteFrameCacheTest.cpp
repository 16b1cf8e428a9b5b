// Sprite frames and the sprite-frame cache: the four frame formats, aliases,
// points and pixels, the texture a sheet names, reading each sheet once, the
// removal rules, and sheets that are missing or malformed.

#include "engine/nodes/CCSpriteFrameCache.h"

#include <gtest/gtest.h>

#include "engine/core/ccEngineContext.h"
#include "platform/core/ccLog.h"
#include "tests/engine/nodes/SpriteSheetFixture.h"

namespace {

using namespace spritetest;
namespace plist = platform::plist;

// Parses the text as a property list and gives back its top-level dictionary. When parsing fails
// or the top level is not a dictionary, it records a non-fatal failure that carries the parser's
// error and returns an empty dictionary, so the test runs on and the cache is handed a sheet with
// no frames.
plist::Dictionary parseSheet(const std::string& text) {
    std::string error;
    std::optional<plist::Value> value = plist::parse(text, &error);
    EXPECT_TRUE(value && value->dictionary()) << error;
    return value && value->dictionary() ? *value->dictionary() : plist::Dictionary{};
}

// Compares the four fields one by one and exactly, so a failure names the field that differs
// rather than the whole rectangle.
void expectRect(CGRect actual, CGRect expected) {
    EXPECT_EQ(actual.origin.x, expected.origin.x);
    EXPECT_EQ(actual.origin.y, expected.origin.y);
    EXPECT_EQ(actual.size.width, expected.size.width);
    EXPECT_EQ(actual.size.height, expected.size.height);
}

// Each test starts from the shared cache and ends by purging it, so no frames or loaded-sheet
// records carry over into the next test.
class SpriteFrameCache : public ::testing::Test {
protected:
    void SetUp() override { cache = CCSpriteFrameCache::sharedSpriteFrameCache(); }
    void TearDown() override {
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        // Undoes the scale of 2 that the points test sets; the other tests read rect() as equal to
        // rectInPixels() and need a scale of 1.
        engine::context().contentScaleFactor = 1;
    }

    // Reads a file that must fail, answering the one line it logged.
    std::string failingRead(const std::string& name) {
        // Records only what is logged during this one read. It requires exactly one sheet-failure
        // message and nothing else in the log.
        CCLogCapture log;
        EXPECT_FALSE(cache->addSpriteFramesWithFile(name));
        const std::vector<std::string> said = log.messages(CCLogItem::SPRITE_SHEET_FAILED);
        EXPECT_EQ(said.size(), 1u);
        EXPECT_EQ(log.records().size(), said.size());
        // When nothing was logged it returns an empty string, so the callers' find() gives npos
        // and their EXPECT_NE fails cleanly instead of reading an empty vector.
        return said.empty() ? std::string() : said.front();
    }

    // Points at the shared cache. It goes stale when the cache is purged, which is why the purge
    // test fetches it again.
    CCSpriteFrameCache* cache = nullptr;
};

// The parameter is the sheet format number handed to sheetPlist, and it runs from 0 to 3.
class FrameFormats : public SpriteFrameCache, public ::testing::WithParamInterface<int> {};

TEST_P(FrameFormats, EveryFrameAsTheSheetDescribesIt) {
    const int format = GetParam();
    ASSERT_TRUE(cache->addSpriteFramesWithDictionary(parseSheet(sheetPlist(format)), "sheet.png"));
    for (const FrameSpec& f : kFrames) {
        SCOPED_TRACE(f.name);
        CCSpriteFrame* frame = cache->spriteFrameByName(f.name);
        // A rotated frame in a format that cannot express rotation is left out of the cache
        // altogether.
        if (f.rotated && !formatCanRotate(format)) {
            EXPECT_EQ(frame, nullptr);
            continue;
        }
        ASSERT_NE(frame, nullptr);
        // With the content scale at 1, points and pixels agree, so both rectangles match the spec.
        expectRect(frame->rectInPixels(), CGRectMake(f.x, f.y, f.w, f.h));
        expectRect(frame->rect(), CGRectMake(f.x, f.y, f.w, f.h));
        EXPECT_EQ(frame->rotated(), f.rotated);
        EXPECT_EQ(frame->offsetInPixels().x, f.offsetX);
        EXPECT_EQ(frame->offsetInPixels().y, f.offsetY);
        EXPECT_EQ(frame->originalSizeInPixels().width, f.sourceW);
        EXPECT_EQ(frame->originalSizeInPixels().height, f.sourceH); // format 0 wrote it negative
        EXPECT_EQ(frame->textureFilename(), "sheet.png");
        // Reading a sheet never loads its texture (no GL context exists here).
        if (format == 3) {
            // A format-3 sheet gives every frame the alias "<name>-alias", and looking up that
            // alias returns the very same frame object.
            EXPECT_EQ(cache->spriteFrameByName(std::string(f.name) + "-alias"), frame);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FrameFormats, ::testing::Values(0, 1, 2, 3));

TEST_F(SpriteFrameCache, FormatZeroWithoutMetadataAndItsExtremes) {
    ASSERT_TRUE(cache->addSpriteFramesWithDictionary(parseSheet(sheetPlist(0, "", false)), "t.png"));
    EXPECT_NE(cache->spriteFrameByName("plain.png"), nullptr);

    // The values test the limits of number reading. The minimum 64-bit integer still gives a width
    // above 9e18, the string "-40" is read as a height of 40, and the string "7.5" keeps its
    // fraction.
    const plist::Dictionary huge =
        parseSheet("<plist><dict><key>frames</key><dict><key>f</key><dict>"
                   "<key>originalWidth</key><integer>-9223372036854775808</integer>"
                   "<key>originalHeight</key><string>-40</string><key>x</key><string>7.5</string>"
                   "</dict></dict></dict></plist>");
    ASSERT_TRUE(cache->addSpriteFramesWithDictionary(huge, "t.png"));
    CCSpriteFrame* f = cache->spriteFrameByName("f");
    ASSERT_NE(f, nullptr);
    EXPECT_GT(f->originalSizeInPixels().width, 9e18);
    EXPECT_EQ(f->originalSizeInPixels().height, 40);
    EXPECT_EQ(f->rectInPixels().origin.x, 7.5);
}

TEST_F(SpriteFrameCache, PointsArePixelsOverTheContentScale) {
    // At scale 2 the pixel values divide by two. The frame {64,32} becomes 32×16 points, the
    // offset {4,-2} becomes {2,-1}, and the source width 80 becomes 40.
    engine::context().contentScaleFactor = 2;
    const plist::Dictionary sheet =
        parseSheet("<plist><dict><key>frames</key><dict><key>f</key><dict>"
                   "<key>frame</key><string>{{0,0},{64,32}}</string><key>offset</key><string>{4,-2}</string>"
                   "<key>sourceSize</key><string>{80,40}</string></dict></dict>"
                   "<key>metadata</key><dict><key>format</key><integer>1</integer></dict></dict></plist>");
    ASSERT_TRUE(cache->addSpriteFramesWithDictionary(sheet, "t.png"));
    CCSpriteFrame* f = cache->spriteFrameByName("f");
    ASSERT_NE(f, nullptr);
    expectRect(f->rect(), CGRectMake(0, 0, 32, 16));
    expectRect(f->rectInPixels(), CGRectMake(0, 0, 64, 32));
    EXPECT_EQ(f->offset().x, 2);
    EXPECT_EQ(f->offset().y, -1);
    EXPECT_EQ(f->originalSize().width, 40);

    // The setters keep points and pixels in step; the two size setters do not.
    f->setRect(CGRectMake(1, 2, 3, 4));
    // Points (1,2,3,4) times 2 gives pixels (2,4,6,8).
    expectRect(f->rectInPixels(), CGRectMake(2, 4, 6, 8));
    f->setOffsetInPixels(ccp(10, 20));
    // The pixel offset 20 over scale 2 gives 10 points.
    EXPECT_EQ(f->offset().y, 10);
    f->setOriginalSize(CGSizeMake(5, 5));
    // setOriginalSize changes only the point size, so the pixel width stays at the 80 the sheet
    // gave.
    EXPECT_EQ(f->originalSizeInPixels().width, 80);

    RefPtr<CCSpriteFrame> copy = f->copy();
    expectRect(copy->rectInPixels(), f->rectInPixels());
    EXPECT_EQ(copy->textureFilename(), "t.png");
    EXPECT_EQ(copy->description().find("<CCSpriteFrame = "), 0u);
    // The offset shows up in points, (10/2, 20/2) = (5, 10), and the rect is the one set above.
    EXPECT_NE(copy->description().find(
                  "| Texture=t.png, Rect = (1.00,2.00,3.00,4.00)> rotated:0 offset=(5.00,10.00)"),
              std::string::npos)
        << copy->description();
}

TEST_F(SpriteFrameCache, AliasesAndTheirRemoval) {
    const plist::Dictionary sheet = parseSheet(
        "<plist><dict><key>frames</key><dict><key>ball</key><dict>"
        "<key>spriteSize</key><string>{8,8}</string>"
        "<key>aliases</key><array><string>b1</string><string>b2</string><integer>3</integer></array>"
        "</dict></dict><key>metadata</key><dict><key>format</key><integer>3</integer></dict></dict></plist>");
    ASSERT_TRUE(cache->addSpriteFramesWithDictionary(sheet, "t.png"));
    CCSpriteFrame* ball = cache->spriteFrameByName("ball");
    ASSERT_NE(ball, nullptr);
    // Only the string entries of the aliases array are checked; the integer entry is not looked
    // up.
    EXPECT_EQ(cache->spriteFrameByName("b2"), ball);

    // Removing through an alias takes the frame and that alias only.
    cache->removeSpriteFrameByName("b2");
    // "b1" fails as well, though it was not removed: an alias leads to the frame's name, and the
    // frame that name stood for is gone.
    EXPECT_EQ(cache->spriteFrameByName("ball"), nullptr);
    EXPECT_EQ(cache->spriteFrameByName("b1"), nullptr);
    RefPtr<CCSpriteFrame> again = CCSpriteFrame::frameWithTextureFilename("t.png", CGRectMake(0, 0, 1, 1));
    cache->addSpriteFrame(again.get(), "ball");
    // "b1" still maps to the name "ball", so it finds the new frame stored under that name, while
    // "b2" was dropped.
    EXPECT_EQ(cache->spriteFrameByName("b1"), again.get());
    EXPECT_EQ(cache->spriteFrameByName("b2"), nullptr);
    EXPECT_EQ(cache->spriteFrameByName("nothing"), nullptr);
}

TEST_F(SpriteFrameCache, SheetsThatAreNoSheetsAddNothing) {
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"unknown format",
         "<plist><dict><key>frames</key><dict><key>f</key><dict/></dict>"
         "<key>metadata</key><dict><key>format</key><integer>4</integer></dict></dict></plist>"},
        {"negative format",
         "<plist><dict><key>frames</key><dict><key>f</key><dict/></dict>"
         "<key>metadata</key><dict><key>format</key><integer>-1</integer></dict></dict></plist>"},
        {"metadata not a dictionary", "<plist><dict><key>frames</key><dict><key>f</key><dict/></dict>"
                                      "<key>metadata</key><string>x</string></dict></plist>"},
        {"no frames", "<plist><dict><key>metadata</key><dict/></dict></plist>"},
        {"frames not a dictionary", "<plist><dict><key>frames</key><array/></dict></plist>"},
    };
    // Each malformed sheet must fail, log exactly one sheet failure and add no frame, including
    // the frame "f" that some of them describe.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCLogCapture log;
        EXPECT_FALSE(cache->addSpriteFramesWithDictionary(parseSheet(c.text), "t.png"));
        EXPECT_EQ(log.count(CCLogItem::SPRITE_SHEET_FAILED), 1u);
        EXPECT_EQ(cache->spriteFrameByName("f"), nullptr);
    }
    // An entry that is no dictionary is skipped, the rest is read.
    ASSERT_TRUE(cache->addSpriteFramesWithDictionary(
        parseSheet("<plist><dict><key>frames</key><dict><key>bad</key><string>x</string>"
                   "<key>good</key><dict/></dict></dict></plist>"),
        static_cast<CCTexture2D*>(nullptr)));
    EXPECT_EQ(cache->spriteFrameByName("bad"), nullptr);
    ASSERT_NE(cache->spriteFrameByName("good"), nullptr);
    EXPECT_EQ(cache->spriteFrameByName("good")->texture(), nullptr);
}

TEST_F(SpriteFrameCache, TheTextureFileLiesBesideTheSheet) {
    texturetest::ResourceRoot root;
    // The texture name in a sheet is taken relative to the sheet's own directory. A sheet that
    // names none gets its own file name with a .png extension.
    root.write("sheets/named.plist", bytes(sheetPlist(2, "atlas.png")));
    root.write("sheets/bare.plist", bytes(sheetPlist(2)));
    root.write("sheets/deeper.plist", bytes(sheetPlist(3, "art/atlas.png")));
    root.write("top.plist", bytes(sheetPlist(1, "atlas.png")));

    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/named.plist"));
    EXPECT_EQ(cache->spriteFrameByName("plain.png")->textureFilename(), "sheets/atlas.png");
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/bare.plist"));
    EXPECT_EQ(cache->spriteFrameByName("plain.png")->textureFilename(), "sheets/bare.png");
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/deeper.plist"));
    EXPECT_EQ(cache->spriteFrameByName("plain.png")->textureFilename(), "sheets/art/atlas.png");
    ASSERT_TRUE(cache->addSpriteFramesWithFile("top.plist"));
    EXPECT_EQ(cache->spriteFrameByName("plain.png")->textureFilename(), "atlas.png");
    // A texture given by the caller wins over the sheet's.
    cache->removeSpriteFrames();
    // The sheet has to be forgotten first: a sheet already read is not read again, so the texture
    // given here would never be seen.
    ASSERT_TRUE(cache->addSpriteFramesWithFile("sheets/named.plist", "other.png"));
    EXPECT_EQ(cache->spriteFrameByName("plain.png")->textureFilename(), "other.png");
}

TEST_F(SpriteFrameCache, TextureNamesMayNotLeaveTheSheetsDirectory) {
    texturetest::ResourceRoot root;
    // The three names get out by a parent step, by a ".." that goes deeper than the subdirectory,
    // and by an absolute path.
    for (const char* name : {"../atlas.png", "art/../../atlas.png", "/etc/atlas.png"}) {
        SCOPED_TRACE(name);
        root.write("sheets/evil.plist", bytes(sheetPlist(2, name)));
        // The same path is written anew on each pass. Purging the file utilities' cache makes each
        // pass read the new contents.
        CCFileUtils::sharedFileUtils()->purgeCachedEntries();
        EXPECT_NE(failingRead("sheets/evil.plist").find("outside the sheet's directory"), std::string::npos);
        EXPECT_EQ(cache->spriteFrameByName("plain.png"), nullptr);
        // A refused sheet is not recorded as loaded, so a corrected file can be read later.
        EXPECT_FALSE(cache->isLoaded("sheets/evil.plist"));
    }
}

TEST_F(SpriteFrameCache, EachSheetIsReadOnceUntilARemovalForgetsIt) {
    texturetest::ResourceRoot root;
    root.write("s.plist", bytes(sheetPlist(1)));
    ASSERT_TRUE(cache->addSpriteFramesWithFile("s.plist"));
    RefPtr<CCSpriteFrame> mine = CCSpriteFrame::frameWithTextureFilename("x.png", CGRectMake(0, 0, 1, 1));
    // Adding a frame under a name that already exists replaces the frame the sheet gave.
    cache->addSpriteFrame(mine.get(), "plain.png");
    // Returns true without reading the file again, so the frame added by hand survives.
    ASSERT_TRUE(cache->addSpriteFramesWithFile("s.plist")); // not read again
    EXPECT_EQ(cache->spriteFrameByName("plain.png"), mine.get());

    // Frames only the cache holds go, and with one gone the sheet can be read again.
    cache->removeUnusedSpriteFrames();
    // The test's own reference keeps this frame alive, while "trimmed.png" is held only by the
    // cache and is removed.
    EXPECT_EQ(cache->spriteFrameByName("plain.png"), mine.get());
    EXPECT_EQ(cache->spriteFrameByName("trimmed.png"), nullptr);
    EXPECT_FALSE(cache->isLoaded("s.plist"));
    ASSERT_TRUE(cache->addSpriteFramesWithFile("s.plist"));
    // Reading the sheet again writes its own frame back over the name.
    EXPECT_NE(cache->spriteFrameByName("plain.png"), mine.get());
    EXPECT_NE(cache->spriteFrameByName("trimmed.png"), nullptr);

    // Removing the file's frames forgets its name too; aliases of other sheets stay.
    cache->removeSpriteFramesFromFile("s.plist");
    EXPECT_EQ(cache->spriteFrameByName("plain.png"), nullptr);
    EXPECT_FALSE(cache->isLoaded("s.plist"));
    ASSERT_TRUE(cache->addSpriteFramesWithFile("s.plist"));
    EXPECT_NE(cache->description().find("| num of sprite frames =  3>"), std::string::npos)
        << cache->description();
    cache->removeSpriteFrames();
    EXPECT_EQ(cache->spriteFrameByName("plain.png"), nullptr);
    EXPECT_FALSE(cache->isLoaded("s.plist"));
}

TEST_F(SpriteFrameCache, AMissingOrBrokenSheetIsNotRecordedAndIsTriedAgain) {
    texturetest::ResourceRoot root;
    // A missing file is reported by name, and the failure is not remembered.
    EXPECT_NE(failingRead("late.plist").find("cannot read \"late.plist\": file not found"),
              std::string::npos);
    EXPECT_FALSE(cache->isLoaded("late.plist"));

    // A property list cut short is a parse failure with a message of its own. It is not recorded
    // either.
    root.write("late.plist", bytes("<plist><dict><key>frames</key>"));
    EXPECT_NE(failingRead("late.plist").find("CCSpriteFrameCache: cannot read \"late.plist\""),
              std::string::npos);
    EXPECT_FALSE(cache->isLoaded("late.plist"));

    // The complete format-3 sheet at the same path now loads, and its rotated frame is present.
    root.write("late.plist", bytes(sheetPlist(3)));
    EXPECT_TRUE(cache->addSpriteFramesWithFile("late.plist"));
    EXPECT_TRUE(cache->isLoaded("late.plist"));
    EXPECT_NE(cache->spriteFrameByName("rotated.png"), nullptr);
}

TEST_F(SpriteFrameCache, TheSharedCacheLivesUntilPurged) {
    EXPECT_EQ(CCSpriteFrameCache::sharedSpriteFrameCache(), cache);
    RefPtr<CCSpriteFrame> frame = CCSpriteFrame::frameWithTextureFilename("x.png", CGRectMake(0, 0, 1, 1));
    cache->addSpriteFrame(frame.get(), "kept");
    // Purging releases the cache's reference to each frame it holds.
    CCSpriteFrameCache::purgeSharedSpriteFrameCache();
    // A count of 1 shows that only the test's RefPtr still holds the frame once the cache has let
    // go.
    EXPECT_EQ(frame->retainCount(), 1); // the frame outlives the cache only through us
    // Asking after a purge makes a new, empty cache; the fixture's TearDown purges that one too.
    cache = CCSpriteFrameCache::sharedSpriteFrameCache();
    EXPECT_EQ(cache->spriteFrameByName("kept"), nullptr);
}

} // namespace
