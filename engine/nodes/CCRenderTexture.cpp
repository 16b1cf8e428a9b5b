/*
 * Implements an off-screen render target: initialisation allocates a zeroed texture, attaches it
 * (plus an optional depth or depth-stencil buffer) to a new framebuffer, and adds a flipped sprite
 * child that shows the texture in the scene. begin() saves both matrix stacks, sets a viewport and
 * projection sized to the texture, and binds the framebuffer. end() restores the previous
 * framebuffer, viewport and matrices. With autoDraw, draw() wraps the other children in that
 * begin/end pair after visit() has drawn the sprite. readPixels() reuses the pair to read the
 * texture back, and saveToFile encodes the pixels and writes them under the documents directory.
 */
#include "engine/nodes/CCRenderTexture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <string>

#include "engine/core/ccEngineContext.h"
#include "engine/core/ccRedraw.h"
#include "engine/effects/CCGrid.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccQuadBatch.h"
#include "engine/nodes/CCSprite.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/core/Resources.h"
#include "platform/core/SettingsFile.h"
#include "platform/core/ccLog.h"

namespace {

// Render-buffer format that also carries a stencil part; only this format gets the stencil
// attachment as well.
constexpr GLenum kDepth24Stencil8 = 0x88F0;

// Queries the currently bound framebuffer so that it can be rebound afterwards.
GLint boundFramebuffer() {
    GLint fbo = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
    return fbo;
}

// Where a snapshot named `fileName` goes: inside the documents directory,
// also once every symbolic link on the way is resolved; nothing otherwise.
std::optional<std::filesystem::path> snapshotPath(std::string_view fileName, std::string* why) {
    namespace fs = std::filesystem;
    // An empty name or one ending in '/' cannot name a file. Relative paths that escape are
    // refused before any filesystem access.
    if (fileName.empty() || !platform::ResourceBundle::isContainedRelativePath(fileName) ||
        fileName.back() == '/') {
        *why = "the name leads out of the documents directory";
        return std::nullopt;
    }
    const fs::path documents = platform::documentsDirectory();
    if (documents.empty()) {
        *why = "no documents directory";
        return std::nullopt;
    }
    std::error_code ec;
    // Canonicalising the root resolves its own symbolic links, so the prefix comparison below
    // compares real paths.
    const fs::path root = fs::canonical(documents, ec);
    if (ec) {
        *why = "no documents directory";
        return std::nullopt;
    }
    const fs::path target = root / fs::path(std::string(fileName));
    // weakly_canonical resolves the parent folder, which need not exist yet, so a link inside the
    // documents directory cannot point elsewhere.
    const fs::path folder = fs::weakly_canonical(target.parent_path(), ec);
    // Comparing path components rather than strings matters: with root /x/docs, the folder
    // /x/docs2 differs in its last component and is refused, although it shares the string prefix.
    const auto [rootEnd, folderAt] = std::mismatch(root.begin(), root.end(), folder.begin(), folder.end());
    if (ec || rootEnd != root.end()) {
        *why = "the name leads out of the documents directory";
        return std::nullopt;
    }
    return target;
}

} // namespace

// ---- construction ----------------------------------------------------------------------

RefPtr<CCRenderTexture> CCRenderTexture::renderTextureWithWidth(int width, int height) {
    return renderTextureWithWidth(width, height, CCPixelFormatRGBA8888, 0);
}

RefPtr<CCRenderTexture> CCRenderTexture::renderTextureWithWidth(int width, int height, CCPixelFormat format) {
    return renderTextureWithWidth(width, height, format, 0);
}

// Allocation or init failure gives nullptr instead of a half-built node.
RefPtr<CCRenderTexture> CCRenderTexture::renderTextureWithWidth(int width, int height, CCPixelFormat format,
                                                                GLuint depthStencilFormat) {
    auto target = makeRef<CCRenderTexture>();
    if (!target->initWithWidth(width, height, format, depthStencilFormat)) return nullptr;
    return target;
}

bool CCRenderTexture::initWithWidth(int width, int height) {
    return initWithWidth(width, height, CCPixelFormatRGBA8888, 0);
}

