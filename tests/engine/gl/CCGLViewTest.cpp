// The GL view and its renderer on the headless backend: surface set-up and
// layout, the depth buffer, presenting, point conversions and touches.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/CCCoder.h"
#include "engine/director/CCDirector.h"
#include "engine/gl/CCGLView.h"
#include "platform/core/RunLoop.h"
#include "platform/core/ccLog.h"
#include "platform/headless/HeadlessBackend.h"
#include "tests/support/GLPixels.h"

namespace {

using platform::TouchPhase;

// Each test gets its own headless backend built from the "phone" device profile. The constructor
// makes that backend current, so views created in the test draw through it. The backend member is
// initialised before the constructor body runs, so setCurrent is passed a live object.
class GLView : public ::testing::Test {
protected:
    GLView() { platform::Backend::setCurrent(backend.get()); }
    // The destructor body runs before the backend member is destroyed, so the current backend is
    // cleared while it still exists. The current device is then reset to the default profile, so
    // the next test starts from the same device.
    ~GLView() override {
        platform::Backend::setCurrent(nullptr);
        platform::setCurrentDevice(platform::defaultDeviceProfile());
    }

    // Makes a view whose frame starts at the origin and covers the backend's view bounds. The
    // defaults are RGB565 colour and a depth format of 0, the same settings the first test checks.
    RefPtr<CCGLView> makeView(std::string_view format = kEAGLColorFormatRGB565, GLuint depth = 0) {
        const platform::Size screen = backend->viewBounds();
        return CCGLView::viewWithFrame(CGRectMake(0, 0, screen.width, screen.height), format, depth);
    }

    // The profile is looked up by name. Every size the tests expect, such as 320 by 568 points,
    // comes from the backend's bounds.
    std::unique_ptr<platform::HeadlessBackend> backend =
        platform::HeadlessBackend::create({.device = platform::findDeviceProfile("phone")});
};

TEST_F(GLView, AViewWithAFrameDrawsRGB565WithoutADepthBuffer) {
    const auto view = makeView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->pixelFormat(), kEAGLColorFormatRGB565);
    EXPECT_EQ(view->depthFormat(), 0u);
    EXPECT_EQ(view->renderer()->depthBuffer(), 0u);
    EXPECT_FALSE(view->multiSampling());
    EXPECT_EQ(backend->colorFormat(), platform::ColorFormat::RGB565);
    EXPECT_TRUE(backend->hasContext());
    // The string form and the RGBA8 constant both map to GL sized formats: the 565 name to
    // GL_RGB565, and RGBA8 to the OES GL_RGBA8_OES.
    EXPECT_EQ(CCGLView::convertPixelFormat("EAGLColorFormat565"), GLuint(GL_RGB565));
    EXPECT_EQ(CCGLView::convertPixelFormat(kEAGLColorFormatRGBA8), GLuint(GL_RGBA8_OES));

