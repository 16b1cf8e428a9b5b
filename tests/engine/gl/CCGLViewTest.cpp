// The GL view and its renderer on the headless backend: surface set-up and
// layout, the depth buffer, presenting, point conversions and touches.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/director/CCDirector.h"
#include "engine/gl/CCGLView.h"
#include "platform/core/RunLoop.h"
#include "platform/headless/HeadlessBackend.h"

namespace {

using platform::TouchPhase;

class GLView : public ::testing::Test {
protected:
    GLView() { platform::Backend::setCurrent(backend.get()); }
    ~GLView() override {
        platform::Backend::setCurrent(nullptr);
        platform::setCurrentDevice(platform::defaultDeviceProfile());
    }

    RefPtr<CCGLView> makeView(std::string_view format = kEAGLColorFormatRGB565, GLuint depth = 0) {
        const platform::Size screen = backend->viewBounds();
        return CCGLView::viewWithFrame(CGRectMake(0, 0, screen.width, screen.height), format, depth);
    }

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
    EXPECT_EQ(CCGLView::convertPixelFormat("EAGLColorFormat565"), GLuint(GL_RGB565));
    EXPECT_EQ(CCGLView::convertPixelFormat(kEAGLColorFormatRGBA8), GLuint(GL_RGBA8_OES));

