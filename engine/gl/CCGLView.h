#pragma once
// The view the engine draws on, and its renderer.
//
// CCGLView stands for the application's one GL-backed view. Its surface is
// the platform backend's drawable (platform::Backend, the backend current
// when the view is made): a framebuffer object of the view's bounds × the
// content scale, made together with the OpenGL ES 2.0 context by the view's
// CCES2Renderer. The director draws into it every frame and calls
// swapBuffers() to show it; after every layout the view asks the director to
// reshape its projection; the backend's touches reach the view, which keeps
// one CCTouch per finger from began to ended and passes each phase to its
// touch delegate (the director's dispatcher).
//
// One context per backend, so a view made while another lives takes the
// other's context: every texture, shader program and buffer made in it goes.
// Once a frame made in a context has been shown, a new surface (a view made,
// or this one set up again) is refused (GL_CONTEXT_IN_USE in the log) and
// the context in place stays: the frames after would be black. A program
// gives the view its settings before the first frame (the engine host's
// HostSettings carry them).
//
// Layout: the platform lays a view out when it is first shown and whenever
// its content scale changes; here whoever shows the view calls
// layoutSubviews() once, and setContentScaleFactor() lays it out again.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include <GLES2/gl2.h>

#include "engine/core/CCCoding.h"
#include "engine/core/CCObject.h"
#include "engine/core/CCTouch.h"
#include "engine/core/ccTypes.h"
#include "platform/core/Platform.h"

// The colour-format names of the view's drawable.
inline constexpr const char* kEAGLColorFormatRGB565 = "EAGLColorFormat565";
inline constexpr const char* kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";

// Depth formats of the view's surface (0: no depth buffer).
inline constexpr GLuint kCCDepthFormatNone = 0;
inline constexpr GLuint kCCDepthFormat16 = 0x81A5;         // GL_DEPTH_COMPONENT16
inline constexpr GLuint kCCDepthFormat24 = 0x81A6;         // GL_DEPTH_COMPONENT24_OES
inline constexpr GLuint kCCDepthFormat24Stencil8 = 0x88F0; // GL_DEPTH24_STENCIL8_OES

// The group of GL objects (textures, buffers, programs) a new context would
// share with the context of this backend. A backend holds one context, and a
// new one replaces it, so there is never another context to share with: a
// renderer given a sharegroup refuses to start (GL_SHAREGROUP_REFUSED in the
// log) rather than draw without the objects its caller expects to find.
using CCGLSharegroup = platform::Backend;

// Creates the GL context and keeps the drawable's buffers: the colour buffer
// the backend provides, and a depth buffer of its own when asked for one.
//
// Multisampled drawing: OpenGL ES 2.0 here has no multisampled render
// buffers, so the backend provides the multisampled buffer the frame is drawn
// into (an EGL pbuffer headless, the window itself on the window backend),
// with the depth and stencil of the depth format, and resolves it into the
// drawable. The renderer asks for the requested samples with the context
// (held to the configuration's maximum where a GL extension states one) and
// uses what the backend gave: samplesToUse() and multiSampling() answer,
// again after every layout. Where the backend draws single-sampled (it says
// so in the log) the renderer attaches its own depth buffer as without
// multisampling.
//
// The GL names below are those in use; a window-system surface's framebuffer
// is GL's 0 and its colour buffer has no render-buffer name, so the
// multisampled buffers of both backends answer 0.
class CCES2Renderer : public CCObject {
public:
    // nullptr (with the reason in `error`) when there is a sharegroup, the
    // backend's context in place has shown frames, or the backend cannot
    // make the context or its drawable.
    static RefPtr<CCES2Renderer> rendererWithDepthFormat(platform::Backend* backend, GLuint depthFormat,
                                                         GLuint pixelFormat, CCGLSharegroup* sharegroup,
                                                         bool multiSampling, unsigned requestedSamples,
                                                         std::string* error = nullptr,
                                                         bool preserveBackbuffer = false);

    CCES2Renderer() = default;
    // `preserveBackbuffer`: the frame drawn stays for the next one (the
    // backend is asked to keep it, and present() discards nothing).
    virtual bool initWithDepthFormat(platform::Backend* backend, GLuint depthFormat, GLuint pixelFormat,
                                     CCGLSharegroup* sharegroup, bool multiSampling,
                                     unsigned requestedSamples, bool preserveBackbuffer = false);

    // After every layout of the view: sizes the drawable to the view's bounds
    // × content scale and the depth buffer with it. False when the
    // framebuffer is not complete.
    bool resizeFromLayer();
    CGSize backingSize() const { return CGSizeMake(backingWidth_, backingHeight_); }

