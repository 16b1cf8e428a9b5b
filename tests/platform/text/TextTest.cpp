/*
 * Tests font lookup, text measuring and rendering into A8 or RGBA bitmaps, judged mostly by where
 * the ink lands rather than by exact pixels. The helpers fetch a font, render with default
 * settings, and reduce a bitmap to an Ink summary of the pixels whose alpha reaches a threshold:
 * their count, mean position and bounding box. Each helper records a failed expectation and then
 * returns a fallback value, so a test keeps running and still reports its later checks.
 */
#include "platform/text/Text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

using namespace platform::text;

// A failed lookup marks the test failed but still returns a sans-serif font of the same size, so
// the later checks run.
Font helvetica(double size = 24) {
    const std::optional<Font> font = findFont("Helvetica", size);
    EXPECT_TRUE(font);
    return font.value_or(Font{"sans-serif", false, false, size});
}

// Where the ink of an A8 bitmap lies.
struct Ink {
    std::size_t pixels = 0;
    // These hold the sums of ink coordinates during the scan and become their means once the count
    // is known.
    double centreX = 0, centreY = 0;
    // Minus one means no ink was found.
    int left = -1, right = -1, top = -1, bottom = -1;
};

Ink inkOf(const Bitmap& b, std::uint8_t threshold = 64) {
    Ink ink;
    // A8 keeps one alpha byte per pixel, and any other format is read as four bytes with alpha
    // last, so one scan serves both.
    const std::size_t step = b.format == BitmapFormat::A8 ? 1 : 4;
    const std::size_t alpha = b.format == BitmapFormat::A8 ? 0 : 3;
    for (std::uint32_t y = 0; y < b.height; ++y)
        for (std::uint32_t x = 0; x < b.width; ++x) {
            if (b.pixels[(std::size_t{y} * b.width + x) * step + alpha] < threshold) continue;
            ++ink.pixels;
            ink.centreX += x;
            ink.centreY += y;
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            if (ink.left < 0 || ix < ink.left) ink.left = ix;
            if (ix > ink.right) ink.right = ix;
            // Rows are scanned top to bottom, so the first inked row sets top once and each inked
            // row moves bottom down; a single ink pixel at (3, 5) gives left = right = 3, top =
            // bottom = 5 and a centre of (3, 5).
            if (ink.top < 0) ink.top = iy;
            ink.bottom = iy;
        }
    if (ink.pixels) {
        ink.centreX /= static_cast<double>(ink.pixels);
        ink.centreY /= static_cast<double>(ink.pixels);
    }
    return ink;
}

Bitmap render(std::string_view text, double w, double h, HAlign align = HAlign::Left,
              VAlign valign = VAlign::Top, LineBreak lineBreak = LineBreak::WordWrap,
              BitmapFormat format = BitmapFormat::A8, const TextStyle& style = {}) {
    // A failed render fails the test and yields an empty bitmap, in which inkOf finds nothing.
    std::optional<Bitmap> b = renderText(text, helvetica(), w, h, align, valign, lineBreak, format, style);
    EXPECT_TRUE(b);
    return b.value_or(Bitmap{});
}

constexpr std::string_view kSentence = "The quick brown fox jumps over the lazy dog";

TEST(TextTest, FindsFontsByPlatformName) {
    EXPECT_TRUE(findFont("Helvetica", 12));
    // A lowercase name with a -bold suffix finds the bold face.
    EXPECT_TRUE(findFont("helvetica-bold", 12)->bold);
    EXPECT_TRUE(findFont("DejaVu Sans", 12));
    EXPECT_FALSE(findFont("No Such Typeface", 12));
    // A size of zero finds no font, even for a known name.
    EXPECT_FALSE(findFont("Helvetica", 0));
}

