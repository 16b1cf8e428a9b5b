// Textures on a real ES 2.0 context: the pixel-format table, how images pick
// their format and size, what each format uploads (drawn and read back), and
// text drawn into textures.

#include "engine/textures/CCTexture2D.h"

#include <gtest/gtest.h>

#include "engine/core/ccEngineContext.h"
#include "engine/director/CCDirector.h"
#include "engine/gl/CCConfiguration.h"
#include "platform/text/Text.h"
#include "tests/engine/textures/TextureTestSupport.h"

namespace {

using texturetest::makeImage;
using texturetest::near;
using texturetest::Rgba;
using texturetest::solidImage;

// Restores the class-wide default format after each test.
class Texture2D : public texturetest::TextureGLTest {
protected:
    // The default alpha format is class-wide, so a format set by one test would otherwise carry
    // into the next.
    void TearDown() override { CCTexture2D::setDefaultAlphaPixelFormat(CCPixelFormatRGBA8888); }

    // Image-based construction goes through makeInit. Tests check the returned pointer before they
    // use it.
    static RefPtr<CCTexture2D> fromImage(const platform::Image& image) {
        return makeInit<CCTexture2D>(&CCTexture2D::initWithCGImage, &image, kCCResolutionUnknown);
    }
};

TEST(PixelFormat, NamesAndBitsPerPixel) {
    struct Row {
        CCPixelFormat format;
        const char* name;
        long bits;
    };
    const Row rows[] = {
        {CCPixelFormatRGBA8888, "RGBA8888", 32},
        {CCPixelFormatRGB888, "RGB888", 24},
        {CCPixelFormatRGB565, "RGB565", 16},
        {CCPixelFormatA8, "A8", 8},
        {CCPixelFormatI8, "I8", 8},
        {CCPixelFormatAI88, "AI88", 16},
        {CCPixelFormatRGBA4444, "RGBA4444", 16},
        {CCPixelFormatRGB5A1, "RGB5A1", 16},
        {CCPixelFormatPVRTC4, "PVRTC4", 4},
        {CCPixelFormatPVRTC2, "PVRTC2", 2},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CCTexture2D::stringForFormat(row.format), row.name);
        EXPECT_EQ(CCTexture2D::bitsPerPixelForFormat(row.format), row.bits) << row.name;
    }
    // 10 is one past the last format in the table. Both it and -1 give no name and -1 bits.
    EXPECT_EQ(CCTexture2D::stringForFormat(static_cast<CCPixelFormat>(10)), std::nullopt);
    EXPECT_EQ(CCTexture2D::bitsPerPixelForFormat(static_cast<CCPixelFormat>(10)), -1);
    EXPECT_EQ(CCTexture2D::bitsPerPixelForFormat(static_cast<CCPixelFormat>(-1)), -1);
}

// How an image chooses its format, its padded width and its flags.
struct ImageCase {
    const char* what;
    CCPixelFormat defaultFormat;
    std::uint32_t width;
    bool hasAlpha;
    CCPixelFormat format;
    unsigned long pixelsWide;
    bool premultiplied;
};

