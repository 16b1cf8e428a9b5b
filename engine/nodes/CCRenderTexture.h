#pragma once
// A node that owns an off-screen framebuffer with a texture (and optionally a
// depth or depth-stencil buffer). Drawing between begin() and end() goes into
// the texture instead of the screen, pixel for pixel as it would on the
// screen, with the texture's lower-left corner at the window's; a sprite
// child shows the texture in the scene.
// The pixels can be read back upright and saved as JPEG or PNG in the
// documents directory.
//
//     auto target = CCRenderTexture::renderTextureWithWidth(64, 64);
//     target->beginWithClear(0, 0, 0, 1);
//     scene->visit();
//     target->end();
//     target->saveToFile("snapshot.png", kCCImageFormatPNG);
//
// begin() and end() must pair: each pushes and pops the projection and
// model-view matrices. Made and dropped with the GL context current.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/nodes/CCNode.h"
#include "engine/support/CCPixelFormat.h"
#include "platform/image/Image.h"

class CCSprite;
class CCTexture2D;

enum CCImageFormat : int {
    kCCImageFormatJPEG = 0,
    kCCImageFormatPNG = 1,
};

class CCRenderTexture : public CCNode {
public:
    // Width and height in points; depthStencilFormat is a GL render-buffer
    // format (0: none). nullptr when the texture cannot be made.
    static RefPtr<CCRenderTexture> renderTextureWithWidth(int width, int height);
    static RefPtr<CCRenderTexture> renderTextureWithWidth(int width, int height, CCPixelFormat format);
    static RefPtr<CCRenderTexture> renderTextureWithWidth(int width, int height, CCPixelFormat format,
                                                          GLuint depthStencilFormat);
    virtual bool initWithWidth(int width, int height);
    virtual bool initWithWidth(int width, int height, CCPixelFormat format);
    virtual bool initWithWidth(int width, int height, CCPixelFormat format, GLuint depthStencilFormat);

    // The texture's pixel size for `points` at `scale` pixels per point:
    // whole pixels, raised to powers of two when the GL lacks
    // non-power-of-two textures.
    static CGSize textureSizeFor(CGSize points, double scale, bool supportsNPOT);

    // ---- drawing into the texture ----
    void begin();
    void end();
    // begin(), then clears what `flags` names (GL colour, depth and stencil
    // bits) with the given values; the GL clear values are restored after.
    void beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue,
                        GLbitfield flags);
    void beginWithClear(float r, float g, float b, float a);
    void beginWithClear(float r, float g, float b, float a, float depthValue);
    void beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue);
    void clear(float r, float g, float b, float a);
    void clearDepth(float depthValue);
    // Clears the stencil of whatever framebuffer is bound: call it between
    // begin() and end().
    void clearStencil(int stencilValue);

    // ---- node ----
    void visit() override;
    // With autoDraw, renders every child but the sprite into the texture.
    void draw() override;
    // The texture's content size in points; it cannot be set.
    CGSize contentSize() const override;
    void setContentSize(CGSize size) override;

    // ---- properties ----
    CCSprite* sprite() const noexcept { return sprite_.get(); }
    void setSprite(CCSprite* sprite);
    CCTexture2D* texture() const noexcept { return texture_.get(); }
    GLuint FBO() const noexcept { return FBO_; }
    GLuint depthRenderBufffer() const noexcept { return depthRenderBufffer_; }
    CCPixelFormat pixelFormat() const noexcept { return pixelFormat_; }
    // What the automatic drawing does shows in the next frame: each setter
    // marks it.
    bool autoDraw() const noexcept { return autoDraw_; }
    void setAutoDraw(bool autoDraw) noexcept;
    ccColor4F clearColor() const noexcept { return clearColor_; }
    void setClearColor(ccColor4F color) noexcept;
    float clearDepth() const noexcept { return clearDepth_; }
    void setClearDepth(float depth) noexcept;
    int clearStencil() const noexcept { return clearStencil_; }
    void setClearStencil(int stencil) noexcept;
    GLbitfield clearFlags() const noexcept { return clearFlags_; }
    void setClearFlags(GLbitfield flags) noexcept;

    // ---- reading back and saving ----
    // The texture's content as RGBA rows, top row first, colours as GL holds
    // them (premultiplied when the drawing was); nothing when the memory
    // cannot be had.
    std::optional<std::vector<std::uint8_t>> readPixels();
    // The same as an image with the colours divided out of alpha.
    std::optional<platform::Image> newCGImage();
    std::optional<platform::Image> getUIImage() { return newCGImage(); }
    // Writes the snapshot atomically as documents/<fileName>. The name must
    // stay inside the documents directory (relative, no "..", no NUL): any
    // other name is refused. False when refused, when there is no image, for
    // an unknown format and when the write fails.
    bool saveToFile(std::string_view fileName);
    bool saveToFile(std::string_view fileName, int format);
    // Older names.
    bool saveBuffer(std::string_view fileName) { return saveToFile(fileName); }
    bool saveBuffer(std::string_view fileName, int format) { return saveToFile(fileName, format); }
    std::optional<platform::Image> getUIImageFromBuffer() { return getUIImage(); }
    std::optional<platform::Image> getUIImageAsDataFromBuffer(int /*format*/) { return std::nullopt; }

    // The JPEG quality of snapshots (0.9 of the best).
    static constexpr int kJPEGQuality = 90;

protected:
    ~CCRenderTexture() override;

private:
    // Clears with the given values, restoring the GL clear values after.
    static void clearWith(ccColor4F color, float depthValue, int stencilValue, GLbitfield flags);
    CGSize textureContentInPixels() const;

    GLuint FBO_ = 0;
    GLuint depthRenderBufffer_ = 0;
    GLint oldFBO_ = 0;
    // Held here too, so that a sprite swapped in by setSprite cannot leave
    // begin() with a texture that is gone.
    RefPtr<CCTexture2D> texture_;
    RefPtr<CCSprite> sprite_;
    CCPixelFormat pixelFormat_ = CCPixelFormatRGBA8888;
    GLbitfield clearFlags_ = 0;
    ccColor4F clearColor_{0, 0, 0, 0};
    float clearDepth_ = 0;
    int clearStencil_ = 0;
    bool autoDraw_ = false;
};