// The screens place their labels for Helvetica's advance widths (in 1/1000
// em, from its published metrics); a face drawn in its place must keep them,
// or centred texts outgrow the places they were laid out for.
TEST(TextTest, HelveticaKeepsHelveticasWidths) {
    struct Case {
        const char* name;
        std::string_view text;
        int thousandths; // the sum of the characters' widths
    };
    const Case cases[] = {
        {"Helvetica", "Computer : 60", 722 + 556 + 833 + 556 + 556 + 278 + 556 + 333 + 3 * 278 + 2 * 556},
        {"Helvetica", "Player-6 Turn",
         667 + 222 + 556 + 500 + 556 + 333 + 333 + 556 + 278 + 611 + 556 + 333 + 556},
        {"Helvetica-Bold", "Computer", 722 + 611 + 889 + 611 + 611 + 333 + 556 + 389},
        {"Helvetica-Oblique", "Free Mode", 611 + 333 + 556 + 556 + 278 + 833 + 556 + 556 + 556},
    };
    for (const Case& c : cases) {
        const std::optional<Font> font = findFont(c.name, 100);
        ASSERT_TRUE(font) << c.name;
        // At size 100, a thousandth of an em is a tenth of a pixel: the bold "Computer" sums to
        // 4722, so 472.2 is expected within 1.5% plus one, about 8.1.
        const double expected = c.thousandths / 10.0;
        EXPECT_NEAR(measureText(c.text, *font).width, expected, expected * 0.015 + 1)
            << c.name << " " << c.text;
    }
}

TEST(TextTest, MeasuringGrowsWithTheText) {
    const Font font = helvetica();
    const TextSize one = measureText("Hello", font);
    const TextSize two = measureText("Hello, world", font);
    EXPECT_GT(one.width, 0);
    EXPECT_GT(two.width, one.width);
    // Height is one line's height whatever the width, so the two single-line texts match.
    EXPECT_EQ(two.height, one.height);
    const TextSize wrapped = measureText(kSentence, font, 120);
    EXPECT_LE(wrapped.width, 120);
    // Wrapped at a width of 120, the sentence takes at least three lines.
    EXPECT_GE(wrapped.height, 3 * one.height);
    // Within a height only the whole lines that fit count.
    EXPECT_EQ(measureText(kSentence, font, 120, one.height * 2.5).height, 2 * one.height);
    EXPECT_EQ(measureText("Hello\nworld", font).height, 2 * one.height);
    const TextSize empty = measureText("", font);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 0);
}

// In a 200 by 100 box, the ink's horizontal centre sits near the left edge, the middle or the
// right edge, and the vertical checks below do the same for rows.
TEST(TextTest, AlignmentMovesTheInk) {
    const Ink left = inkOf(render("Hi", 200, 100, HAlign::Left));
    const Ink centre = inkOf(render("Hi", 200, 100, HAlign::Center));
    const Ink right = inkOf(render("Hi", 200, 100, HAlign::Right));
    EXPECT_LT(left.centreX, 40);
    EXPECT_NEAR(centre.centreX, 100, 5);
    EXPECT_GT(right.centreX, 160);
    EXPECT_EQ(left.pixels, right.pixels); // the same glyphs, moved

    const Ink top = inkOf(render("Hi", 200, 100, HAlign::Left, VAlign::Top));
    const Ink middle = inkOf(render("Hi", 200, 100, HAlign::Left, VAlign::Center));
    const Ink bottom = inkOf(render("Hi", 200, 100, HAlign::Left, VAlign::Bottom));
    EXPECT_LT(top.centreY, 30);
    EXPECT_NEAR(middle.centreY, 50, 5);
    EXPECT_GT(bottom.centreY, 70);
}

TEST(TextTest, ChineseFallsBackToAnInstalledFont) {
    const Font font = helvetica();
    // Zero missing glyphs in mixed Chinese and Latin text shows that fallback covers characters
    // the first face lacks.
    EXPECT_EQ(countMissingGlyphs("捕獲模式 捕获模式 Capture", font), 0);
    EXPECT_EQ(countMissingGlyphs("\xF4\x8F\xBF\xBD", font), 1); // a private-use character no font has
    // A zero box takes the text's measured size, so both characters are drawn in full; at size 24,
    // two glyphs of about one em each measure about 48.
    const Ink ink = inkOf(render("中文", 0, 0));
    EXPECT_GT(ink.pixels, 100u);
    // Full-width glyphs: about one em each.
    EXPECT_NEAR(measureText("中文", font).width, 48, 4);
}