// Each parameter sets the default format, builds a solid image and checks the format, padded width
// and flags that result.
class ImageFormat : public Texture2D, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(ImageFormat, ChosenFromTheDefaultAndTheAlpha) {
    const ImageCase& c = GetParam();
    CCTexture2D::setDefaultAlphaPixelFormat(c.defaultFormat);
    const RefPtr<CCTexture2D> texture = fromImage(
        solidImage(c.width, 3, {90, 90, 90, c.hasAlpha ? Rgba::value_type{200} : Rgba::value_type{255}}));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelFormat(), c.format);
    EXPECT_EQ(texture->pixelsWide(), c.pixelsWide);
    EXPECT_EQ(texture->pixelsHigh(), 3u);
    // maxS is the content fraction of the padded width, for example 5 / 6 for the RGB565 case.
    EXPECT_FLOAT_EQ(texture->maxS(), static_cast<float>(c.width) / static_cast<float>(c.pixelsWide));
    EXPECT_FLOAT_EQ(texture->maxT(), 1.0f);
    EXPECT_EQ(texture->hasPremultipliedAlpha(), c.premultiplied);
    EXPECT_EQ(texture->contentSizeInPixels().width, c.width);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(
    Images, ImageFormat,
    ::testing::Values(
        ImageCase{"AlphaRGBA8888", CCPixelFormatRGBA8888, 100, true, CCPixelFormatRGBA8888, 100, true},
        ImageCase{"OpaqueRGBA8888", CCPixelFormatRGBA8888, 5, false, CCPixelFormatRGBA8888, 5, false},
        ImageCase{"AlphaRGBA4444", CCPixelFormatRGBA4444, 6, true, CCPixelFormatRGBA4444, 6, true},
        // An opaque image takes RGB565 whenever the default is not RGBA8888,
        // and 16-bit rows are padded to whole words: 5 pixels become 6.
        ImageCase{"OpaqueRGB565", CCPixelFormatRGBA4444, 5, false, CCPixelFormatRGB565, 6, false},
        ImageCase{"AlphaRGB5A1", CCPixelFormatRGB5A1, 5, true, CCPixelFormatRGB5A1, 6, true},
        // 8-bit rows: 5 pixels become 8.
        ImageCase{"AlphaA8", CCPixelFormatA8, 5, true, CCPixelFormatA8, 8, true},
        // 24-bit rows cannot reach a whole word by whole pixels: none added.
        ImageCase{"AlphaRGB888", CCPixelFormatRGB888, 5, true, CCPixelFormatRGB888, 5, true}),
    [](const ::testing::TestParamInfo<ImageCase>& instance) { return instance.param.what; });

TEST_F(Texture2D, ImageFormatsThatCannotBeDrawnThrow) {
    // These formats can be chosen as the default, but converting an image into them is expected to
    // throw instead of returning null.
    for (CCPixelFormat format : {CCPixelFormatI8, CCPixelFormatAI88, CCPixelFormatPVRTC4}) {
        CCTexture2D::setDefaultAlphaPixelFormat(format);
        try {
            fromImage(solidImage(2, 2, {1, 2, 3, 4}));
            ADD_FAILURE() << "no exception for format " << format;
        } catch (const CCException& e) {
            EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
            EXPECT_EQ(e.reason(), "Invalid pixel format");
        }
    }
}

TEST_F(Texture2D, RawFormatsThatCannotBeUploadedThrow) {
    const std::uint8_t pixels[16] = {};
    // Plain integers are cast straight to the enum. Each is expected to throw with an empty reason
    // and leave no GL texture name.
    for (int format : {4, 8, 9, 10, -1}) {
        auto texture = makeRef<CCTexture2D>();
        try {
            texture->initWithData(pixels, static_cast<CCPixelFormat>(format), 2, 2, CGSizeMake(2, 2));
            ADD_FAILURE() << "no exception for format " << format;
        } catch (const CCException& e) {
            EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
            EXPECT_EQ(e.reason(), "");
        }
        EXPECT_EQ(texture->name(), 0u);
    }
}

TEST_F(Texture2D, RefusesImagesItCannotHold) {
    const GLint maxSize = CCConfiguration::sharedConfiguration()->maxTextureSize();
    ASSERT_GT(maxSize, 0);
    auto texture = makeRef<CCTexture2D>();
    // One pixel over the GL maximum must be refused with a message, and so must a null image.
    const platform::Image wide = solidImage(static_cast<std::uint32_t>(maxSize) + 1, 1, {1, 2, 3, 255});
    EXPECT_FALSE(texture->initWithCGImage(&wide, kCCResolutionUnknown));
    EXPECT_NE(texture->error().find("larger than"), std::string::npos) << texture->error();
    EXPECT_FALSE(texture->initWithCGImage(nullptr, kCCResolutionUnknown));

    platform::Image shortOfPixels = solidImage(4, 4, {1, 2, 3, 255});
    // Dropping one byte makes the buffer 63 bytes where 4 × 4 × 4 = 64 are needed. The init must
    // fail instead of reading past the end.
    shortOfPixels.pixels.resize(4 * 4 * 4 - 1);
    EXPECT_FALSE(texture->initWithCGImage(&shortOfPixels, kCCResolutionUnknown));
    EXPECT_EQ(texture->name(), 0u);
}

// Each format drawn 1:1 and read back: what GL shows is the image's
// premultiplied colour reduced to the format's bits.
struct Upload {
    CCPixelFormat defaultFormat;
    bool hasAlpha;
    Rgba top, bottom; // the image's two rows
    Rgba shownTop, shownBottom;
};

class UploadedFormat : public Texture2D, public ::testing::WithParamInterface<Upload> {};