    // A single swap presents exactly once and leaves no GL error pending.
    view->swapBuffers();
    EXPECT_EQ(backend->presentCount(), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLView, ALayoutSizesTheSurfaceToTheBoundsTimesTheScale) {
    const auto view = makeView(kEAGLColorFormatRGBA8);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(backend->colorFormat(), platform::ColorFormat::RGBA8);
    view->setContentScaleFactor(2); // not laid out yet: nothing happens until the layout
    // Before any layout, the drawable keeps the bounds at scale 1, whatever scale was set.
    EXPECT_EQ(backend->drawableSize(), (platform::PixelSize{320, 568}));
    // The layout applies the scale: 320 × 2 = 640 and 568 × 2 = 1136.
    ASSERT_TRUE(view->layoutSubviews());
    EXPECT_TRUE(CGSizeEqualToSize(view->surfaceSize(), CGSizeMake(640, 1136)));
    EXPECT_EQ(backend->drawableSize(), (platform::PixelSize{640, 1136}));

    // Converting a point from view to surface multiplies it by the scale. The view's far corner
    // (320, 568) therefore maps to the surface's far corner (640, 1136).
    const CGPoint far = view->convertPointFromViewToSurface(ccp(320, 568));
    EXPECT_TRUE(CGPointEqualToPoint(far, ccp(640, 1136)));
    // Origin and size are both scaled: (10, 20, 30, 40) at scale 2 becomes (20, 40, 60, 80).
    const CGRect rect = view->convertRectFromViewToSurface(CGRectMake(10, 20, 30, 40));
    EXPECT_TRUE(CGRectEqualToRect(rect, CGRectMake(20, 40, 60, 80)));

    view->setContentScaleFactor(1); // laid out: a new scale lays it out again
    // A scale of 1 brings the surface back to the bounds, 320 by 568, with no explicit layout
    // call.
    EXPECT_TRUE(CGSizeEqualToSize(view->surfaceSize(), CGSizeMake(320, 568)));
}

TEST_F(GLView, ADepthBufferIsAttachedAndResizedWithTheSurface) {
    // A 24-bit depth format with 8 bits of stencil. The test expects one render buffer to serve
    // both attachment points.
    const auto view = makeView(kEAGLColorFormatRGBA8, kCCDepthFormat24Stencil8);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->layoutSubviews());
    const GLuint depth = view->renderer()->depthBuffer();
    EXPECT_NE(depth, 0u);
    // These queries read the framebuffer that is bound after the layout. The test treats it as the
    // view's framebuffer, since the depth buffer name must show up on it.
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(GLuint(attached), depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    // The stencil attachment reports the same name as the depth attachment: one packed buffer, not
    // two.
    EXPECT_EQ(GLuint(attached), depth);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    // The view is already laid out, so this scale lays it out again. The depth buffer keeps its
    // name, and its height becomes 568 × 2 = 1136.
    view->setContentScaleFactor(2);
    GLint height = 0;
    // The depth render buffer is bound only to read its height. It stays bound afterwards, and
    // nothing later in the test depends on that binding.
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    EXPECT_EQ(height, 1136);

    // Presenting discards the depth buffer where the driver can.
    EXPECT_TRUE(view->discardFramebufferSupported());
    // The swap discards the depth buffer and then presents. Neither step may leave a GL error.
    view->swapBuffers();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Each case gives the smaller of the request and the device's maximum: 8 against 4 gives 4, 2
// against 4 gives 2, and a device offering 0 gives 0.
TEST(GLViewRenderer, UsesNoMoreSamplesThanTheDeviceAllows) {
    EXPECT_EQ(CCES2Renderer::samplesFor(8, 4), 4u);
    EXPECT_EQ(CCES2Renderer::samplesFor(2, 4), 2u);
    EXPECT_EQ(CCES2Renderer::samplesFor(4, 0), 0u);
}

// A program of the two sources with its position attribute "p" at 0.
GLuint linkedProgram(const char* vs, const char* fs) {
    // Compiles both shaders and links them into one program. The caller owns the returned name and
    // deletes it.
    const GLuint program = glCreateProgram();
    for (const auto& [type, source] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // Deleting an attached shader only flags it for deletion. GL keeps it until the program it
        // belongs to is deleted.
        glDeleteShader(shader);
    }
    // An attribute location only takes effect at link time, so "p" is bound to 0 before
    // glLinkProgram.
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    return program;
}

// White triangle with a slanted edge over black, drawn with plain GL into
// whatever the view draws into; the pixels of the presented frame whose red
// lies strictly between 0 and 255 (partly covered).
int partlyCoveredPixels(platform::HeadlessBackend& backend) {
    const char* vs = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
    const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
    const GLuint program = linkedProgram(vs, fs);
    const platform::PixelSize size = backend.drawableSize();
    // The viewport tracks the drawable, so the triangle covers the same part of the surface at any
    // scale or sample count.
    glViewport(0, 0, size.width, size.height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    // The three vertices are in clip space. None of the edges lines up with the pixel grid, so
    // each edge crosses pixels only partly.
    const GLfloat triangle[] = {-0.8f, -0.7f, 0.7f, -0.8f, 0.1f, 0.9f};
    // With no array buffer bound, the attribute pointer is read from client memory, straight from
    // the local array.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, triangle);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableVertexAttribArray(0);
    glUseProgram(0);
    glDeleteProgram(program);
    // The read comes after present, because readPixels returns the frame that was presented.
    backend.present();
    const std::vector<std::uint8_t> pixels = backend.readPixels();
    int partly = 0;
    // There are 4 bytes per pixel with red first, so a stride of 4 visits each red value. White on
    // black gives 0 outside the triangle and 255 inside. A value in between only appears where
    // some samples of a pixel were covered and others were not.
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        partly += pixels[i] > 0 && pixels[i] < 255 ? 1 : 0;
    return partly;
}

TEST_F(GLView, AMultisampledViewDrawsAntialiasedEdges) {
    {
        const auto single = makeView(kEAGLColorFormatRGBA8);
        ASSERT_NE(single, nullptr);
        ASSERT_TRUE(single->layoutSubviews());
        EXPECT_FALSE(single->multiSampling());
        EXPECT_EQ(backend->samples(), 0);
        EXPECT_EQ(partlyCoveredPixels(*backend), 0) << "one sample: each pixel is in or out";
    }
    // The multisampled view is built with the full argument list: depth format, no preserved back
    // buffer, no sharegroup, multisampling on, and 8 samples requested.
    const platform::Size screen = backend->viewBounds();
    // Eight asked for where the driver offers four: four are used.
    const auto view =
        CCGLView::viewWithFrame(CGRectMake(0, 0, screen.width, screen.height), kEAGLColorFormatRGBA8,
                                kCCDepthFormat24Stencil8, false, nullptr, true, 8);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->layoutSubviews());
    // The view keeps the request exactly as given. Only the renderer reduces it to what the device
    // allows.
    EXPECT_EQ(view->requestedSamples(), 8u);
    EXPECT_TRUE(view->multiSampling());
    EXPECT_EQ(view->renderer()->samplesToUse(), 4u);
    EXPECT_EQ(backend->samples(), 4);
    // The slanted edges are a few hundred pixels long: most of them partly covered.
    EXPECT_GT(partlyCoveredPixels(*backend), 200);
    view->swapBuffers();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The names a caller binds: the framebuffer shown and its colour buffer, and
// the multisampled framebuffer the frame is drawn into, whose window-system
// surface (an EGL pbuffer here) is GL's framebuffer 0 with no render-buffer
// name for its colour.
TEST_F(GLView, TheRendererAnswersTheGLNamesItDrawsInto) {
    struct Case {
        bool multiSampling;
        GLint samples;
    };
    // Each case pairs the multisampling flag with the GL_SAMPLES value its drawing framebuffer
    // should report.
    for (const Case c : {Case{false, 0}, Case{true, 4}}) {
        SCOPED_TRACE(c.multiSampling ? "multisampled" : "single-sampled");
        const platform::Size screen = backend->viewBounds();
        const auto view =
            CCGLView::viewWithFrame(CGRectMake(0, 0, screen.width, screen.height), kEAGLColorFormatRGBA8, 0,
                                    false, nullptr, c.multiSampling, 4);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->layoutSubviews());
        const CCES2Renderer* renderer = view->renderer();
        EXPECT_EQ(renderer->multiSampling(), c.multiSampling);
        // Each accessor spelling must answer the same name as its partner, so callers may use
        // either one.
        EXPECT_EQ(renderer->defaultFramebuffer(), renderer->defaultFrameBuffer());
        EXPECT_EQ(renderer->colorRenderbuffer(), renderer->colorRenderBuffer());
        EXPECT_EQ(renderer->msaaFramebuffer(), renderer->msaaFrameBuffer());
        EXPECT_EQ(renderer->msaaColorbuffer(), renderer->msaaColorBuffer());

        // The frame is drawn into the multisampled framebuffer, or into the
        // one that is shown.
        GLint bound = -1, samples = -1;
        // After the layout, the bound framebuffer is where the frame is drawn, and GL_SAMPLES
        // describes that framebuffer.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        glGetIntegerv(GL_SAMPLES, &samples);
        EXPECT_EQ(GLuint(bound),
                  c.multiSampling ? renderer->msaaFrameBuffer() : renderer->defaultFrameBuffer());
        EXPECT_EQ(samples, c.samples);
        // Both multisampled names are 0 even when multisampling is on. As the comment above the
        // test says, the multisampled surface is GL's framebuffer 0. In that case the binding
        // checked just before is 0 as well.
        EXPECT_EQ(renderer->msaaFrameBuffer(), 0u);
        EXPECT_EQ(renderer->msaaColorBuffer(), 0u);

        // The framebuffer shown is the backend's, with a colour render buffer
        // where its colour is one (multisampled, it is the resolve texture).
        ASSERT_NE(renderer->defaultFrameBuffer(), 0u);
        EXPECT_EQ(renderer->defaultFrameBuffer(), backend->framebuffer());
        // The shown framebuffer is bound only long enough to inspect its colour attachment. The
        // drawing binding is then restored, so later GL calls still reach the framebuffer the
        // frame is drawn into.
        glBindFramebuffer(GL_FRAMEBUFFER, renderer->defaultFrameBuffer());
        GLint type = 0, name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
        EXPECT_EQ(type, c.multiSampling ? GL_TEXTURE : GL_RENDERBUFFER);
        // When multisampled, the shown colour is a texture, so the renderer reports no colour
        // render buffer. The attachment still has a non-zero name.
        EXPECT_EQ(renderer->colorRenderBuffer(), c.multiSampling ? 0u : GLuint(name));
        EXPECT_NE(name, 0);
    }
}

// A depth test that only a depth buffer passes: a near red square, then a
// far blue one over it; what the centre pixel shows after the swap.
std::uint8_t blueAfterNearRedAndFarBlue(platform::HeadlessBackend& backend, CCGLView& view) {
    const char* vs = "attribute vec3 p; void main() { gl_Position = vec4(p, 1.0); }";
    const char* fs = "precision mediump float; uniform vec4 c; void main() { gl_FragColor = c; }";
    const GLuint program = linkedProgram(vs, fs);
    glUseProgram(program);
    const platform::PixelSize size = backend.drawableSize();
    glViewport(0, 0, size.width, size.height);
    // GL_LESS with depth cleared to 1 means a fragment is kept only where it is nearer than what
    // is already drawn.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(0);
    // The red square is drawn first at clip z −0.5, which is window depth 0.25 under the default
    // range. The blue square follows at z 0.5, window depth 0.75. With a depth buffer, 0.75 < 0.25
    // fails and blue stays 0. Without a depth buffer the depth test always passes, so blue covers
    // everything and reads 255.
    for (const auto& [z, red, blue] : {std::tuple{-0.5f, 1.0f, 0.0f}, std::tuple{0.5f, 0.0f, 1.0f}}) {
        const GLfloat square[] = {-1, -1, z, 1, -1, z, -1, 1, z, 1, 1, z};
        // The program is already in use, so the uniform set here applies to the draw that follows.
        glUniform4f(glGetUniformLocation(program, "c"), red, 0, blue, 1);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, square);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glDisableVertexAttribArray(0);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(0);
    glDeleteProgram(program);
    // The view's own swap is used, so whatever the renderer does there (resolving or discarding)
    // comes before the read.
    view.swapBuffers();
    const std::vector<std::uint8_t> pixels = backend.readPixels();
    // The centre pixel is at row height / 2, column width / 2, with 4 bytes per pixel. At 320 by
    // 568 that is (284 × 320 + 160) × 4 = 364160. Adding 2 selects the blue byte. Both squares
    // fill the viewport, so the row order does not matter here.
    const std::size_t centre =
        (std::size_t(size.height / 2) * std::size_t(size.width) + std::size_t(size.width / 2)) * 4;
    return pixels.at(centre + 2);
}

TEST_F(GLView, AMultisampledSurfaceHasTheDepthAndStencilOfTheDepthFormat) {
    struct Case {
        GLuint format;
        GLint depthBits;
        GLint stencilBits;
    };
    // Each depth format is paired with the depth and stencil bit counts the multisampled surface
    // should report.
    for (const Case c : {Case{kCCDepthFormatNone, 0, 0}, Case{kCCDepthFormat16, 16, 0},
                         Case{kCCDepthFormat24, 24, 0}, Case{kCCDepthFormat24Stencil8, 24, 8}}) {
        SCOPED_TRACE(c.format);
        const platform::Size screen = backend->viewBounds();
        const auto view = CCGLView::viewWithFrame(CGRectMake(0, 0, screen.width, screen.height),
                                                  kEAGLColorFormatRGBA8, c.format, false, nullptr, true, 4);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->layoutSubviews());
        ASSERT_TRUE(view->renderer()->multiSampling());
        // Drawn multisampled, no depth buffer of the renderer's own is attached.
        EXPECT_EQ(view->renderer()->depthBuffer(), 0u);
        GLint depthBits = -1, stencilBits = -1;
        // Both counts are read from the currently bound framebuffer, which is the one the frame is
        // drawn into.
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
        EXPECT_EQ(depthBits, c.depthBits);
        EXPECT_EQ(stencilBits, c.stencilBits);
        EXPECT_EQ(blueAfterNearRedAndFarBlue(*backend, *view), c.depthBits ? 0 : 255)
            << "the far square hides behind the near one exactly where there is a depth buffer";
    }
}

// glDiscardFramebufferEXT as the renderer calls it, through the backend.
struct DiscardCall {
    // The framebuffer bound when the discard was called. Each entry also records the counts at
    // that moment, so the discard can be placed relative to the resolve and the present.
    GLint framebuffer;
    std::vector<GLenum> attachments;
    long resolvesBefore;
    long presentsBefore;
};
// These are globals because the recorder is installed as a plain function pointer and cannot
// capture the test's state.
std::vector<DiscardCall> gDiscards;
platform::HeadlessBackend* gDiscardBackend = nullptr;

// Uses the GL calling convention, so it can stand in for the real entry point. It checks only the
// target, then records the binding, the attachments and the backend's two counters.
void GL_APIENTRY recordDiscard(GLenum target, GLsizei count, const GLenum* attachments) {
    EXPECT_EQ(target, GLenum(GL_FRAMEBUFFER));
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    gDiscards.push_back({bound, std::vector<GLenum>(attachments, attachments + count),
                         gDiscardBackend->resolveCount(), gDiscardBackend->presentCount()});
}

// At each swap the buffers the next frame does not need are discarded: the
// depth buffer, and, multisampled, the multisampled colour once resolved
// (never before: the resolve reads it). A view that keeps its frames
// discards nothing: the next frame draws over what is there.
TEST_F(GLView, TheSwapDiscardsWhatTheNextFrameDoesNotNeed) {
    struct Case {
        bool multiSampling;
        GLuint depthFormat;
        // An empty list means the swap must not call the discard function at all.
        std::vector<GLenum> attachments; // empty: no call
        bool preserveBackbuffer = false;
    };
    // The cases cover: no depth buffer (nothing to discard); a single-sampled depth buffer (its
    // attachment name); multisampled without depth (the EXT colour token); multisampled with depth
    // (colour, then the EXT depth token); and both preserved cases (nothing).
    const Case cases[] = {
        {false, 0, {}},
        {false, kCCDepthFormat24Stencil8, {GL_DEPTH_ATTACHMENT}},
        {true, 0, {GL_COLOR_EXT}},
        {true, kCCDepthFormat16, {GL_COLOR_EXT, GL_DEPTH_EXT}},
        {false, kCCDepthFormat24Stencil8, {}, true},
        {true, kCCDepthFormat16, {}, true},
    };
    // The backend pointer is set before the override, so the recorder never reads a null backend.
    gDiscardBackend = backend.get();
    // Replaces the address the backend hands out for glDiscardFramebufferEXT, so the renderer's
    // calls land in recordDiscard.
    backend->overrideProcAddress("glDiscardFramebufferEXT", reinterpret_cast<void*>(&recordDiscard));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.multiSampling << " " << c.depthFormat << " " << c.preserveBackbuffer);
        const platform::Size screen = backend->viewBounds();
        const auto view =
            CCGLView::viewWithFrame(CGRectMake(0, 0, screen.width, screen.height), kEAGLColorFormatRGBA8,
                                    c.depthFormat, c.preserveBackbuffer, nullptr, c.multiSampling, 4);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->layoutSubviews());
        ASSERT_TRUE(view->discardFramebufferSupported());
        GLint drawnInto = -1;
        // Records the framebuffer the frame is drawn into. The discard must name this one and not
        // the shown one.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawnInto);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Clears the records so that only this swap's discard calls are checked.
        gDiscards.clear();
        const long resolves = backend->resolveCount();
        const long presents = backend->presentCount();
        view->swapBuffers();

        // A single-sampled frame is never resolved. A multisampled one is resolved exactly once
        // per swap.
        EXPECT_EQ(backend->resolveCount(), resolves + (c.multiSampling ? 1 : 0)) << "resolved once a frame";
        EXPECT_EQ(backend->presentCount(), presents + 1);
        if (c.attachments.empty()) {
            EXPECT_TRUE(gDiscards.empty());
        } else {
            ASSERT_EQ(gDiscards.size(), 1u);
            EXPECT_EQ(gDiscards[0].framebuffer, drawnInto);
            EXPECT_EQ(gDiscards[0].attachments, c.attachments);
            // The resolve count at the time of the call already equals the count after the swap,
            // so the discard came after the resolve. For single-sampled cases the count never
            // moves.
            EXPECT_EQ(gDiscards[0].resolvesBefore, backend->resolveCount()) << "after the resolve";
            // The present count at the time of the call is still the count from before the swap,
            // so the discard came before the frame was shown.
            EXPECT_EQ(gDiscards[0].presentsBefore, presents) << "before the frame is shown";
        }
        const std::vector<std::uint8_t> pixels = backend->readPixels();
        ASSERT_FALSE(pixels.empty());
        // Byte 1 is the green channel of the first pixel. The frame was cleared to green, so a
        // discard before the resolve would show up here.
        EXPECT_EQ(pixels[1], 255) << "the frame shown is the one drawn";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // Puts the real entry point back so later tests discard normally.
    backend->overrideProcAddress("glDiscardFramebufferEXT", nullptr);
}

