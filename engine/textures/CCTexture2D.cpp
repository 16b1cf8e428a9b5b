/*
 * Builds GL textures from raw pixels, decoded images, text and PVR files, and draws them as
 * textured quads. The image and text initialisers end in initWithData, which uploads the pixels,
 * records sizes and texture-coordinate limits and attaches the position-texture program.
 * initWithPVRFile instead adopts the GL name made by the PVR loader. Two file-scope settings are
 * shared by all textures: the default alpha pixel format and the PVR premultiplied flag. Each
 * initialiser clears error_ first and fills it when it refuses; unusable pixel formats throw
 * instead.
 */
#include "engine/textures/CCTexture2D.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/core/ccEngineContext.h"
#include "engine/core/ccFormat.h"
#include "engine/core/ccRedraw.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/ccDrawCallCount.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/textures/CCTexturePVR.h"
#include "engine/textures/ccTexturePixels.h"
#include "platform/image/Image.h"
#include "platform/text/Text.h"

namespace {

// Read by initWithImage at each call, so a change affects only textures made afterwards; it also
// decides opaque images, which stay RGBA8888 only while this is RGBA8888.
CCPixelFormat gDefaultAlphaPixelFormat = CCPixelFormatRGBA8888;
// Consulted by initWithPVRFile only when the PVR file does not force its own premultiplied flag.
bool gPVRHaveAlphaPremultiplied = false;

// One row per pixel format; glFormat serves as both the internal and the external format passed to
// glTexImage2D.
struct FormatRow {
    const char* name;
    long bitsPerPixel;
    GLenum glFormat; // 0: not uploadable from raw pixels
    GLenum glType;
};

// formatRow indexes this table by the numeric CCPixelFormat value, so the row at index N describes
// format N and the order must follow the enumeration.
constexpr FormatRow kFormats[] = {
    {"RGBA8888", 32, GL_RGBA, GL_UNSIGNED_BYTE},
    {"RGB888", 24, GL_RGB, GL_UNSIGNED_BYTE},
    {"RGB565", 16, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {"A8", 8, GL_ALPHA, GL_UNSIGNED_BYTE},
    {"I8", 8, 0, 0},
    {"AI88", 16, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
    {"RGBA4444", 16, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
    {"RGB5A1", 16, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
    {"PVRTC4", 4, 0, 0},
    {"PVRTC2", 2, 0, 0},
};

// Negative or past-the-end values give nullptr, which initWithData turns into a throw,
// bitsPerPixelForFormat into −1 and stringForFormat into nothing.
const FormatRow* formatRow(CCPixelFormat format) {
    return format >= 0 && static_cast<std::size_t>(format) < std::size(kFormats) ? &kFormats[format]
                                                                                 : nullptr;
}

// The formats an image can be drawn into: 32-bit (then converted) and alpha only.
bool isImageFormat(CCPixelFormat format) {
    switch (format) {
    case CCPixelFormatRGBA8888:
    case CCPixelFormatRGB888:
    case CCPixelFormatRGB565:
    case CCPixelFormatRGBA4444:
    case CCPixelFormatRGB5A1:
    case CCPixelFormatA8:
        return true;
    // AI88, I8 and PVRTC land here, so a default alpha format of one of them makes initWithImage
    // throw for images with alpha.
    default:
        return false;
    }
}

// The cast keeps the numeric value, so the platform's alignment and line-break values must line up
// with the engine's.
platform::text::HAlign toPlatform(CCTextHAlignment a) {
    return static_cast<platform::text::HAlign>(a);
}
platform::text::LineBreak toPlatform(CCTextLineBreak b) {
    return static_cast<platform::text::LineBreak>(b);
}

// Zero, negative and NaN inputs give 0 (the comparison is false for NaN); positive values lose
// their fraction, so 12.9 becomes 12.
unsigned long truncated(double v) {
    return v > 0 ? static_cast<unsigned long>(v) : 0;
}

// The y of a text block inside a box of height `boxHeight` whose top is at
// `base`, and the height it is drawn in: the whole box at the top, else the
// text's own height placed at the bottom or in the middle.
std::pair<double, double> verticalPlacement(std::string_view text, const platform::text::Font& font,
                                            CGSize box, CCTextVAlignment vAlignment,
                                            CCTextLineBreak lineBreak, double base) {
    // Top alignment needs no measuring: the text may use the whole box height.
    if (vAlignment == kCCVerticalTextAlignmentTop) return {base, box.height};
    // Measured wrapped to the box width, so the height counts the lines the text breaks into; e.g.
    // box height 100, text 40, base 0 gives y 60 at the bottom and y 30 in the middle.
    const double t =
        platform::text::measureText(text, font, box.width, box.height, toPlatform(lineBreak)).height;
    if (vAlignment == kCCVerticalTextAlignmentBottom) return {base + box.height - t, t};
    return {base + (box.height - t) / 2, t};
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

bool CCTexture2D::initWithData(const void* data, CCPixelFormat pixelFormat, unsigned long pixelsWide,
                               unsigned long pixelsHigh, CGSize contentSize) {
    const FormatRow* row = formatRow(pixelFormat);
    // Checked before any GL state changes, so a throw leaves the current texture untouched.
    if (!row || row->glFormat == 0) throw CCException("NSInternalInconsistencyException", "");
    error_.clear();

    // Rows are tightly packed: GL may assume 4-byte rows only where they are.
    const unsigned long rowBits = pixelsWide * static_cast<unsigned long>(row->bitsPerPixel);
    glPixelStorei(GL_UNPACK_ALIGNMENT, rowBits % 32 == 0 ? 4 : 1);

    // Deleting the earlier name lets an initialiser be called again on the same texture without
    // leaving the old GL texture behind.
    if (name_) glCacheDeleteTexture(name_);
    name_ = 0;
    glGenTextures(1, &name_);
    // Bound through the state cache so the parameter and upload calls below act on the new name.
    glCacheBindTexture(name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(row->glFormat), static_cast<GLsizei>(pixelsWide),
                 static_cast<GLsizei>(pixelsHigh), 0, row->glFormat, row->glType, data);

    size_ = contentSize;
    width_ = pixelsWide;
    height_ = pixelsHigh;
    format_ = pixelFormat;
    // The share of the texture covered by content; 100 content pixels in a 128-pixel side give
    // 0.78125.
    maxS_ = static_cast<GLfloat>(contentSize.width / static_cast<float>(pixelsWide));
    maxT_ = static_cast<GLfloat>(contentSize.height / static_cast<float>(pixelsHigh));
    // Callers that know better, such as initWithImage, must overwrite these flags after this call,
    // not before.
    hasPremultipliedAlpha_ = false;
    hasMipmaps_ = false;
    resolutionType_ = kCCResolutionUnknown;
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTexture));
    return true;
}

bool CCTexture2D::initWithCGImage(const platform::Image* image, CCResolutionType resolutionType) {
    return initWithImage(image, nullptr, resolutionType);
}

// The image is passed as its own consumable copy, so its pixels may be moved out and the caller's
// image should not be relied on afterwards.
bool CCTexture2D::initWithImageTakingPixels(platform::Image&& image, CCResolutionType resolutionType) {
    return initWithImage(&image, &image, resolutionType);
}

bool CCTexture2D::initWithImage(const platform::Image* image, platform::Image* consumable,
                                CCResolutionType resolutionType) {
    error_.clear();
    if (!image) {
        error_ = "no image";
        return false;
    }
    if (image->width == 0 || image->height == 0) {
        error_ = "the image is empty";
        return false;
    }
    // Four bytes per pixel are required; the product is taken in 64 bits so that large sides
    // cannot wrap, e.g. 100×50 needs 20000 bytes.
    if (std::uint64_t{image->width} * image->height * 4 > image->pixels.size()) {
        error_ = "the image holds fewer pixels than its size says";
        return false;
    }
    CCConfiguration* conf = CCConfiguration::sharedConfiguration();

    // Every decoded image has colours; only its alpha decides the format.
    const bool hasAlpha = image->hasAlpha;
    CCPixelFormat pixelFormat;
    // With a default of RGBA4444, an image with alpha becomes RGBA4444 and an opaque one RGB565;
    // with the default RGBA8888 both stay RGBA8888.
    if (hasAlpha)
        pixelFormat = gDefaultAlphaPixelFormat;
    else
        pixelFormat =
            gDefaultAlphaPixelFormat != CCPixelFormatRGBA8888 ? CCPixelFormatRGB565 : CCPixelFormatRGBA8888;
    // An opaque image always gets RGB565 or RGBA8888, so only images with alpha can reach this
    // throw.
    if (!isImageFormat(pixelFormat))
        throw CCException("NSInternalInconsistencyException", "Invalid pixel format");

    std::uint64_t width = image->width, height = image->height;
    // Without non-power-of-two support the sides grow, e.g. 100×60 becomes 128×64; the image keeps
    // its own size as content.
    if (!conf->supportsNPOT()) {
        width = nextPowerOfTwo(width);
        height = nextPowerOfTwo(height);
    }
    // Rows of 16- and 8-bit formats are padded to whole 4-byte words.
    if (conf->OSVersion() >= 0x05000000) {
        const std::uint64_t bpp = static_cast<std::uint64_t>(bitsPerPixelForFormat(pixelFormat));
        const std::uint64_t rest = bpp * width / 8 % 4;
        if (rest != 0) width += (4 - rest) / (bpp / 8);
    }
    // A negative limit becomes 0, which refuses every image; the check runs after padding, so
    // padding alone can push an image over the limit.
    const auto maxSize = static_cast<std::uint64_t>(std::max(conf->maxTextureSize(), 0));
    if (width > maxSize || height > maxSize) {
        error_ = ccFormat("image of %llux%llu pixels is larger than the GL's limit of %llu",
                          static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                          static_cast<unsigned long long>(maxSize));
        return false;
    }

    // Both sides fit in 32 bits here, being no larger than maxTextureSize, an int.
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    const bool alphaOnly = pixelFormat == CCPixelFormatA8;
    // The content size is the unpadded image, so maxS and maxT fall below 1 whenever the sides
    // grew.
    const CGSize contentSize = CGSizeMake(image->width, image->height);
    std::vector<std::uint8_t> bitmap = consumable
                                           ? textures::drawImage(std::move(*consumable), w, h, alphaOnly)
                                           : textures::drawImage(*image, w, h, alphaOnly);
    // The conversion reads the drawn bitmap as RGBA8888; A8 and RGBA8888 are uploaded as drawn.
    if (pixelFormat != CCPixelFormatA8 && pixelFormat != CCPixelFormatRGBA8888)
        bitmap = textures::convertRGBA8888(bitmap, pixelFormat);

    // The result is not checked: the format was already accepted by isImageFormat, and
    // initWithData either returns true or throws.
    initWithData(bitmap.data(), pixelFormat, w, h, contentSize);
    releaseData(std::move(bitmap));
    // Set after initWithData, which resets both; only images with alpha are marked premultiplied.
    hasPremultipliedAlpha_ = hasAlpha;
    resolutionType_ = resolutionType;
    return true;
}

bool CCTexture2D::initWithString(std::string_view string, const CCFontDefinition* fontDef) {
    namespace text = platform::text;
    error_.clear();
    if (!fontDef) {
        error_ = "no font definition";
        return false;
    }
    const std::optional<text::Font> font = text::findFont(fontDef->fontName(), fontDef->fontSize());
    if (!font) {
        error_ = ccFormat("no font \"%s\" of size %d", fontDef->fontName().c_str(), fontDef->fontSize());
        return false;
    }

    CGSize box = fontDef->dimensions();
    unsigned long tw, th;
    // A zero side means "as large as the text": the texture is exactly the measured size, at least
    // 1 pixel a side; a given box is rounded up, e.g. 100×30 becomes 128×32.
    if (box.width == 0 || box.height == 0) {
        const text::TextSize measured = text::measureText(string, *font);
        box =
            CGSizeMake(measured.width == 0 ? 1 : measured.width, measured.height == 0 ? 1 : measured.height);
        tw = truncated(box.width);
        th = truncated(box.height);
    } else {
        tw = nextPowerOfTwo(truncated(box.width));
        th = nextPowerOfTwo(truncated(box.height));
    }

    const bool shadow = fontDef->shadowEnabled(), stroke = fontDef->strokeEnabled();
    const bool colour = shadow || stroke;
    // The stroke margin is whole pixels, e.g. a stroke of 2.5 leaves 3.
    const double margin = stroke ? std::ceil(fontDef->strokeSize()) : 0;
    const CGSize offset = fontDef->shadowOffset();
    double ex = margin, ey = margin;
    // The shadow widens each margin to at least its own offset, e.g. offset (4.7, −3) with stroke
    // 2 gives ex 4 and ey 3.
    if (shadow) {
        ex = floatMax(static_cast<float>(margin), static_cast<float>(std::abs(std::trunc(offset.width))));
        ey = floatMax(static_cast<float>(margin), static_cast<float>(std::abs(std::trunc(offset.height))));
    }
    // Margins are added after rounding, so a 128-wide box with ex 4 gives 132 and the sides are no
    // longer powers of two.
    const unsigned long width = truncated(static_cast<double>(tw) + ex);
    const unsigned long height = truncated(static_cast<double>(th) + ey);

    std::optional<text::Bitmap> bitmap =
        width > UINT32_MAX || height > UINT32_MAX
            ? std::nullopt
            : text::makeBitmap(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                               colour ? text::BitmapFormat::RGBA8888 : text::BitmapFormat::A8);
    if (!bitmap) {
        error_ = ccFormat("no bitmap of %lux%lu pixels for the text", width, height);
        return false;
    }

    text::TextStyle style;
    // The fill colour is used only in colour mode; the coverage path ignores it.
    if (colour) {
        const ccColor3B fill = fontDef->fontFillColor();
        style.fill = {fill.r, fill.g, fill.b};
    }
    if (stroke) {
        const ccColor3B c = fontDef->strokeColor();
        style.stroke = true;
        style.strokeColour = {c.r, c.g, c.b};
        style.strokeSize = fontDef->strokeSize();
    }
    if (shadow) {
        style.shadow = true;
        style.shadowOffsetX = offset.width;
        style.shadowOffsetY = offset.height;
        style.shadowBlur = fontDef->shadowBlur();
    }

    // The margins lie on the side the shadow falls; y runs down from a line
    // ey rows below the top edge.
    const double x = offset.width < 0 ? ex : 0;
    // With ey 3, a negative shadow height puts the top of a top-aligned block at row 0, with the
    // three margin rows below it; otherwise it starts at row 3.
    const double base = offset.height < 0 ? -ey : 0;
    const auto [y, textHeight] =
        verticalPlacement(string, *font, box, fontDef->vertAlignment(), fontDef->lineBreakMode(), base);
    text::drawText(*bitmap, string, *font, {x, ey + y, box.width, textHeight},
                   toPlatform(fontDef->alignment()), toPlatform(fontDef->lineBreakMode()), style);

    // The colour texture's content is the whole bitmap, margins included, so maxS and maxT are 1;
    // its premultiplied flag stays false.
    if (colour)
        return initWithData(bitmap->pixels.data(), CCPixelFormatRGBA8888, width, height,
                            CGSizeMake(static_cast<double>(width), static_cast<double>(height)));
    // The coverage bytes become the two-byte-per-pixel AI88 form; the content size is the box
    // without margins.
    const std::vector<std::uint8_t> ai88 = textures::coverageToAI88(bitmap->pixels);
    return initWithData(ai88.data(), CCPixelFormatAI88, width, height, box);
}

bool CCTexture2D::initWithString(std::string_view string, CGSize dimensions, CCTextHAlignment hAlignment,
                                 CCTextVAlignment vAlignment, CCTextLineBreak lineBreakMode,
                                 const platform::text::Font& font) {
    namespace text = platform::text;
    error_.clear();
    // The bitmap is rounded up to powers of two, e.g. 100×30 becomes 128×32, while the content
    // size stays the given dimensions.
    const unsigned long width = nextPowerOfTwo(truncated(dimensions.width));
    const unsigned long height = nextPowerOfTwo(truncated(dimensions.height));
    std::optional<text::Bitmap> bitmap =
        width > UINT32_MAX || height > UINT32_MAX
            ? std::nullopt
            : text::makeBitmap(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                               text::BitmapFormat::A8);
    if (!bitmap) {
        error_ = ccFormat("no bitmap of %lux%lu pixels for the text", width, height);
        return false;
    }
    // The text is wrapped to the given width, not the padded bitmap width, and placed from row 0.
    const auto [y, textHeight] = verticalPlacement(string, font, dimensions, vAlignment, lineBreakMode, 0);
    text::drawText(*bitmap, string, font, {0, y, dimensions.width, textHeight}, toPlatform(hAlignment),
                   toPlatform(lineBreakMode));
    const std::vector<std::uint8_t> ai88 = textures::coverageToAI88(bitmap->pixels);
    return initWithData(ai88.data(), CCPixelFormatAI88, width, height, dimensions);
}

bool CCTexture2D::initWithString(std::string_view string, std::string_view fontName, double fontSize) {
    error_.clear();
    const std::optional<platform::text::Font> font = platform::text::findFont(fontName, fontSize);
    if (!font) {
        // The name is a string_view, not necessarily null-terminated, so its length is passed with
        // %.*s.
        error_ = ccFormat("no font \"%.*s\" of size %g", static_cast<int>(fontName.size()), fontName.data(),
                          fontSize);
        return false;
    }
    const platform::text::TextSize measured = platform::text::measureText(string, *font);
    // A zero measurement becomes 1 so the callee never gets an empty box; the callee then rounds
    // this up to powers of two.
    const CGSize dimensions =
        CGSizeMake(measured.width == 0 ? 1 : measured.width, measured.height == 0 ? 1 : measured.height);
    return initWithString(string, dimensions, kCCTextAlignmentCenter, kCCVerticalTextAlignmentTop,
                          kCCLineBreakModeWordWrap, *font);
}

bool CCTexture2D::initWithString(std::string_view string, std::string_view fontName, double fontSize,
                                 CGSize dimensions, CCTextHAlignment hAlignment, CCTextVAlignment vAlignment,
                                 CCTextLineBreak lineBreakMode) {
    error_.clear();
    const std::optional<platform::text::Font> font = platform::text::findFont(fontName, fontSize);
    if (!font) {
        error_ = ccFormat("no font \"%.*s\" of size %g", static_cast<int>(fontName.size()), fontName.data(),
                          fontSize);
        return false;
    }
    return initWithString(string, dimensions, hAlignment, vAlignment, lineBreakMode, *font);
}

bool CCTexture2D::initWithString(std::string_view string, std::string_view fontName, double fontSize,
                                 CGSize dimensions, CCTextHAlignment hAlignment,
                                 CCTextVAlignment vAlignment) {
    return initWithString(string, fontName, fontSize, dimensions, hAlignment, vAlignment,
                          kCCLineBreakModeWordWrap);
}

bool CCTexture2D::initWithString(std::string_view string, CGSize dimensions, CCTextHAlignment alignment,
                                 CCTextLineBreak lineBreakMode, std::string_view fontName, double fontSize) {
    return initWithString(string, fontName, fontSize, dimensions, alignment, kCCVerticalTextAlignmentTop,
                          lineBreakMode);
}

bool CCTexture2D::initWithString(std::string_view string, CGSize dimensions, CCTextHAlignment alignment,
                                 std::string_view fontName, double fontSize) {
    return initWithString(string, fontName, fontSize, dimensions, alignment, kCCVerticalTextAlignmentTop);
}

bool CCTexture2D::initWithPVRFile(std::string_view file) {
    error_.clear();
    CCResolutionType resolutionType = kCCResolutionUnknown;
    // The lookup also fills resolutionType from the file it finds.
    const std::optional<std::string> path =
        CCFileUtils::sharedFileUtils()->fullPathForFilename(file, &resolutionType);
    if (!path) {
        error_ = "file not found";
        return false;
    }
    auto pvr = makeRef<CCTexturePVR>();
    if (!pvr->initWithContentsOfFile(*path)) {
        error_ = pvr->error();
        return false;
    }
    // The GL name is handed over: from here this texture stores it in name_ and deletes it in the
    // destructor or when reinitialised.
    pvr->setRetainName(true);
    if (name_) glCacheDeleteTexture(name_);
    name_ = pvr->name();
    // A PVR texture is used whole: the content fills it, so the coordinate limits are 1 and the
    // content size equals the pixel size.
    maxS_ = 1;
    maxT_ = 1;
    width_ = pvr->width();
    height_ = pvr->height();
    size_ = CGSizeMake(static_cast<CGFloat>(width_), static_cast<CGFloat>(height_));
    // The file's own flag wins when the file forces it; otherwise the class-wide setting applies.
    hasPremultipliedAlpha_ =
        pvr->forcePremultipliedAlpha() ? pvr->hasPremultipliedAlpha() : gPVRHaveAlphaPremultiplied;
    format_ = pvr->format();
    // Only more than one level counts as mipmapped, which later decides the filters chosen by the
    // alias and anti-alias settings.
    hasMipmaps_ = pvr->numberOfMipmaps() > 1;
    resolutionType_ = resolutionType;
    return true;
}

CCTexture2D::~CCTexture2D() {
    // A name of 0 means nothing was ever made, so nothing is deleted.
    if (name_) glCacheDeleteTexture(name_);
}

// ---------------------------------------------------------------------------
// Class-wide settings and the format table

void CCTexture2D::PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied) {
    gPVRHaveAlphaPremultiplied = haveAlphaPremultiplied;
}

bool CCTexture2D::PVRImagesHavePremultipliedAlpha() {
    return gPVRHaveAlphaPremultiplied;
}

void CCTexture2D::setDefaultAlphaPixelFormat(CCPixelFormat format) {
    gDefaultAlphaPixelFormat = format;
}

CCPixelFormat CCTexture2D::defaultAlphaPixelFormat() {
    return gDefaultAlphaPixelFormat;
}

long CCTexture2D::bitsPerPixelForFormat(CCPixelFormat format) {
    const FormatRow* row = formatRow(format);
    // −1 marks a value outside the format table.
    return row ? row->bitsPerPixel : -1;
}

std::optional<std::string> CCTexture2D::stringForFormat(CCPixelFormat format) {
    const FormatRow* row = formatRow(format);
    if (!row) return std::nullopt;
    return row->name;
}

// ---------------------------------------------------------------------------
// Properties

void CCTexture2D::releaseData(std::vector<std::uint8_t>&& data) noexcept {
    // Swapping with an empty vector releases the capacity too, which clear would keep.
    std::vector<std::uint8_t>().swap(data);
}

std::string CCTexture2D::description() const {
    // An unknown format prints as "(null)".
    const std::optional<std::string> formatName = stringForFormat();
    return ccFormat(
        "<%s = %p | Name = %i | Dimensions = %lux%lu | Pixel format = %s | Coordinates = (%.2f, %.2f)>",
        className().c_str(), static_cast<const void*>(this), static_cast<int>(name_), width_, height_,
        formatName ? formatName->c_str() : "(null)", static_cast<double>(maxS_), static_cast<double>(maxT_));
}

CGSize CCTexture2D::contentSize() const {
    // Read at each call, so the answer follows the current scale; 256 pixels at scale 2 give 128
    // points.
    const double scale = engine::context().contentScaleFactor;
    return CGSizeMake(size_.width / scale, size_.height / scale);
}

void CCTexture2D::setShaderProgram(CCGLProgram* program) {
    shaderProgram_ = retainRef(program);
}

// ---------------------------------------------------------------------------
// Drawing and GL parameters

void CCTexture2D::drawQuad(const GLfloat* vertices) {
    // The strip runs lower-left, lower-right, upper-left, upper-right; the lower pair gets t =
    // maxT and the upper pair t = 0, so row 0 shows at the top and the padding beyond maxS and
    // maxT is never sampled.
    const GLfloat coordinates[] = {0, maxT_, maxS_, maxT_, 0, 0, maxS_, 0};
    glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, vertices);
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // One draw call is counted per quad.
    ++CCDrawCallCount;
}

void CCTexture2D::drawAtPoint(CGPoint point) {
    // A texture without a program (one made from a PVR file) has nothing to draw with.
    if (!shaderProgram_) return;
    // The quad spans the content in pixels, e.g. 0.78125 × 128 gives 100, not the padded width or
    // the size in points.
    const GLfloat w = maxS_ * static_cast<GLfloat>(width_), h = maxT_ * static_cast<GLfloat>(height_);
    const auto x = static_cast<GLfloat>(point.x), y = static_cast<GLfloat>(point.y);
    const GLfloat vertices[] = {x, y, x + w, y, x, y + h, x + w, y + h};
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_Position | kCCVertexAttribFlag_TexCoords);
    shaderProgram_->use();
    shaderProgram_->setUniformsForBuiltins();
    glCacheBindTexture(name_);
    drawQuad(vertices);
}

// The content is stretched over the rectangle in whatever units the rectangle uses, without regard
// to its own size.
void CCTexture2D::drawInRect(CGRect rect) {
    if (!shaderProgram_) return;
    const auto x = static_cast<GLfloat>(rect.origin.x), y = static_cast<GLfloat>(rect.origin.y);
    const auto w = static_cast<GLfloat>(rect.size.width), h = static_cast<GLfloat>(rect.size.height);
    const GLfloat vertices[] = {x, y, x + w, y, x, y + h, x + w, y + h};
    shaderProgram_->use();
    shaderProgram_->setUniformsForBuiltins();
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_Position | kCCVertexAttribFlag_TexCoords);
    glCacheBindTexture(name_);
    drawQuad(vertices);
}

void CCTexture2D::generateMipmap() {
    glCacheBindTexture(name_);
    glGenerateMipmap(GL_TEXTURE_2D);
    // Recorded so the alias and anti-alias settings switch to mipmap filters.
    hasMipmaps_ = true;
}

void CCTexture2D::setTexParameters(const ccTexParams& texParams) {
    // The redraw is requested so the next frame shows the new filtering and wrapping.
    engine::markNeedsRedraw();
    glCacheBindTexture(name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(texParams.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(texParams.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(texParams.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(texParams.wrapT));
}

void CCTexture2D::setAliasTexParameters() {
    engine::markNeedsRedraw();
    glCacheBindTexture(name_);
    // A mipmap filter is chosen only when mipmaps exist; without levels a mipmap minification
    // filter would leave the GL texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    hasMipmaps_ ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

void CCTexture2D::setAntiAliasTexParameters() {
    engine::markNeedsRedraw();
    glCacheBindTexture(name_);
    // Mipmapped textures filter within the nearest level, linearly; others filter linearly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, hasMipmaps_ ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}