    // Whether the context the renderer made is still the backend's: a view
    // made since replaces it (a backend holds one), after which the renderer
    // draws nothing, answers no GL names and, going, leaves the newer
    // context alone.
    bool hasContext() const;
    // Makes the renderer's context current; false without one.
    bool makeCurrent();
    platform::Backend* context() const noexcept { return backend_; }
    // The framebuffer that is shown (0 where it is the window's own).
    GLuint defaultFrameBuffer() const;
    GLuint defaultFramebuffer() const { return defaultFrameBuffer(); }
    // Its colour render buffer (0 where the colour is a texture or the
    // window's own).
    GLuint colorRenderBuffer() const;
    GLuint colorRenderbuffer() const { return colorRenderBuffer(); }
    // The multisampled framebuffer the frame is drawn into (0 without
    // multisampling, and for a window-system surface).
    GLuint msaaFrameBuffer() const noexcept { return msaaFramebuffer_; }
    GLuint msaaFramebuffer() const noexcept { return msaaFramebuffer_; }
    GLuint msaaColorBuffer() const noexcept { return msaaColorbuffer_; }
    GLuint msaaColorbuffer() const noexcept { return msaaColorbuffer_; }
    GLuint depthBuffer() const noexcept { return depthBuffer_; }
    GLuint depthFormat() const noexcept { return depthFormat_; }
    GLuint pixelFormat() const noexcept { return pixelFormat_; }
    // The frame is drawn into a multisampled buffer and resolved at each swap.
    bool multiSampling() const noexcept { return multiSampling_; }
    // Asked to keep the frame for the next one; preservesBackbuffer() says
    // whether the backend does (after every layout: a window may keep its
    // back buffer where it is the drawable, and the drawable may change).
    bool preserveBackbuffer() const noexcept { return preserveBackbuffer_; }
    bool preservesBackbuffer() const { return hasContext() && backend_->preservesBackbuffer(); }
    unsigned samplesToUse() const noexcept { return samplesToUse_; }
    // The samples a renderer uses: the request, held to what the device allows.
    static unsigned samplesFor(unsigned requested, unsigned allowed) noexcept {
        return requested < allowed ? requested : allowed;
    }

    // Resolves a multisampled frame, discards what the next frame does not
    // need where the driver offers that (`discard`: the configuration says
    // so), and shows the drawable.
    bool presentRenderbuffer(bool discard);

    const std::string& error() const noexcept { return error_; }
    std::string description() const override;

protected:
    ~CCES2Renderer() override;

private:
    void useBackendSamples();

    platform::Backend* backend_ = nullptr;
    std::uint64_t contextSerial_ = 0; // the backend's number for the context made here
    GLint backingWidth_ = 0;
    GLint backingHeight_ = 0;
    unsigned samplesToUse_ = 0;
    bool multiSampling_ = false;
    bool multiSamplingAsked_ = false;
    bool preserveBackbuffer_ = false;
    GLuint depthFormat_ = 0;
    GLuint pixelFormat_ = 0;
    GLuint depthBuffer_ = 0;
    GLuint msaaFramebuffer_ = 0;
    GLuint msaaColorbuffer_ = 0;
    void* discardFramebuffer_ = nullptr; // glDiscardFramebufferEXT, from the backend
    std::string error_;
};

class CCGLView : public CCObject, public CCCoding {
public:
    // RGB565, no depth buffer, no retained backing, no sharegroup, no
    // multisampling.
    static RefPtr<CCGLView> viewWithFrame(CGRect frame);
    static RefPtr<CCGLView> viewWithFrame(CGRect frame, std::string_view pixelFormat);
    static RefPtr<CCGLView> viewWithFrame(CGRect frame, std::string_view pixelFormat, GLuint depthFormat);
    static RefPtr<CCGLView> viewWithFrame(CGRect frame, std::string_view pixelFormat, GLuint depthFormat,
                                          bool preserveBackbuffer, CCGLSharegroup* sharegroup,
                                          bool multiSampling, unsigned numberOfSamples);

    CCGLView() = default;
    virtual bool initWithFrame(CGRect frame);
    virtual bool initWithFrame(CGRect frame, std::string_view pixelFormat);
    // The designated initialiser: false when there is no backend or the
    // surface cannot be set up (error() says why).
    virtual bool initWithFrame(CGRect frame, std::string_view pixelFormat, GLuint depthFormat,
                               bool preserveBackbuffer, CCGLSharegroup* sharegroup, bool multiSampling,
                               unsigned numberOfSamples);
    // A view read from an archive (CCCoder.h; register the class first with
    // CCCoder::registerClass<CCGLView>()): its frame, under "frame.x",
    // "frame.y", "frame.width" and "frame.height", with the settings of
    // initWithFrame(frame). An archive without a frame of positive size, or a
    // surface that cannot be set up, refuses the reading.
    bool initWithCoder(CCCoder* coder) override;
    void encodeWithCoder(CCCoder* coder) const override;