// A view that preserves its back buffer finds the last frame under the next
// one: a pixel drawn in one frame is still there after the swap and a frame
// that clears nothing, single- or multisampled.
TEST_F(GLView, APreservedBackbufferKeepsThePreviousFrameAcrossASwap) {
    const platform::Size screen = backend->viewBounds();
    for (const bool multiSampling : {false, true}) {
        SCOPED_TRACE(multiSampling);
        const auto view =
            CCGLView::viewWithFrame(CGRectMake(0, 0, screen.width, screen.height), kEAGLColorFormatRGBA8,
                                    kCCDepthFormat16, true, nullptr, multiSampling, 4);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->layoutSubviews());
        EXPECT_TRUE(view->preserveBackbuffer());
        EXPECT_TRUE(view->renderer()->preserveBackbuffer()) << "the request reaches the renderer";
        EXPECT_TRUE(view->renderer()->preservesBackbuffer()) << "and the backend keeps the frames";
        EXPECT_EQ(view->renderer()->multiSampling(), multiSampling);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // glFillPixel writes one pixel at (x, y) with the given red, green and blue.
        glFillPixel(10, 20, 1, 0, 0); // frame 1: one red pixel
        view->swapBuffers();
        // Nothing is cleared between the two frames. Frame 1's red pixel can only remain if the
        // swap kept the back buffer.
        glFillPixel(30, 40, 0, 1, 0); // frame 2: one green pixel, nothing cleared
        view->swapBuffers();
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        const platform::PixelSize size = backend->drawableSize();
        const std::vector<std::uint8_t> pixels = backend->readPixels(); // rows from the top
        ASSERT_EQ(pixels.size(), std::size_t(size.width) * std::size_t(size.height) * 4);
        // readPixels returns rows from the top, while GL's y counts from the bottom, so the row is
        // flipped. At a height of 568, y = 20 becomes row 547.
        const auto at = [&](int x, int y) {
            const std::size_t i =
                (std::size_t(size.height - 1 - y) * std::size_t(size.width) + std::size_t(x)) * 4;
            return std::tuple{pixels[i], pixels[i + 1], pixels[i + 2]};
        };
        EXPECT_EQ(at(10, 20), std::tuple(std::uint8_t{255}, std::uint8_t{0}, std::uint8_t{0}))
            << "frame 1's pixel survives the swap";
        EXPECT_EQ(at(30, 40), std::tuple(std::uint8_t{0}, std::uint8_t{255}, std::uint8_t{0}));
        // A pixel neither frame touched keeps the black of the first clear.
        EXPECT_EQ(at(50, 60), std::tuple(std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{0}));
    }
}