TEST_P(UploadedFormat, DrawsTheConvertedPixels) {
    const Upload& u = GetParam();
    CCTexture2D::setDefaultAlphaPixelFormat(u.defaultFormat);
    const RefPtr<CCTexture2D> texture = fromImage(makeImage(
        3, 2, u.hasAlpha, [&](std::uint32_t, std::uint32_t y) { return y == 0 ? u.top : u.bottom; }));
    ASSERT_TRUE(texture);
    texture->setAliasTexParameters();
    const std::uint64_t draws = CCDrawCallCount;
    texture->drawAtPoint(CGPointMake(10, 20));
    EXPECT_EQ(CCDrawCallCount, draws + 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The image's top row is drawn at the top.
    EXPECT_TRUE(near(pixel(11, 21), u.shownTop));
    EXPECT_TRUE(near(pixel(12, 20), u.shownBottom));
    // Column 13 is the fourth column, past the 3-pixel content, even where a 16-bit format pads
    // the row to 4.
    EXPECT_TRUE(near(pixel(13, 20), {0, 0, 0, 0})); // beyond the content
}

INSTANTIATE_TEST_SUITE_P(Formats, UploadedFormat,
                         ::testing::Values(Upload{CCPixelFormatRGBA8888,
                                                  true,
                                                  {200, 100, 50, 255},
                                                  {255, 255, 255, 128},
                                                  {200, 100, 50, 255},
                                                  {128, 128, 128, 128}},
                                           // 5-6-5 bits of the opaque colours, widened back by GL.
                                           Upload{CCPixelFormatRGBA4444,
                                                  false,
                                                  {200, 100, 50, 255},
                                                  {8, 252, 255, 255},
                                                  {206, 101, 49, 255},
                                                  {8, 255, 255, 255}},
                                           Upload{CCPixelFormatRGBA4444,
                                                  true,
                                                  {255, 136, 0, 255},
                                                  {255, 255, 255, 136},
                                                  {255, 136, 0, 255},
                                                  {136, 136, 136, 136}},
                                           Upload{CCPixelFormatRGB5A1,
                                                  true,
                                                  {255, 0, 132, 200},
                                                  {255, 255, 255, 127},
                                                  {206, 0, 107, 255},
                                                  {0, 0, 0, 0}},
                                           Upload{CCPixelFormatRGB888,
                                                  true,
                                                  {200, 100, 50, 255},
                                                  {255, 255, 255, 128},
                                                  {200, 100, 50, 255},
                                                  {128, 128, 128, 255}},
                                           // Alpha only: black with the image's alpha.
                                           Upload{CCPixelFormatA8,
                                                  true,
                                                  {200, 100, 50, 255},
                                                  {255, 255, 255, 128},
                                                  {0, 0, 0, 255},
                                                  {0, 0, 0, 128}}));

TEST_F(Texture2D, LuminanceAlphaUploadsAsWhiteWithCoverage) {
    // Each texel is one luminance byte and one alpha byte. Full luminance shows white with that
    // texel's alpha.
    const std::uint8_t pixels[] = {255, 40, 255, 200}; // two AI88 texels in a 2 × 1 texture
    auto texture = makeRef<CCTexture2D>();
    ASSERT_TRUE(texture->initWithData(pixels, CCPixelFormatAI88, 2, 1, CGSizeMake(2, 1)));
    texture->setAliasTexParameters();
    texture->drawAtPoint(CGPointMake(0, 0));
    EXPECT_TRUE(near(pixel(0, 0), {255, 255, 255, 40}));
    EXPECT_TRUE(near(pixel(1, 0), {255, 255, 255, 200}));
}

// Rows that are not whole 4-byte words apart (a one-pixel-wide luminance-alpha
// or RGB texture) must be read as packed, even with power-of-two sides.
TEST_F(Texture2D, NarrowRowsAreReadPacked) {
    // Each row is 2 bytes, which is not a multiple of 4. With a default 4-byte unpack alignment,
    // rows 2 to 4 would be read from the wrong offsets.
    const std::uint8_t ai88[] = {255, 10, 255, 20, 255, 30, 255, 40}; // 1 × 4, rows top first
    auto a = makeRef<CCTexture2D>();
    ASSERT_TRUE(a->initWithData(ai88, CCPixelFormatAI88, 1, 4, CGSizeMake(1, 4)));
    a->setAliasTexParameters();
    a->drawAtPoint(CGPointMake(0, 0));
    // The first row in memory is drawn at the top, y = 3, so its alpha of 10 is expected there.
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(near(pixel(0, 3 - row), {255, 255, 255, static_cast<std::uint8_t>(10 * (row + 1))}))
            << "row " << row;

    // Each row is 6 bytes. The top-left texel (1, 2, 3) should show at y = 1, and the bottom-right
    // texel (10, 11, 12) at x = 11, y = 0.
    const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // 2 × 2 RGB888
    auto b = makeRef<CCTexture2D>();
    ASSERT_TRUE(b->initWithData(rgb, CCPixelFormatRGB888, 2, 2, CGSizeMake(2, 2)));
    b->setAliasTexParameters();
    b->drawAtPoint(CGPointMake(10, 0));
    EXPECT_TRUE(near(pixel(10, 1), {1, 2, 3, 255}));
    EXPECT_TRUE(near(pixel(11, 0), {10, 11, 12, 255}));
}

TEST_F(Texture2D, DrawInRectStretchesTheContent) {
    const RefPtr<CCTexture2D> texture =
        fromImage(makeImage(2, 1, false, [](std::uint32_t x, std::uint32_t) -> Rgba {
            return x ? Rgba{0, 0, 255, 255} : Rgba{255, 0, 0, 255};
        }));
    ASSERT_TRUE(texture);
    texture->setAliasTexParameters();
    // The 2 × 1 image stretched to 8 × 4 makes each texel 4 pixels wide. Column 8 lies just
    // outside the rectangle.
    texture->drawInRect(CGRectMake(0, 0, 8, 4));
    EXPECT_TRUE(near(pixel(1, 3), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixel(6, 0), {0, 0, 255, 255}));
    EXPECT_TRUE(near(pixel(8, 0), {0, 0, 0, 0}));
}

TEST_F(Texture2D, PropertiesAndDescription) {
    const RefPtr<CCTexture2D> texture = fromImage(solidImage(100, 50, {1, 2, 3, 4}));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelsWide(), 100u);
    // An RGBA8888 image of 100 × 50 is not padded, since 32-bit rows are already whole words, so
    // both coordinates stay at 1.
    EXPECT_EQ(texture->pixelsHigh(), 50u);
    EXPECT_EQ(texture->maxS(), 1.0f);
    EXPECT_EQ(texture->maxT(), 1.0f);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    EXPECT_NE(texture->shaderProgram(), nullptr);

    // Content size is in points, so a scale of 2 halves the pixel size. The scale is reset so that
    // later tests see 1 again.
    engine::context().contentScaleFactor = 2;
    EXPECT_EQ(texture->contentSize().width, 50);
    EXPECT_EQ(texture->contentSize().height, 25);
    engine::context().contentScaleFactor = 1;

    const std::string text = texture->description();
    EXPECT_EQ(text.rfind("<CCTexture2D = 0x", 0), 0u) << text;
    EXPECT_NE(text.find(" | Name = " + std::to_string(texture->name()) +
                        " | Dimensions = 100x50 | Pixel format = RGBA8888 | Coordinates = (1.00, 1.00)>"),
              std::string::npos)
        << text;
}

