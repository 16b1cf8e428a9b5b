#pragma once
// One GL texture: its name, its size in pixels, the size of the useful content
// inside it, its pixel format and whether its colours are premultiplied by
// alpha. Textures are made from raw pixels, decoded images, text and PVR
// files; they keep no copy of their pixels. The GL name is deleted with the
// texture, so the texture must die on the thread that owns the GL context.
//
//     auto image = platform::decodeImageFile(path);
//     auto texture = makeInit<CCTexture2D>(&CCTexture2D::initWithCGImage, &*image, kCCResolutionUnknown);
//
// A texture that cannot be made (no image, too large for the GL, no font, a
// PVR file that does not load) is refused by its initialiser; `error()` then
// says why. An unsupported pixel format is a programming error and throws.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/core/CCFileUtils.h"
#include "engine/core/CCObject.h"
#include "engine/core/ccTypes.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/support/CCPixelFormat.h"
#include "engine/textures/CCFontDefinition.h"

namespace platform {
struct Image;
namespace text {
struct Font;
}
} // namespace platform

// Minification filter, magnification filter, wrap S, wrap T.
struct _ccTexParams {
    GLuint minFilter;
    GLuint magFilter;
    GLuint wrapS;
    GLuint wrapT;
};
using ccTexParams = _ccTexParams;

class CCTexture2D : public CCObject {
public:
    CCTexture2D() = default;

    // --- creation ----------------------------------------------------------

    // `data` holds pixelsWide × pixelsHigh pixels of the format, tightly
    // packed, rows top first (row 0 is texture coordinate t = 0, which the
    // engine's quads show at the top); it is read during the call.
    // Formats that cannot be uploaded from raw pixels (I8, PVRTC and unknown
    // values) throw CCException("NSInternalInconsistencyException", "").
    virtual bool initWithData(const void* data, CCPixelFormat pixelFormat, unsigned long pixelsWide,
                              unsigned long pixelsHigh, CGSize contentSize);
    // A decoded image in the class-wide default format (RGB565 for opaque
    // images unless that is RGBA8888), premultiplied. Refused for no image or
    // one larger than the GL's maximum texture size; a default format of I8,
    // AI88 or PVRTC throws CCException("NSInternalInconsistencyException",
    // "Invalid pixel format").
    virtual bool initWithCGImage(const platform::Image* image, CCResolutionType resolutionType);
    // The same from an image the texture may take apart: its pixels become
    // the upload buffer when no padding or conversion is needed, so a large
    // picture is never held twice before the GL copies it.
    bool initWithImageTakingPixels(platform::Image&& image, CCResolutionType resolutionType);

    // Text drawn with a font definition (fill colour, stroke and shadow).
    virtual bool initWithString(std::string_view string, const CCFontDefinition* fontDef);
    // Text in a box of pixels, white on transparent (AI88).
    virtual bool initWithString(std::string_view string, CGSize dimensions, CCTextHAlignment hAlignment,
                                CCTextVAlignment vAlignment, CCTextLineBreak lineBreakMode,
                                const platform::text::Font& font);
    // Text as large as it measures, centred, word-wrapped.
    bool initWithString(std::string_view string, std::string_view fontName, double fontSize);
    bool initWithString(std::string_view string, std::string_view fontName, double fontSize,
                        CGSize dimensions, CCTextHAlignment hAlignment, CCTextVAlignment vAlignment,
                        CCTextLineBreak lineBreakMode);
    bool initWithString(std::string_view string, std::string_view fontName, double fontSize,
                        CGSize dimensions, CCTextHAlignment hAlignment, CCTextVAlignment vAlignment);
    // Older forms, aligned to the top.
    bool initWithString(std::string_view string, CGSize dimensions, CCTextHAlignment alignment,
                        CCTextLineBreak lineBreakMode, std::string_view fontName, double fontSize);
    bool initWithString(std::string_view string, CGSize dimensions, CCTextHAlignment alignment,
                        std::string_view fontName, double fontSize);