// A backend holds one context, so there is none to share objects with: a
// view given a sharegroup is not made, and the view already there keeps its
// context.
TEST_F(GLView, ASharegroupIsRefusedAndLeavesTheContextInPlace) {
    const auto first = makeView(kEAGLColorFormatRGBA8);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->layoutSubviews());
    // Captures log output from here on, so the refusals can be counted.
    CCLogCapture log;
    const platform::Size screen = backend->viewBounds();
    // The first view's context is passed as a sharegroup. The backend cannot share, so no view is
    // made and one refusal is logged.
    EXPECT_EQ(CCGLView::viewWithFrame(CGRectMake(0, 0, screen.width, screen.height), kEAGLColorFormatRGBA8, 0,
                                      false, first->context(), false, 0),
              nullptr);
    EXPECT_EQ(log.count(CCLogItem::GL_SHAREGROUP_REFUSED), 1u);
    // Asking the existing view to set up a surface with a sharegroup is refused the same way. The
    // count reaches 2 and the surface stays as it was.
    EXPECT_FALSE(first->setupSurfaceWithSharegroup(first->context()));
    EXPECT_EQ(log.count(CCLogItem::GL_SHAREGROUP_REFUSED), 2u);

    // The view's context is the backend object itself, which is why there is nothing to share
    // with.
    EXPECT_EQ(first->context(), backend.get());
    ASSERT_TRUE(first->makeContextCurrent());
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    first->swapBuffers();
    const std::vector<std::uint8_t> pixels = backend->readPixels();
    ASSERT_FALSE(pixels.empty());
    // Byte 0 is red. The red clear reaching the presented frame shows the context still draws
    // after both refusals.
    EXPECT_EQ(pixels[0], 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The view's multiSampling is the one asked for; a new surface uses it.
TEST_F(GLView, MultiSamplingAsSetIsUsedByTheNextSurface) {
    const platform::Size screen = backend->viewBounds();
    const auto view = CCGLView::viewWithFrame(CGRectMake(0, 0, screen.width, screen.height),
                                              kEAGLColorFormatRGBA8, 0, false, nullptr, false, 4);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->multiSampling());
    // Setting the flag changes only the view's record. The renderer keeps the surface it was built
    // with until a new one is set up.
    view->setMultiSampling(true);
    EXPECT_TRUE(view->multiSampling());
    EXPECT_FALSE(view->renderer()->multiSampling()) << "the surface made before stays as it was";
    // A null sharegroup is accepted and builds a new surface with the current flag and the 4
    // samples requested at creation.
    ASSERT_TRUE(view->setupSurfaceWithSharegroup(nullptr));
    ASSERT_TRUE(view->layoutSubviews());
    EXPECT_TRUE(view->renderer()->multiSampling());
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 4);
}