TEST(TextTest, LineBreakModes) {
    // One line's height, taken from letters that reach above and below the baseline, is the unit
    // for the box heights below.
    const double lineHeight = measureText("Hg", helvetica()).height;
    const auto draw = [&](LineBreak mode, double height) {
        return render(kSentence, 120, height, HAlign::Left, VAlign::Top, mode);
    };
    // The sentence is drawn in a box 120 wide and 200 high under each mode, and both wrapping
    // modes must span more than two lines.
    const Ink word = inkOf(draw(LineBreak::WordWrap, 200));
    const Ink character = inkOf(draw(LineBreak::CharacterWrap, 200));
    const Ink clip = inkOf(draw(LineBreak::Clip, 200));
    EXPECT_GT(word.bottom - word.top, 2 * lineHeight);
    EXPECT_GT(character.bottom - character.top, 2 * lineHeight);
    // Breaking anywhere fills lines better than breaking at spaces.
    EXPECT_LE(character.bottom, word.bottom);
    // Clipping keeps one line, cut at the box's edge.
    EXPECT_LT(clip.bottom - clip.top, lineHeight);
    // The clipped line reaches at least column 115 of the 120-wide box, so it is cut at the edge,
    // not after the last whole word.
    EXPECT_GE(clip.right, 115);

    // Truncation in a one-line box: one line, the mark at the head, tail or middle.
    const Bitmap head = draw(LineBreak::TruncateHead, lineHeight);
    const Bitmap tail = draw(LineBreak::TruncateTail, lineHeight);
    const Bitmap middle = draw(LineBreak::TruncateMiddle, lineHeight);
    for (const Bitmap* b : {&head, &tail, &middle}) {
        const Ink ink = inkOf(*b);
        EXPECT_GT(ink.pixels, 50u);
        // Every truncated line stays inside the box, whose last column is 119.
        EXPECT_LE(ink.right, 119);
    }
    // Differing pixels show that the mark is placed differently in each mode.
    EXPECT_NE(head.pixels, tail.pixels);
    EXPECT_NE(tail.pixels, middle.pixels);
    // The tail mode starts like the unbroken text, the head mode does not.
    const Bitmap clipLine = draw(LineBreak::Clip, lineHeight);
    // Collects the leftmost 20 bytes of every row, which in an A8 bitmap are its first 20 pixel
    // columns.
    auto firstColumns = [](const Bitmap& b) {
        std::vector<std::uint8_t> out;
        for (std::uint32_t y = 0; y < b.height; ++y)
            out.insert(out.end(), b.pixels.begin() + y * b.width, b.pixels.begin() + y * b.width + 20);
        return out;
    };
    EXPECT_EQ(firstColumns(tail), firstColumns(clipLine));
    EXPECT_NE(firstColumns(head), firstColumns(clipLine));
    // Multi-line truncation marks the last line that fits.
    EXPECT_GT(inkOf(draw(LineBreak::TruncateTail, lineHeight * 2)).bottom, lineHeight);
}