    // A PVR file (plain, ".gz" or ".ccz") found through the file lookup.
    virtual bool initWithPVRFile(std::string_view file);

    // --- class-wide settings -----------------------------------------------

    // Whether PVR files that do not say so themselves hold premultiplied colours.
    static void PVRImagesHavePremultipliedAlpha(bool haveAlphaPremultiplied);
    static bool PVRImagesHavePremultipliedAlpha();
    // The format of image textures with alpha (initially RGBA8888).
    static void setDefaultAlphaPixelFormat(CCPixelFormat format);
    static CCPixelFormat defaultAlphaPixelFormat();
    // Bits per pixel of a format; −1 for an unknown one.
    static long bitsPerPixelForFormat(CCPixelFormat format);
    // The format's name ("RGBA8888"...); nothing for an unknown one.
    static std::optional<std::string> stringForFormat(CCPixelFormat format);

    // --- properties ----------------------------------------------------------

    // The pixel buffers the class makes while building a texture: freed at
    // once after the upload, since a texture keeps no copy of its pixels.
    void releaseData(std::vector<std::uint8_t>&& data) noexcept;
    // Answers `data` unchanged; the texture holds no reference to it.
    void* keepData(void* data, std::size_t /*length*/) const noexcept { return data; }

    std::string description() const override;
    // Why the last initialiser refused; empty when it did not.
    const std::string& error() const noexcept { return error_; }

    // The content size in points (pixels ÷ the content scale factor).
    CGSize contentSize() const;
    CGSize contentSizeInPixels() const noexcept { return size_; }
    CCPixelFormat pixelFormat() const noexcept { return format_; }
    unsigned long pixelsWide() const noexcept { return width_; }
    unsigned long pixelsHigh() const noexcept { return height_; }
    GLuint name() const noexcept { return name_; }
    GLfloat maxS() const noexcept { return maxS_; }
    void setMaxS(GLfloat maxS) noexcept { maxS_ = maxS; }
    GLfloat maxT() const noexcept { return maxT_; }
    void setMaxT(GLfloat maxT) noexcept { maxT_ = maxT; }
    bool hasPremultipliedAlpha() const noexcept { return hasPremultipliedAlpha_; }
    bool hasMipmaps() const noexcept { return hasMipmaps_; }
    CCGLProgram* shaderProgram() const noexcept { return shaderProgram_.get(); }
    void setShaderProgram(CCGLProgram* program);
    CCResolutionType resolutionType() const noexcept { return resolutionType_; }
    void setResolutionType(CCResolutionType type) noexcept { resolutionType_ = type; }
    long bitsPerPixelForFormat() const { return bitsPerPixelForFormat(format_); }
    std::optional<std::string> stringForFormat() const { return stringForFormat(format_); }

    // --- drawing and GL parameters -------------------------------------------

    // The whole content with its lower-left corner at `point`.
    void drawAtPoint(CGPoint point);
    // The whole content stretched over `rect`.
    void drawInRect(CGRect rect);
    // Needs power-of-two sides on OpenGL ES 2.0.
    void generateMipmap();
    void setTexParameters(const ccTexParams& texParams);
    void setAliasTexParameters();
    void setAntiAliasTexParameters();

protected:
    ~CCTexture2D() override;

private:
    // `consumable`, when given, is `image` itself, free to be taken apart.
    bool initWithImage(const platform::Image* image, platform::Image* consumable,
                       CCResolutionType resolutionType);
    void drawQuad(const GLfloat* vertices);

    GLuint name_ = 0;
    CGSize size_;
    unsigned long width_ = 0;
    unsigned long height_ = 0;
    CCPixelFormat format_ = CCPixelFormatRGBA8888;
    GLfloat maxS_ = 0;
    GLfloat maxT_ = 0;
    bool hasPremultipliedAlpha_ = false;
    bool hasMipmaps_ = false;
    CCResolutionType resolutionType_ = kCCResolutionUnknown;
    RefPtr<CCGLProgram> shaderProgram_;
    std::string error_;
};