    view->swapBuffers();
    EXPECT_EQ(backend->presentCount(), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLView, ALayoutSizesTheSurfaceToTheBoundsTimesTheScale) {
    const auto view = makeView(kEAGLColorFormatRGBA8);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(backend->colorFormat(), platform::ColorFormat::RGBA8);
    view->setContentScaleFactor(2); // not laid out yet: nothing happens until the layout
    EXPECT_EQ(backend->drawableSize(), (platform::PixelSize{320, 568}));
    ASSERT_TRUE(view->layoutSubviews());
    EXPECT_TRUE(CGSizeEqualToSize(view->surfaceSize(), CGSizeMake(640, 1136)));
    EXPECT_EQ(backend->drawableSize(), (platform::PixelSize{640, 1136}));

    const CGPoint far = view->convertPointFromViewToSurface(ccp(320, 568));
    EXPECT_TRUE(CGPointEqualToPoint(far, ccp(640, 1136)));
    const CGRect rect = view->convertRectFromViewToSurface(CGRectMake(10, 20, 30, 40));
    EXPECT_TRUE(CGRectEqualToRect(rect, CGRectMake(20, 40, 60, 80)));

    view->setContentScaleFactor(1); // laid out: a new scale lays it out again
    EXPECT_TRUE(CGSizeEqualToSize(view->surfaceSize(), CGSizeMake(320, 568)));
}

TEST_F(GLView, ADepthBufferIsAttachedAndResizedWithTheSurface) {
    const auto view = makeView(kEAGLColorFormatRGBA8, kCCDepthFormat24Stencil8);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->layoutSubviews());
    const GLuint depth = view->renderer()->depthBuffer();
    EXPECT_NE(depth, 0u);
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(GLuint(attached), depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(GLuint(attached), depth);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    view->setContentScaleFactor(2);
    GLint height = 0;
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    EXPECT_EQ(height, 1136);

    // Presenting discards the depth buffer where the driver can.
    EXPECT_TRUE(view->discardFramebufferSupported());
    view->swapBuffers();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLViewRenderer, UsesNoMoreSamplesThanTheDeviceAllows) {
    EXPECT_EQ(CCES2Renderer::samplesFor(8, 4), 4u);
    EXPECT_EQ(CCES2Renderer::samplesFor(2, 4), 2u);
    EXPECT_EQ(CCES2Renderer::samplesFor(4, 0), 0u);
}

// White triangle with a slanted edge over black, drawn with plain GL into
// whatever the view draws into; the pixels of the presented frame whose red
// lies strictly between 0 and 255 (partly covered).
int partlyCoveredPixels(platform::HeadlessBackend& backend) {
    const char* vs = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
    const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
    const GLuint program = glCreateProgram();
    for (const auto& [type, source] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    const platform::PixelSize size = backend.drawableSize();
    glViewport(0, 0, size.width, size.height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    const GLfloat triangle[] = {-0.8f, -0.7f, 0.7f, -0.8f, 0.1f, 0.9f};
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, triangle);
    glEnableVertexAttribArray(0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableVertexAttribArray(0);
    glUseProgram(0);
    glDeleteProgram(program);
    backend.present();
    const std::vector<std::uint8_t> pixels = backend.readPixels();
    int partly = 0;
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
    const platform::Size screen = backend->viewBounds();
    // Eight asked for where the driver offers four: four are used.
    const auto view =
        CCGLView::viewWithFrame(CGRectMake(0, 0, screen.width, screen.height), kEAGLColorFormatRGBA8,
                                kCCDepthFormat24Stencil8, false, true, 8);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->layoutSubviews());
    EXPECT_EQ(view->requestedSamples(), 8u);
    EXPECT_TRUE(view->multiSampling());
    EXPECT_EQ(view->renderer()->samplesToUse(), 4u);
    EXPECT_EQ(backend->samples(), 4);
    // The multisampled buffer carries the depth and stencil.
    EXPECT_EQ(view->renderer()->depthBuffer(), 0u);
    GLint depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    EXPECT_GE(depthBits, 16);
    EXPECT_EQ(stencilBits, 8);
    // The slanted edges are a few hundred pixels long: most of them partly covered.
    EXPECT_GT(partlyCoveredPixels(*backend), 200);
    view->swapBuffers();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLViewWithoutBackend, IsNull) {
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

    struct Entry {
        CCTouchPhase phase;
        CCTouchSet touches;
        std::size_t allTouches;
    };
    std::vector<Entry> entries;

private:
    void add(CCTouchPhase phase, const CCTouchSet& touches, const CCTouchEvent& event) {
        entries.push_back({phase, touches, event.allTouches.size()});
    }
};

TEST_F(GLView, EachFingerKeepsOneTouchFromBeganToEndedAndNothingArrivesWithoutADelegate) {
    const auto view = makeView();
    ASSERT_NE(view, nullptr);
    platform::RunLoop loop(backend->clock());
    loop.setEventSource(backend.get());
    TouchLog log;

    backend->scriptTouch(0.1, TouchPhase::Began, 1, {10, 20}); // before the delegate: dropped
    backend->scriptTouch(0.2, TouchPhase::Ended, 1, {10, 20});
    loop.runUntil(0.3);
    view->setTouchDelegate(&log);
    backend->scriptTouch(0.4, TouchPhase::Began, 2, {30, 40});
    backend->scriptTouches(0.5, TouchPhase::Began, {{3, {50, 60}}});
    backend->scriptTouch(0.6, TouchPhase::Moved, 2, {35, 45});
    backend->scriptTouches(0.7, TouchPhase::Ended, {{2, {35, 45}}, {3, {55, 65}}});
    loop.runUntil(1.0);
    view->setTouchDelegate(nullptr);

    ASSERT_EQ(log.entries.size(), 4u);
    const CCTouch* second = log.entries[0].touches.at(0).get();
    EXPECT_EQ(log.entries[0].phase, CCTouchPhase::Began);
    EXPECT_TRUE(CGPointEqualToPoint(second->locationInView(), ccp(35, 45))) << "the same object, updated";
    EXPECT_EQ(log.entries[2].phase, CCTouchPhase::Moved);
    EXPECT_EQ(log.entries[2].touches.at(0).get(), second);
    EXPECT_EQ(log.entries[2].allTouches, 2u);
    EXPECT_TRUE(CGPointEqualToPoint(second->previousLocationInView(), ccp(35, 45)));
    ASSERT_EQ(log.entries[3].touches.size(), 2u);
    EXPECT_EQ(log.entries[3].phase, CCTouchPhase::Ended);
    EXPECT_EQ(log.entries[3].touches[0].get(), second);
    EXPECT_EQ(log.entries[3].touches[1].get(), log.entries[1].touches.at(0).get());
    EXPECT_EQ(second->phase(), CCTouchPhase::Ended);
}

} // namespace