TEST_F(GLView, AViewReadFromAnArchiveHasItsFrameAndTheDefaultSurface) {
    // Registration lets the unarchiver create a CCGLView from the class name stored in the
    // archive.
    CCCoder::registerClass<CCGLView>();
    const auto original = CCGLView::viewWithFrame(CGRectMake(5, 6, 320, 568), kEAGLColorFormatRGBA8,
                                                  kCCDepthFormat16, false, nullptr, true, 4);
    ASSERT_NE(original, nullptr);
    std::string error;
    const std::optional<std::string> xml = CCCoder::archivedDataWithRootObject(original.get(), &error);
    ASSERT_TRUE(xml) << error;
    const RefPtr<CCObject> read = CCCoder::unarchiveObjectWithData(*xml, &error);
    const auto* view = dynamic_cast<CCGLView*>(read.get());
    ASSERT_NE(view, nullptr) << error;
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(5, 6, 320, 568)));
    // The read view has the default surface, not the original's RGBA8 colour, 16-bit depth and 4
    // samples. Only the frame is checked against the original.
    EXPECT_EQ(view->pixelFormat(), kEAGLColorFormatRGB565);
    EXPECT_EQ(view->depthFormat(), 0u);
    EXPECT_FALSE(view->multiSampling());
    EXPECT_EQ(view->requestedSamples(), 0u);
    ASSERT_NE(view->renderer(), nullptr);
    EXPECT_EQ(view->context(), backend.get());

    // An archive that is no view of some size is refused with a reason.
    const char* header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                         "<key>$archiver</key><string>CCKeyedArchiver</string>"
                         "<key>$version</key><integer>1</integer><key>root</key><dict>"
                         "<key>$class</key><string>CCGLView</string>";
    // Three cases: the frame fields are missing, the width is 0, or the width is stored as a
    // string instead of a real. Each must be refused, with "frame" in the error.
    for (const char* fields :
         {"", "<key>frame.width</key><real>0</real><key>frame.height</key><real>10</real>",
          "<key>frame.width</key><string>320</string><key>frame.height</key><real>10</real>"}) {
        SCOPED_TRACE(fields);
        error.clear();
        EXPECT_EQ(
            CCCoder::unarchiveObjectWithData(std::string(header) + fields + "</dict></dict></plist>", &error),
            nullptr);
        EXPECT_NE(error.find("frame"), std::string::npos) << error;
    }
}