bool CCRenderTexture::initWithWidth(int width, int height, CCPixelFormat format) {
    return initWithWidth(width, height, format, 0);
}

// Example: 100×50 points at scale 2 give 200×100 pixels, or 256×128 without non-power-of-two
// support. Zero, negative or NaN sizes are returned unrounded so that the caller can reject them.
CGSize CCRenderTexture::textureSizeFor(CGSize points, double scale, bool supportsNPOT) {
    const double w = std::trunc(points.width * scale), h = std::trunc(points.height * scale);
    if (supportsNPOT || !(w > 0) || !(h > 0)) return CGSizeMake(w, h);
    return CGSizeMake(static_cast<double>(nextPowerOfTwo(static_cast<std::uint64_t>(w))),
                      static_cast<double>(nextPowerOfTwo(static_cast<std::uint64_t>(h))));
}

bool CCRenderTexture::initWithWidth(int width, int height, CCPixelFormat format, GLuint depthStencilFormat) {
    if (!CCNode::init()) return false;
    // The framebuffer bound on entry, which is rebound at the end of initialisation.
    oldFBO_ = boundFramebuffer();
    const double scale = engine::context().contentScaleFactor;
    // content is the exact pixel area drawn into, while size may be padded up to powers of two.
    // The texture is told about both so that its content size stays the requested one.
    const CGSize content = textureSizeFor(CGSizeMake(width, height), scale, true);
    const CGSize size = textureSizeFor(CGSizeMake(width, height), scale,
                                       CCConfiguration::sharedConfiguration()->supportsNPOT());
    // The negated comparisons also reject NaN.
    if (!(size.width >= 1) || !(size.height >= 1)) return false;
    const auto pixelsWide = static_cast<unsigned long>(size.width);
    const auto pixelsHigh = static_cast<unsigned long>(size.height);

    pixelFormat_ = format;
    auto texture = makeRef<CCTexture2D>();
    {
        std::vector<std::uint8_t> zeros;
        try {
            // A zero-filled buffer makes the texture start blank. A failed allocation makes init
            // fail instead of throwing.
            zeros.assign(pixelsWide * pixelsHigh * 4, 0);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (!texture->initWithData(zeros.data(), format, pixelsWide, pixelsHigh, content)) return false;
    }
    texture_ = texture;

    // The render-buffer binding is saved because attaching a depth buffer rebinds it; it is
    // restored below.
    GLint oldRenderBuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRenderBuffer);
    glGenFramebuffers(1, &FBO_);
    glBindFramebuffer(GL_FRAMEBUFFER, FBO_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_->name(), 0);
    if (depthStencilFormat != 0) {
        glGenRenderbuffers(1, &depthRenderBufffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRenderBufffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, depthStencilFormat, static_cast<GLsizei>(pixelsWide),
                              static_cast<GLsizei>(pixelsHigh));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRenderBufffer_);
        if (depthStencilFormat == kDepth24Stencil8)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      depthRenderBufffer_);
    }
    // Drawing into an incomplete target draws nothing; say so rather than
    // leave the caller wondering.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        ccLog(CCLogLevel::Warning, CCLogItem::GL_FRAMEBUFFER_INCOMPLETE,
              "CCRenderTexture: %lux%lu, format %d", pixelsWide, pixelsHigh, static_cast<int>(format));

    texture_->setAliasTexParameters();
    // The sprite child displays the texture in the scene; it is also held in texture_, so the
    // texture outlives a later setSprite.
    sprite_ = CCSprite::spriteWithTexture(texture_.get());
    // Flipped vertically so that what was drawn into the framebuffer appears upright on screen.
    sprite_->setScaleY(-1);
    // Blend and opacity settings for premultiplied-alpha contents, matching what is drawn into the
    // texture.
    sprite_->setBlendFunc({GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
    sprite_->setOpacityModifyRGB(true);

    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(oldRenderBuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO_));
    autoDraw_ = false;
    // The sprite becomes an ordinary child; draw() skips it so the texture is never drawn into
    // itself.
    addChild(sprite_.get());
    return true;
}