TEST_F(Texture2D, MipmapsChangeTheFilters) {
    const RefPtr<CCTexture2D> texture = fromImage(solidImage(4, 4, {9, 9, 9, 255}));
    ASSERT_TRUE(texture);
    texture->generateMipmap();
    EXPECT_TRUE(texture->hasMipmaps());
    texture->setAntiAliasTexParameters();
    GLint filter = 0;
    // glGetTexParameteriv reads from the bound texture, so these checks rely on each setter
    // leaving this texture bound.
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR_MIPMAP_NEAREST);
    texture->setAliasTexParameters();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST_MIPMAP_NEAREST);
    // The fields are taken in the order min filter, mag filter, wrap S, wrap T, so the fourth one
    // is read back as wrap T.
    texture->setTexParameters({GL_LINEAR, GL_NEAREST, GL_REPEAT, GL_MIRRORED_REPEAT});
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &filter);
    EXPECT_EQ(filter, GL_MIRRORED_REPEAT);
}

TEST_F(Texture2D, ReleasingTheTextureDeletesItsName) {
    GLuint name = 0;
    {
        const RefPtr<CCTexture2D> texture = fromImage(solidImage(2, 2, {9, 9, 9, 255}));
        ASSERT_TRUE(texture);
        name = texture->name();
        EXPECT_TRUE(glIsTexture(name));
    }
    // The last reference is dropped when the scope ends, which must delete the GL texture and not
    // just release the object.
    EXPECT_FALSE(glIsTexture(name));
}