TEST(GLViewWithoutBackend, IsNull) {
    // This test uses no fixture, so it clears the current backend itself before asking for a view.
    platform::Backend::setCurrent(nullptr);
    EXPECT_EQ(CCGLView::viewWithFrame(CGRectMake(0, 0, 320, 480)), nullptr);
}

// Records the touches the view hands on.
class TouchLog : public CCTouchDelegate {
public:
    void touchesBegan(const CCTouchSet& t, const CCTouchEvent& e) override { add(CCTouchPhase::Began, t, e); }
    void touchesMoved(const CCTouchSet& t, const CCTouchEvent& e) override { add(CCTouchPhase::Moved, t, e); }
    void touchesEnded(const CCTouchSet& t, const CCTouchEvent& e) override { add(CCTouchPhase::Ended, t, e); }
    void touchesCancelled(const CCTouchSet& t, const CCTouchEvent& e) override {
        add(CCTouchPhase::Cancelled, t, e);
    }

    // One delegate call: the phase, the touches passed in, and the size of the event's full touch
    // set at that moment.
    struct Entry {
        CCTouchPhase phase;
        CCTouchSet touches;
        std::size_t allTouches;
    };
    std::vector<Entry> entries;

private:
    // Stores the touch set as given. Assertions later compare the touch objects by pointer, across
    // calls.
    void add(CCTouchPhase phase, const CCTouchSet& touches, const CCTouchEvent& event) {
        entries.push_back({phase, touches, event.allTouches.size()});
    }
};