// Zero handles were never created. Deletion needs the GL context current.
CCRenderTexture::~CCRenderTexture() {
    if (FBO_) glDeleteFramebuffers(1, &FBO_);
    if (depthRenderBufffer_) glDeleteRenderbuffers(1, &depthRenderBufffer_);
}

// Only the displayed sprite changes: the child added at init and texture_ stay as they are.
void CCRenderTexture::setSprite(CCSprite* sprite) {
    engine::markNeedsRedraw();
    sprite_ = retainRef(sprite);
}

void CCRenderTexture::setAutoDraw(bool autoDraw) noexcept {
    engine::markNeedsRedraw();
    autoDraw_ = autoDraw;
}

void CCRenderTexture::setClearColor(ccColor4F color) noexcept {
    engine::markNeedsRedraw();
    clearColor_ = color;
}

void CCRenderTexture::setClearDepth(float depth) noexcept {
    engine::markNeedsRedraw();
    clearDepth_ = depth;
}

void CCRenderTexture::setClearStencil(int stencil) noexcept {
    engine::markNeedsRedraw();
    clearStencil_ = stencil;
}

void CCRenderTexture::setClearFlags(GLbitfield flags) noexcept {
    engine::markNeedsRedraw();
    clearFlags_ = flags;
}

CGSize CCRenderTexture::textureContentInPixels() const {
    return texture_ ? texture_->contentSizeInPixels() : CGSizeZero;
}

// ---- drawing into the texture ------------------------------------------------------------

void CCRenderTexture::begin() {
    // Sprites drawn before go where they were drawn, not into the texture.
    ccgl::flushQuadBatch();
    matrixModeSelect(kMatrixModeProjection);
    matrixModePush();
    matrixModeSelect(kMatrixModeModelView);
    matrixModePush();
    const engine::Context& context = engine::context();
    // Re-applies the context's projection (0 when it gives none), so that the texture's ortho
    // below starts from the window projection.
    if (context.setProjection) context.setProjection(context.projection ? context.projection() : 0);

    // The viewport covers the content area in pixels, not a padded power-of-two size.
    const CGSize texSize = textureContentInPixels();
    glViewport(0, 0, static_cast<GLsizei>(texSize.width), static_cast<GLsizei>(texSize.height));
    const CGSize window = engine::winSizeInPixels();
    // Example: a 1024×768 window and a 256×256 texture give ratios 4 and 3. The ortho then spans
    // ±0.25 by ±1/3, so window pixels map one to one onto the texture from its lower-left corner.
    const auto wr = static_cast<float>(window.width / texSize.width);
    const auto hr = static_cast<float>(window.height / texSize.height);
    kmMat4 ortho;
    mat4MakeOrtho(&ortho, -1.0f / wr, 1.0f / wr, -1.0f / hr, 1.0f / hr, -1, 1);
    matrixModeMultiply(&ortho);

    // Recorded at every begin, so a render texture drawn inside another's begin/end returns to
    // that one at end().
    oldFBO_ = boundFramebuffer();
    glBindFramebuffer(GL_FRAMEBUFFER, FBO_);
}

void CCRenderTexture::end() {
    // Batched quads must be flushed while this framebuffer is still bound, or they would land in
    // the previous one.
    ccgl::flushQuadBatch();
    // New contents: drawn into a frame under way (automatic drawing renders
    // after its sprite showed the texture), they show in the next one.
    engine::markNeedsRedraw();
    engine::markNextFrameNeedsRedraw();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(oldFBO_));
    // Restores the window viewport that begin() replaced.
    if (const auto& setViewport = engine::context().setViewport) setViewport();
    // Pops in the same order begin() pushed, leaving both stacks balanced.
    matrixModeSelect(kMatrixModeProjection);
    matrixModePop();
    matrixModeSelect(kMatrixModeModelView);
    matrixModePop();
}