    // Makes the renderer (the GL context and the drawable) with the view's
    // settings; false (error() says why) when it cannot, when given a
    // sharegroup (see CCGLSharegroup), or when the context in place has
    // shown frames (which stays, with this view's renderer).
    bool setupSurfaceWithSharegroup(CCGLSharegroup* sharegroup);

    // "EAGLColorFormat565" is GL_RGB565; any other name GL_RGBA8_OES.
    static GLuint convertPixelFormat(std::string_view pixelFormat);

    // Sizes the surface to the bounds × content scale and has the shared
    // director reshape its projection. False (and no reshape) when the
    // framebuffer is not complete.
    bool layoutSubviews();
    // Presents the frame.
    void swapBuffers();
    // Whether the window lost what it showed since the last question
    // (exposed, resized): the next frame is drawn whatever changed. Answers
    // and clears.
    bool takeNeedsDisplay() {
        return renderer_ && renderer_->hasContext() && renderer_->context()->takeNeedsDisplay();
    }
    // The same question, left unanswered for the frame that draws.
    bool needsDisplay() const {
        return renderer_ && renderer_->hasContext() && renderer_->context()->needsDisplay();
    }
    void lockOpenGLContext() {}
    void unlockOpenGLContext() {}
    // Makes the view's GL context current; false without one.
    bool makeContextCurrent();

    CGPoint convertPointFromViewToSurface(CGPoint point) const;
    CGRect convertRectFromViewToSurface(CGRect rect) const;

    // The view's touches, passed unchanged to the touch delegate; dropped
    // while there is none.
    void touchesBegan(const CCTouchSet& touches, const CCTouchEvent& event);
    void touchesMoved(const CCTouchSet& touches, const CCTouchEvent& event);
    void touchesEnded(const CCTouchSet& touches, const CCTouchEvent& event);
    void touchesCancelled(const CCTouchSet& touches, const CCTouchEvent& event);
    // The backend's touches of one phase: each finger keeps its CCTouch.
    void handleTouches(platform::TouchPhase phase, std::span<const platform::Touch> touches);

    CGRect frame() const noexcept { return frame_; }
    CGRect bounds() const noexcept { return CGRectMake(0, 0, frame_.size.width, frame_.size.height); }
    // Drawable pixels per point; setting it lays the view out again once it
    // has been laid out.
    double contentScaleFactor() const;
    void setContentScaleFactor(double scale);
    // The surface in pixels after the last layout.
    CGSize surfaceSize() const noexcept { return size_; }
    const std::string& pixelFormat() const noexcept { return pixelformat_; }
    GLuint depthFormat() const noexcept { return depthFormat_; }
    // Asked for at creation; the renderer's preservesBackbuffer() says
    // whether the frames are kept.
    bool preserveBackbuffer() const noexcept { return preserveBackbuffer_; }
    CCTouchDelegate* touchDelegate() const noexcept { return touchDelegate_; }
    // Not kept alive: the delegate clears itself before it goes.
    void setTouchDelegate(CCTouchDelegate* delegate) noexcept { touchDelegate_ = delegate; }
    platform::Backend* context() const noexcept { return renderer_ ? renderer_->context() : nullptr; }
    CCES2Renderer* renderer() const noexcept { return renderer_.get(); }
    // Multisampling as asked for (the renderer's multiSampling() says whether
    // the frames are drawn so); a change is used by the next
    // setupSurfaceWithSharegroup().
    bool multiSampling() const noexcept { return multiSampling_; }
    void setMultiSampling(bool multiSampling) noexcept { multiSampling_ = multiSampling; }
    // The samples asked for at creation (the renderer's samplesToUse() says
    // how many it draws with).
    unsigned requestedSamples() const noexcept { return requestedSamples_; }
    bool discardFramebufferSupported() const noexcept { return discardFramebufferSupported_; }

    const std::string& error() const noexcept { return error_; }
    std::string description() const override;

protected:
    ~CCGLView() override;

private:
    RefPtr<CCES2Renderer> renderer_;
    std::string pixelformat_;
    GLuint depthFormat_ = 0;
    bool preserveBackbuffer_ = false;
    CGRect frame_;
    CGSize size_;
    bool discardFramebufferSupported_ = false;
    CCTouchDelegate* touchDelegate_ = nullptr;
    unsigned requestedSamples_ = 0;
    bool multiSampling_ = false;
    bool laidOut_ = false;
    std::map<std::uint64_t, RefPtr<CCTouch>> activeTouches_; // by the platform's touch id
    // The backend given the touch handler, and its context serial then.
    platform::Backend* touchBackend_ = nullptr;
    std::uint64_t touchContextSerial_ = 0;
    std::string error_;
};