// ---------------------------------------------------------------------------
// Text

// Rows of the texture's alpha from a draw at the origin, top row first.
std::vector<std::vector<std::uint8_t>> drawnAlpha(CCTexture2D& texture) {
    texture.setAliasTexParameters();
    texture.drawAtPoint(CGPointMake(0, 0));
    // This uses the padded texture size, not the content size, so pixels outside the content are
    // also checked for zero alpha.
    const int w = static_cast<int>(texture.pixelsWide()), h = static_cast<int>(texture.pixelsHigh());
    const std::vector<std::uint8_t> p =
        platform::HeadlessGLContext::readPixels(0, 0, w, h, platform::HeadlessGLContext::RowOrder::TopDown);
    std::vector<std::vector<std::uint8_t>> rows(h, std::vector<std::uint8_t>(w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            rows[y][x] = p[(y * w + x) * 4 + 3];
    return rows;
}

TEST_F(Texture2D, EmptyTextIsOneTransparentTexel) {
    auto texture =
        makeInit<CCTexture2D>(static_cast<bool (CCTexture2D::*)(std::string_view, std::string_view, double)>(
                                  &CCTexture2D::initWithString),
                              "", "Helvetica", 12.0);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->pixelFormat(), CCPixelFormatAI88);
    EXPECT_EQ(texture->pixelsWide(), 1u);
    EXPECT_EQ(texture->pixelsHigh(), 1u);
    EXPECT_EQ(drawnAlpha(*texture)[0][0], 0);
}

TEST_F(Texture2D, TextInABoxIsWhiteInPowerOfTwoSides) {
    auto texture = makeRef<CCTexture2D>();
    ASSERT_TRUE(texture->initWithString("Hi", "Helvetica", 20.0, CGSizeMake(40, 30), kCCTextAlignmentLeft,
                                        kCCVerticalTextAlignmentTop, kCCLineBreakModeWordWrap));
    EXPECT_EQ(texture->pixelFormat(), CCPixelFormatAI88);
    // The 40 × 30 box is padded to powers of two, 64 × 32, giving maxS = 40 / 64 = 0.625.
    EXPECT_EQ(texture->pixelsWide(), 64u);
    EXPECT_EQ(texture->pixelsHigh(), 32u);
    EXPECT_EQ(texture->contentSizeInPixels().width, 40);
    EXPECT_FLOAT_EQ(texture->maxS(), 40.0f / 64);
    const auto alpha = drawnAlpha(*texture);
    // Ink near the top left, none beyond the box.
    int ink = 0, outside = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            (x < 40 && y < 30 ? ink : outside) += alpha[y][x] != 0;
    EXPECT_GT(ink, 20);
    EXPECT_EQ(outside, 0);
    // The colour is white wherever there is ink.
    EXPECT_TRUE(near(pixel(5, 29), {255, 255, 255, pixel(5, 29)[3]}));
}

TEST_F(Texture2D, BottomAlignedTextSitsLow) {
    auto top = makeRef<CCTexture2D>(), bottom = makeRef<CCTexture2D>();
    ASSERT_TRUE(top->initWithString("x", "Helvetica", 12.0, CGSizeMake(32, 64), kCCTextAlignmentCenter,
                                    kCCVerticalTextAlignmentTop));
    ASSERT_TRUE(bottom->initWithString("x", "Helvetica", 12.0, CGSizeMake(32, 64), kCCTextAlignmentCenter,
                                       kCCVerticalTextAlignmentBottom));
    const auto firstInkRow = [](const std::vector<std::vector<std::uint8_t>>& rows) {
        for (std::size_t y = 0; y < rows.size(); ++y)
            for (std::uint8_t a : rows[y])
                if (a) return static_cast<int>(y);
        return -1;
    };
    const int topRow = firstInkRow(drawnAlpha(*top));
    // Clearing between draws keeps the first texture's ink from being read as part of the second.
    glClear(GL_COLOR_BUFFER_BIT);
    const int bottomRow = firstInkRow(drawnAlpha(*bottom));
    ASSERT_GE(topRow, 0);
    EXPECT_LT(topRow, 16);
    EXPECT_GT(bottomRow, 40);
}

TEST_F(Texture2D, UnknownFontGivesNoTexture) {
    auto texture = makeRef<CCTexture2D>();
    // An empty font name and a zero size each fail. The error is checked after the second call and
    // must be set.
    EXPECT_FALSE(texture->initWithString("a", "", 12.0));
    EXPECT_FALSE(texture->initWithString("a", "Helvetica", 0.0));
    EXPECT_FALSE(texture->error().empty());
    EXPECT_EQ(texture->name(), 0u);
}

// A shadow adds its offset to the bitmap on the side it falls; the text
// starts at the opposite edge.
TEST_F(Texture2D, ShadowMarginsFollowTheOffset) {
    const auto make = [](CGSize offset) {
        auto def = makeInit<CCFontDefinition>(&CCFontDefinition::initWithFontName, "Helvetica", 16);
        def->setDimensions(CGSizeMake(32, 16));
        def->setFontFillColor(ccc3(255, 255, 255));
        def->enableShadow(true);
        def->setShadowOffset(offset);
        // A blur of 0 keeps the margin to exactly the offset, so the bitmap grows by 3 in width
        // and 2 in height: 32 + 3 = 35 and 16 + 2 = 18.
        def->setShadowBlur(0);
        return makeInit<CCTexture2D>(
            static_cast<bool (CCTexture2D::*)(std::string_view, const CCFontDefinition*)>(
                &CCTexture2D::initWithString),
            "WW", def.get());
    };
    const RefPtr<CCTexture2D> down = make(CGSizeMake(3, -2));
    ASSERT_TRUE(down);
    // The shadow makes the bitmap carry colour, so it uses RGBA8888 instead of the AI88 used for
    // plain text.
    EXPECT_EQ(down->pixelFormat(), CCPixelFormatRGBA8888);
    EXPECT_EQ(down->pixelsWide(), 35u);
    EXPECT_EQ(down->pixelsHigh(), 18u);
    EXPECT_EQ(down->contentSizeInPixels().width, 35);

    const RefPtr<CCTexture2D> up = make(CGSizeMake(-3, 2));
    ASSERT_TRUE(up);
    EXPECT_EQ(up->pixelsWide(), 35u);
    EXPECT_EQ(up->pixelsHigh(), 18u);

    // The same glyphs, shifted by the margins: 3 columns right and 2 rows down.
    const auto firstInk = [](const std::vector<std::vector<std::uint8_t>>& rows) {
        // 1000 is larger than any column or row here, so the minimum always comes from real ink.
        // The test assumes some pixel passes alpha 128.
        int column = 1000, row = 1000;
        for (std::size_t y = 0; y < rows.size(); ++y)
            for (std::size_t x = 0; x < rows[y].size(); ++x)
                if (rows[y][x] > 128) {
                    column = std::min(column, static_cast<int>(x));
                    row = std::min(row, static_cast<int>(y));
                }
        return std::pair{column, row};
    };
    const auto [downColumn, downRow] = firstInk(drawnAlpha(*down));
    glClear(GL_COLOR_BUFFER_BIT);
    const auto [upColumn, upRow] = firstInk(drawnAlpha(*up));
    // With the shadow up and to the left, the text is pushed right by 3 and down by 2 compared
    // with the down-right case.
    EXPECT_EQ(upColumn - downColumn, 3);
    EXPECT_EQ(upRow - downRow, 2);
}

TEST_F(Texture2D, StrokeWidensTheBitmapByItsSize) {
    auto def = makeInit<CCFontDefinition>(&CCFontDefinition::initWithFontName, "Helvetica", 16);
    def->enableStroke(true);
    def->setStrokeSize(2.5);
    def->setStrokeColor(ccc3(255, 0, 0));
    auto texture = makeRef<CCTexture2D>();
    ASSERT_TRUE(texture->initWithString("a", def.get()));
    const platform::text::TextSize measured =
        platform::text::measureText("a", *platform::text::findFont("Helvetica", 16));
    // The bitmap is expected to be exactly 3 pixels wider and taller than the unstroked
    // measurement, which is the stroke of 2.5 rounded up.
    EXPECT_EQ(texture->pixelsWide(), static_cast<unsigned long>(measured.width) + 3);
    EXPECT_EQ(texture->pixelsHigh(), static_cast<unsigned long>(measured.height) + 3);
}

} // namespace