TEST_F(GLView, EachFingerKeepsOneTouchFromBeganToEndedAndNothingArrivesWithoutADelegate) {
    const auto view = makeView();
    ASSERT_NE(view, nullptr);
    // The run loop uses the backend's clock and takes its events from the backend, so scripted
    // touches are delivered by time.
    platform::RunLoop loop(backend->clock());
    loop.setEventSource(backend.get());
    TouchLog log;

    backend->scriptTouch(0.1, TouchPhase::Began, 1, {10, 20}); // before the delegate: dropped
    backend->scriptTouch(0.2, TouchPhase::Ended, 1, {10, 20});
    // Runs past the first finger's Began and Ended. Both are delivered while no delegate is set.
    loop.runUntil(0.3);
    view->setTouchDelegate(&log);
    // Finger 2 goes down at 0.4 and finger 3 at 0.5. Finger 2 moves at 0.6, and both lift together
    // at 0.7. Four calls are expected: Began(2), Began(3), Moved(2) and Ended(2, 3).
    backend->scriptTouch(0.4, TouchPhase::Began, 2, {30, 40});
    backend->scriptTouches(0.5, TouchPhase::Began, {{3, {50, 60}}});
    backend->scriptTouch(0.6, TouchPhase::Moved, 2, {35, 45});
    backend->scriptTouches(0.7, TouchPhase::Ended, {{2, {35, 45}}, {3, {55, 65}}});
    loop.runUntil(1.0);
    view->setTouchDelegate(nullptr);

    ASSERT_EQ(log.entries.size(), 4u);
    // The touch object for finger 2. Entries hold it by pointer, so its state is read after all
    // the events.
    const CCTouch* second = log.entries[0].touches.at(0).get();
    EXPECT_EQ(log.entries[0].phase, CCTouchPhase::Began);
    // The touch is read after the whole run, and by then it has finger 2's last location.
    EXPECT_TRUE(CGPointEqualToPoint(second->locationInView(), ccp(35, 45))) << "the same object, updated";
    EXPECT_EQ(log.entries[2].phase, CCTouchPhase::Moved);
    EXPECT_EQ(log.entries[2].touches.at(0).get(), second);
    // Fingers 2 and 3 are both down at the move, so the event's full set holds 2.
    EXPECT_EQ(log.entries[2].allTouches, 2u);
    // Finger 2 ended at the spot it moved to, so after the Ended the previous location is also
    // (35, 45).
    EXPECT_TRUE(CGPointEqualToPoint(second->previousLocationInView(), ccp(35, 45)));
    ASSERT_EQ(log.entries[3].touches.size(), 2u);
    EXPECT_EQ(log.entries[3].phase, CCTouchPhase::Ended);
    EXPECT_EQ(log.entries[3].touches[0].get(), second);
    // The second touch in the Ended set is the object finger 3 began with.
    EXPECT_EQ(log.entries[3].touches[1].get(), log.entries[1].touches.at(0).get());
    EXPECT_EQ(second->phase(), CCTouchPhase::Ended);
}