// Only the clear values named in flags are saved and replaced, so a colour-only clear leaves the
// depth and stencil clear values alone.
void CCRenderTexture::clearWith(ccColor4F color, float depthValue, int stencilValue, GLbitfield flags) {
    engine::markNeedsRedraw();
    GLfloat oldColor[4] = {0, 0, 0, 0};
    GLfloat oldDepth = 0;
    GLint oldStencil = 0;
    if (flags & GL_COLOR_BUFFER_BIT) {
        glGetFloatv(GL_COLOR_CLEAR_VALUE, oldColor);
        glClearColor(color.r, color.g, color.b, color.a);
    }
    if (flags & GL_DEPTH_BUFFER_BIT) {
        glGetFloatv(GL_DEPTH_CLEAR_VALUE, &oldDepth);
        glClearDepthf(depthValue);
    }
    if (flags & GL_STENCIL_BUFFER_BIT) {
        glGetIntegerv(GL_STENCIL_CLEAR_VALUE, &oldStencil);
        glClearStencil(stencilValue);
    }
    // Pending quads are drawn before the clear; flushed afterwards, they would land on top of the
    // cleared buffer.
    ccgl::flushQuadBatch();
    glClear(flags);
    // Restores the saved values so that later clears elsewhere are unaffected.
    if (flags & GL_COLOR_BUFFER_BIT) glClearColor(oldColor[0], oldColor[1], oldColor[2], oldColor[3]);
    if (flags & GL_DEPTH_BUFFER_BIT) glClearDepthf(oldDepth);
    if (flags & GL_STENCIL_BUFFER_BIT) glClearStencil(oldStencil);
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue,
                                     GLbitfield flags) {
    begin();
    clearWith({r, g, b, a}, depthValue, stencilValue, flags);
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a) {
    beginWithClear(r, g, b, a, 0, 0, GL_COLOR_BUFFER_BIT);
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue) {
    beginWithClear(r, g, b, a, depthValue, 0, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void CCRenderTexture::beginWithClear(float r, float g, float b, float a, float depthValue, int stencilValue) {
    beginWithClear(r, g, b, a, depthValue, stencilValue,
                   GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// A colour-only clear in its own begin/end pair.
void CCRenderTexture::clear(float r, float g, float b, float a) {
    beginWithClear(r, g, b, a);
    end();
}

// Wrapped in begin/end, so it clears this texture's depth buffer whatever framebuffer was bound.
void CCRenderTexture::clearDepth(float depthValue) {
    engine::markNeedsRedraw();
    begin();
    clearWith({}, depthValue, 0, GL_DEPTH_BUFFER_BIT);
    end();
}

// No begin() here, so it clears whatever framebuffer is bound.
void CCRenderTexture::clearStencil(int stencilValue) {
    engine::markNeedsRedraw();
    clearWith({}, 0, stencilValue, GL_STENCIL_BUFFER_BIT);
}

// ---- node ------------------------------------------------------------------------------

void CCRenderTexture::visit() {
    if (!visible()) return;
    matrixModePush();
    CCGridBase* grid = this->grid();
    // With an active grid, drawing goes through the grid's capture, and the ancestors' transforms
    // are applied first.
    const bool gridActive = grid && grid->active();
    if (gridActive) {
        grid->beforeDraw();
        transformAncestors();
    }
    transform();
    // The sprite shows the texture before draw() renders into it, so new automatic contents appear
    // in the following frame.
    if (sprite_) sprite_->visit();
    draw();
    if (gridActive) grid->afterDraw(this);
    matrixModePop();
    setOrderOfArrival(0);
}

void CCRenderTexture::draw() {
    if (!autoDraw_) return;
    begin();
    // Flags of 0 skip the clear, and each frame's drawing then builds on the previous contents.
    if (clearFlags_) clearWith(clearColor_, clearDepth_, clearStencil_, clearFlags_);
    sortAllChildren();
    // Children are sorted first so they render into the texture in z order.
    forEachChild([this](CCNode* child) {
        if (child != sprite_.get()) child->visit();
    });
    end();
}

CGSize CCRenderTexture::contentSize() const {
    return texture_ ? texture_->contentSize() : CGSizeZero;
}

// Ignored: the size always comes from the texture.
void CCRenderTexture::setContentSize(CGSize /*size*/) {}

// ---- reading back and saving -------------------------------------------------------------

std::optional<std::vector<std::uint8_t>> CCRenderTexture::readPixels() {
    const CGSize size = textureContentInPixels();
    const auto w = static_cast<std::size_t>(size.width), h = static_cast<std::size_t>(size.height);
    // A texture of zero size, or none at all, yields nothing rather than an empty buffer.
    if (w == 0 || h == 0) return std::nullopt;
    std::vector<std::uint8_t> read, upright;
    try {
        read.resize(w * h * 4);
        upright.resize(w * h * 4);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // begin() binds the framebuffer so that glReadPixels reads the texture, and end() restores the
    // previous state.
    begin();
    // Alignment 1 makes each row exactly w·4 bytes, matching the row stride used in the flip
    // below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE,
                 read.data());
    end();
    // GL reads bottom row first; an image starts at the top.
    const std::size_t row = w * 4;
    // Output row y takes read row h−1−y; with h = 2, row 0 takes row 1 and row 1 takes row 0.
    for (std::size_t y = 0; y < h; ++y)
        std::copy_n(read.data() + (h - 1 - y) * row, row, upright.data() + y * row);
    return upright;
}

std::optional<platform::Image> CCRenderTexture::newCGImage() {
    auto pixels = readPixels();
    if (!pixels) return std::nullopt;
    const CGSize size = textureContentInPixels();
    platform::Image image;
    image.width = static_cast<std::uint32_t>(size.width);
    image.height = static_cast<std::uint32_t>(size.height);
    image.hasAlpha = true;
    // Un-premultiplies with rounding: colour 64 at alpha 128 gives (64·255 + 64) / 128 = 128.
    // Alpha 0 and alpha 255 pixels are left as they are, which also avoids dividing by zero.
    for (std::size_t i = 0; i + 3 < pixels->size(); i += 4) {
        const unsigned alpha = (*pixels)[i + 3];
        for (std::size_t c = 0; c < 3 && alpha != 0 && alpha != 255; ++c)
            (*pixels)[i + c] =
                static_cast<std::uint8_t>(std::min(255u, ((*pixels)[i + c] * 255u + alpha / 2) / alpha));
    }
    image.pixels = std::move(*pixels);
    return image;
}

bool CCRenderTexture::saveToFile(std::string_view fileName) {
    return saveToFile(fileName, kCCImageFormatJPEG);
}

bool CCRenderTexture::saveToFile(std::string_view fileName, int format) {
    std::string why;
    // The path is checked before any pixels are read, and refusals are logged with the reason.
    const auto path = snapshotPath(fileName, &why);
    if (!path) {
        ccLog(CCLogLevel::Error, CCLogItem::RENDER_TEXTURE_SAVE_FAILED, "%.*s: %s",
              static_cast<int>(fileName.size()), fileName.data(), why.c_str());
        return false;
    }
    // An unknown format fails without a log entry.
    if (format != kCCImageFormatJPEG && format != kCCImageFormatPNG) return false;
    const auto pixels = readPixels();
    if (!pixels) return false;
    const CGSize size = textureContentInPixels();
    // The row stride is four bytes per pixel, as readPixels packs them.
    const platform::ImageView view{pixels->data(), static_cast<std::uint32_t>(size.width),
                                   static_cast<std::uint32_t>(size.height),
                                   static_cast<std::size_t>(size.width) * 4, true};
    const auto data = format == kCCImageFormatJPEG ? platform::encodeJPEG(view, kJPEGQuality, &why)
                                                   : platform::encodePNG(view, &why);
    if (!data) {
        ccLog(CCLogLevel::Error, CCLogItem::RENDER_TEXTURE_SAVE_FAILED, "%s", why.c_str());
        return false;
    }
    // The atomic write means a failed save does not leave a partial file at the target path.
    // Errors are logged with their text.
    const int error = platform::settings_file::writeAtomically(
        *path, std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (error != 0) {
        ccLog(CCLogLevel::Error, CCLogItem::RENDER_TEXTURE_SAVE_FAILED, "%s: %s", path->c_str(),
              platform::settings_file::saveErrorText(error).c_str());
        return false;
    }
    return true;
}