TEST(TextTest, StrokeAndShadowAddColouredInk) {
    TextStyle plain;
    plain.fill = {255, 255, 255};
    TextStyle stroked = plain;
    stroked.stroke = true;
    stroked.strokeColour = {255, 0, 0};
    stroked.strokeSize = 3;
    TextStyle shadowed = plain;
    shadowed.shadow = true;
    shadowed.shadowOffsetX = 6;
    shadowed.shadowOffsetY = -6; // down and to the right
    shadowed.shadowBlur = 0;

    // Renders in RGBA so that colours can be checked; all three renders share one box, so their
    // pixels line up index by index.
    const auto rgba = [&](const TextStyle& s) {
        return render("O", 60, 60, HAlign::Left, VAlign::Top, LineBreak::WordWrap, BitmapFormat::RGBA8888, s);
    };
    const Bitmap a = rgba(plain), b = rgba(stroked), c = rgba(shadowed);
    EXPECT_GT(inkOf(b).pixels, inkOf(a).pixels);
    bool redEdge = false, shadowOnly = false;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
        // Pure stroke pixels: opaque red where the fill left nothing.
        if (a.pixels[i + 3] == 0 && b.pixels[i + 3] == 255 && b.pixels[i] == 255 && b.pixels[i + 1] == 0)
            redEdge = true;
        // Pure shadow pixels: black at a third of full opacity.
        if (a.pixels[i + 3] == 0 && c.pixels[i + 3] == 85 && c.pixels[i] == 0) shadowOnly = true;
    }
    EXPECT_TRUE(redEdge);
    EXPECT_TRUE(shadowOnly);
    // With a threshold of 1 even faint ink counts, and the sharp shadow offset by 6 must push the
    // ink's right and bottom edges more than 4 pixels past the plain text's.
    EXPECT_GT(inkOf(c, 1).right, inkOf(a, 1).right + 4);
    EXPECT_GT(inkOf(c, 1).bottom, inkOf(a, 1).bottom + 4);

    shadowed.shadowBlur = 6;
    const Ink blurred = inkOf(rgba(shadowed), 1);
    // A blur spreads the shadow over more pixels than the sharp shadow covers.
    EXPECT_GT(blurred.pixels, inkOf(c, 1).pixels);
}

TEST(TextTest, OutputIsDeterministicAndSized) {
    const Bitmap one = render(kSentence, 100, 64, HAlign::Center, VAlign::Center);
    const Bitmap two = render(kSentence, 100, 64, HAlign::Center, VAlign::Center);
    EXPECT_EQ(one.width, 100u);
    EXPECT_EQ(one.height, 64u);
    // The same text rendered twice must give identical bytes, and a non-zero box fixes the
    // bitmap's size exactly.
    EXPECT_EQ(one.pixels, two.pixels);
    // A zero box takes the measured size; the empty text still gets one pixel.
    const TextSize size = measureText("Score", helvetica());
    const Bitmap measured = render("Score", 0, 0);
    EXPECT_EQ(measured.width, size.width);
    EXPECT_EQ(measured.height, size.height);
    const Bitmap empty = render("", 0, 0);
    // Empty text in a zero box still yields a 1 by 1 bitmap, while makeBitmap refuses a zero
    // width.
    EXPECT_EQ(empty.width, 1u);
    EXPECT_EQ(empty.height, 1u);
    EXPECT_FALSE(makeBitmap(0, 4, BitmapFormat::A8));
    // Invalid UTF-8 is drawn with replacement characters, not refused.
    EXPECT_GT(inkOf(render("\xff\xfe ok", 0, 0)).pixels, 0u);
}

TEST(TextTest, RegisteredFontFilesAreFoundByTheirFileName) {
    // A folder named per process keeps runs in separate processes from sharing one font file.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("star-text-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path font = dir / "ScoreFont.ttf";
    // A real font file is copied under a new name, so only registration can make that name known.
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", font,
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path junk = dir / "Junk.ttf";
    std::ofstream(junk) << "not a font";

    // Before registration the file's name finds nothing; afterwards the name without its extension
    // finds the font.
    EXPECT_FALSE(findFont("ScoreFont", 20));
    EXPECT_TRUE(registerFontFile(font.string()));
    const std::optional<Font> found = findFont("ScoreFont", 20);
    ASSERT_TRUE(found);
    EXPECT_GT(measureText("Score", *found).width, 0);
    std::string error;
    // Registering a file that is not a font fails and fills in the optional error text.
    EXPECT_FALSE(registerFontFile(junk.string(), &error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

} // namespace