// A backend holds one context: a view made after another replaces its
// context. The first view, multisampled or with a depth buffer of its own,
// then draws nothing, and going leaves the newer view's context, depth
// buffer and touches alone.
TEST_F(GLView, AViewWhoseContextWasReplacedLeavesTheNewerViewsContextAlone) {
    struct Case {
        bool multiSampling;
        GLuint depthFormat;
    };
    // Both cases give the first view a depth format. Multisampled, its depth comes with the
    // surface. Single-sampled, it has a depth buffer of its own.
    for (const Case c : {Case{true, kCCDepthFormat16}, Case{false, kCCDepthFormat16}}) {
        SCOPED_TRACE(c.multiSampling ? "multisampled first" : "single-sampled first");
        const platform::Size screen = backend->viewBounds();
        RefPtr<CCGLView> first =
            CCGLView::viewWithFrame(CGRectMake(0, 0, screen.width, screen.height), kEAGLColorFormatRGBA8,
                                    c.depthFormat, false, nullptr, c.multiSampling, 4);
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(first->layoutSubviews());
        // Making and laying out a second view takes over the backend's single context.
        const auto second = makeView(kEAGLColorFormatRGBA8, kCCDepthFormat16);
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(second->layoutSubviews());
        const GLuint depth = second->renderer()->depthBuffer();
        ASSERT_NE(depth, 0u);

        EXPECT_FALSE(first->renderer()->hasContext());
        EXPECT_TRUE(second->renderer()->hasContext());
        EXPECT_FALSE(first->makeContextCurrent());
        // The view whose context was replaced can neither make it current nor lay out, and its
        // shown framebuffer reads 0.
        EXPECT_FALSE(first->layoutSubviews());
        EXPECT_EQ(first->renderer()->defaultFrameBuffer(), 0u);
        const long presents = backend->presentCount();
        first->swapBuffers();
        EXPECT_EQ(backend->presentCount(), presents) << "the newer view's frame is not the first's to show";
        TouchLog log;
        second->setTouchDelegate(&log);
        // Releases the first view while the second still exists. What follows checks that this
        // left the second view's state alone.
        first = nullptr;

        ASSERT_TRUE(backend->hasContext());
        ASSERT_TRUE(second->makeContextCurrent());
        // The second view's depth buffer name is still a render buffer in the context now current.
        EXPECT_TRUE(glIsRenderbuffer(depth)) << "a depth buffer of the same name in the newer context";
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        second->swapBuffers();
        const std::vector<std::uint8_t> pixels = backend->readPixels();
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(pixels[1], 255);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Touches are scripted at the current virtual time and delivered by polling directly, with
        // no run loop.
        const double now = backend->virtualClock().now();
        backend->scriptTouch(now, TouchPhase::Began, 1, {10, 20});
        backend->scriptTouch(now, TouchPhase::Ended, 1, {10, 20});
        backend->pollEvents();
        EXPECT_EQ(log.entries.size(), 2u) << "the newer view keeps its touches";
        second->setTouchDelegate(nullptr);
    }
}

} // namespace
