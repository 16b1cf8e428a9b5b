#include "engine/gl/CCGLView.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/core/CCCoder.h"
#include "engine/core/ccEngineContext.h"
#include "engine/core/ccFormat.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/gl/ccGLError.h"
#include "engine/gl/ccQuadBatch.h"
#include "platform/core/ccLog.h"

namespace {

CCTouchPhase enginePhase(platform::TouchPhase phase) {
    switch (phase) {
    case platform::TouchPhase::Began:
        return CCTouchPhase::Began;
    case platform::TouchPhase::Moved:
        return CCTouchPhase::Moved;
    case platform::TouchPhase::Ended:
        return CCTouchPhase::Ended;
    case platform::TouchPhase::Cancelled:
        return CCTouchPhase::Cancelled;
    }
    return CCTouchPhase::Cancelled;
}

// The context whose renderer has shown a frame. Replacing it would lose
// every texture, shader program and buffer the engine has made in it, and
// every frame after would be black.
struct ShownContext {
    const platform::Backend* backend = nullptr;
    std::uint64_t serial = 0;
};
ShownContext gShownContext;

// False, with the reason said and in `error`, where a new context would
// replace one that has shown frames.
bool mayReplaceContext(const platform::Backend* backend, std::string* error) {
    if (!backend || !backend->hasContext() || gShownContext.backend != backend ||
        gShownContext.serial != backend->contextSerial())
        return true;
    *error = "the GL context in place has drawn frames, and a new one would lose every texture, shader "
             "program and buffer made in it: give the view its settings before the first frame (the "
             "engine host's preserveBackbuffer and samples)";
    ccLog(CCLogLevel::Error, CCLogItem::GL_CONTEXT_IN_USE, "CCGLView: %s", error->c_str());
    return false;
}

} // namespace

// ---- renderer ---------------------------------------------------------------------

namespace {

struct DepthBits {
    int depth = 0;
    int stencil = 0;
};

// The bits a multisampled buffer needs for a depth format; an unknown
// format gets the depth every ES 2.0 device has.
DepthBits depthBitsFor(GLuint depthFormat) {
    switch (depthFormat) {
    case 0:
        return {};
    case GL_DEPTH_COMPONENT24_OES:
        return {24, 0};
    case GL_DEPTH24_STENCIL8_OES:
        return {24, 8};
    default:
        return {16, 0};
    }
}

// glDiscardFramebufferEXT of the bound framebuffer's colour and/or depth:
// a window-system framebuffer (0) names its buffers differently from a
// framebuffer object.
void discardAttachments(void* function, bool color, bool depth) {
    const auto discard = reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(function);
    if (!discard || (!color && !depth)) return;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLenum attachments[2];
    GLsizei count = 0;
    if (color) attachments[count++] = bound ? GL_COLOR_ATTACHMENT0 : GL_COLOR_EXT;
    if (depth) attachments[count++] = bound ? GL_DEPTH_ATTACHMENT : GL_DEPTH_EXT;
    discard(GL_FRAMEBUFFER, count, attachments);
}

} // namespace

RefPtr<CCES2Renderer> CCES2Renderer::rendererWithDepthFormat(platform::Backend* backend, GLuint depthFormat,
                                                             GLuint pixelFormat, CCGLSharegroup* sharegroup,
                                                             bool multiSampling, unsigned requestedSamples,
                                                             std::string* error, bool preserveBackbuffer) {
    RefPtr<CCES2Renderer> renderer = makeRef<CCES2Renderer>();
    if (!renderer->initWithDepthFormat(backend, depthFormat, pixelFormat, sharegroup, multiSampling,
                                       requestedSamples, preserveBackbuffer)) {
        if (error) *error = renderer->error();
        return nullptr;
    }
    return renderer;
}

bool CCES2Renderer::initWithDepthFormat(platform::Backend* backend, GLuint depthFormat, GLuint pixelFormat,
                                        CCGLSharegroup* sharegroup, bool multiSampling,
                                        unsigned requestedSamples, bool preserveBackbuffer) {
    if (!backend) {
        error_ = "no platform backend to draw on";
        return false;
    }
    // Refused before anything is made: the backend's one context may be
    // another view's, which a new context would replace.
    if (sharegroup) {
        error_ = "a backend holds one GL context: there is none to share objects with";
        ccLog(CCLogLevel::Error, CCLogItem::GL_SHAREGROUP_REFUSED, "CCES2Renderer: %s", error_.c_str());
        return false;
    }
    if (!mayReplaceContext(backend, &error_)) return false;
    platform::ContextDesc desc;
    desc.colorFormat =
        pixelFormat == GL_RGB565 ? platform::ColorFormat::RGB565 : platform::ColorFormat::RGBA8;
    desc.depthBuffer = depthFormat != 0;
    desc.preserveBackbuffer = preserveBackbuffer;
    // The multisampled buffers are the backend's (ES 2.0 has no multisampled
    // render buffers of its own here): it is asked for them with the context,
    // held to the device's limit where a GL multisample extension states one
    // (known once a context has existed); without one the backend offers what
    // it can, never more than asked.
    if (multiSampling) {
        const auto allowed =
            static_cast<unsigned>(std::max(0, CCConfiguration::sharedConfiguration()->maxSamplesAllowed()));
        desc.samples = static_cast<int>(
            std::min(allowed ? samplesFor(requestedSamples, allowed) : requestedSamples, 64u));
        const DepthBits bits = depthBitsFor(depthFormat);
        desc.depthSize = bits.depth;
        desc.stencilSize = bits.stencil;
    }
    if (!backend->createContext(desc) || !backend->makeCurrent()) {
        error_ = backend->error().empty() ? "the GL context cannot be made current" : backend->error();
        backend->destroyContext();
        return false;
    }
    backend_ = backend;
    contextSerial_ = backend->contextSerial();
    // The discard entry point is an extension's: GL does not export it, and
    // only the backend that made the context knows how to ask its driver.
    discardFramebuffer_ = backend->getProcAddress("glDiscardFramebufferEXT");
    depthFormat_ = depthFormat;
    pixelFormat_ = pixelFormat;
    multiSamplingAsked_ = multiSampling;
    preserveBackbuffer_ = preserveBackbuffer;
    useBackendSamples();
    return true;
}

void CCES2Renderer::useBackendSamples() {
    // What the backend gives, which may change with the drawable's size (a
    // window is multisampled only where it is the drawable itself).
    const int samples = multiSamplingAsked_ ? backend_->samples() : 0;
    samplesToUse_ = samples > 1 ? static_cast<unsigned>(samples) : 0;
    multiSampling_ = samplesToUse_ > 1;
}

CCES2Renderer::~CCES2Renderer() {
    // A context made since for another view took the place of this one's,
    // and with it the depth buffer: nothing on the backend is this one's.
    if (!hasContext()) return;
    if (gShownContext.backend == backend_ && gShownContext.serial == contextSerial_) gShownContext = {};
    // The depth buffer belongs to the renderer's own context: delete it there.
    if (depthBuffer_ && backend_->makeCurrent()) glDeleteRenderbuffers(1, &depthBuffer_);
    depthBuffer_ = 0;
    backend_->destroyContext();
}

bool CCES2Renderer::hasContext() const {
    return backend_ && contextSerial_ != 0 && backend_->contextSerial() == contextSerial_;
}

bool CCES2Renderer::makeCurrent() {
    return hasContext() && backend_->makeCurrent();
}

GLuint CCES2Renderer::defaultFrameBuffer() const {
    return hasContext() ? backend_->framebuffer() : 0;
}

GLuint CCES2Renderer::colorRenderBuffer() const {
    return hasContext() ? backend_->colorRenderbuffer() : 0;
}

bool CCES2Renderer::resizeFromLayer() {
    if (!makeCurrent()) return false;
    // The backend sizes the colour storage from the view and leaves bound
    // the framebuffer the frame is drawn into: the drawable's, or its
    // multisampled buffer's.
    const bool colorComplete = backend_->resizeDrawable();
    const platform::PixelSize size = backend_->drawableSize();
    backingWidth_ = size.width;
    backingHeight_ = size.height;
    useBackendSamples();
    CC_LOG_GL_ERROR("-[CCES2Renderer resizeFromLayer:]");

    // Multisampled, the backend's buffer carries the depth and stencil.
    if (depthFormat_ && !multiSampling_) {
        if (!depthBuffer_) glGenRenderbuffers(1, &depthBuffer_);
        GLint previous = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
        glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, depthFormat_, backingWidth_, backingHeight_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        if (depthFormat_ == GL_DEPTH24_STENCIL8_OES)
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previous));
        CC_LOG_GL_ERROR("-[CCES2Renderer resizeFromLayer:]");
    } else if (depthBuffer_) {
        // Drawn multisampled now: the buffer of its own is not needed.
        glDeleteRenderbuffers(1, &depthBuffer_);
        depthBuffer_ = 0;
    }
    return colorComplete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool CCES2Renderer::presentRenderbuffer(bool discard) {
    if (!hasContext()) return false;
    ccgl::flushQuadBatch();
    // A kept frame is what the next one draws over: nothing of it goes.
    void* const discardFunction = discard && !preserveBackbuffer_ ? discardFramebuffer_ : nullptr;
    if (multiSampling_) {
        // Once resolved, nothing of the multisampled buffer is needed again:
        // a tiled GPU then need not write it back. A window resolves at its
        // swap, so only its depth may go before.
        const bool resolved = backend_->resolveMultisampled();
        discardAttachments(discardFunction, resolved, depthFormat_ != 0);
    } else {
        discardAttachments(discardFunction, false, depthBuffer_ != 0);
    }
    if (!backend_->present()) return false;
    gShownContext = {backend_, contextSerial_};
    return true;
}

std::string CCES2Renderer::description() const {
    return ccFormat("<%s = %p | size = %ix%i>", className().c_str(), static_cast<const void*>(this),
                    backingWidth_, backingHeight_);
}

// ---- view ----------------------------------------------------------------------------

RefPtr<CCGLView> CCGLView::viewWithFrame(CGRect frame) {
    return viewWithFrame(frame, kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
}

RefPtr<CCGLView> CCGLView::viewWithFrame(CGRect frame, std::string_view pixelFormat) {
    return viewWithFrame(frame, pixelFormat, 0, false, nullptr, false, 0);
}

RefPtr<CCGLView> CCGLView::viewWithFrame(CGRect frame, std::string_view pixelFormat, GLuint depthFormat) {
    return viewWithFrame(frame, pixelFormat, depthFormat, false, nullptr, false, 0);
}

RefPtr<CCGLView> CCGLView::viewWithFrame(CGRect frame, std::string_view pixelFormat, GLuint depthFormat,
                                         bool preserveBackbuffer, CCGLSharegroup* sharegroup,
                                         bool multiSampling, unsigned numberOfSamples) {
    RefPtr<CCGLView> view = makeRef<CCGLView>();
    if (!view->initWithFrame(frame, pixelFormat, depthFormat, preserveBackbuffer, sharegroup, multiSampling,
                             numberOfSamples)) {
        ccLog(CCLogLevel::Error, CCLogItem::GL_VIEW_FAILED, "CCGLView: %s", view->error().c_str());
        return nullptr;
    }
    return view;
}

bool CCGLView::initWithFrame(CGRect frame) {
    return initWithFrame(frame, kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
}

bool CCGLView::initWithFrame(CGRect frame, std::string_view pixelFormat) {
    return initWithFrame(frame, pixelFormat, 0, false, nullptr, false, 0);
}

bool CCGLView::initWithFrame(CGRect frame, std::string_view pixelFormat, GLuint depthFormat,
                             bool preserveBackbuffer, CCGLSharegroup* sharegroup, bool multiSampling,
                             unsigned numberOfSamples) {
    frame_ = frame;
    pixelformat_ = pixelFormat;
    depthFormat_ = depthFormat;
    preserveBackbuffer_ = preserveBackbuffer;
    multiSampling_ = multiSampling;
    requestedSamples_ = numberOfSamples;
    size_ = frame.size;
    return setupSurfaceWithSharegroup(sharegroup);
}

bool CCGLView::initWithCoder(CCCoder* coder) {
    const CGRect frame =
        CGRectMake(coder->decodeDoubleForKey("frame.x"), coder->decodeDoubleForKey("frame.y"),
                   coder->decodeDoubleForKey("frame.width"), coder->decodeDoubleForKey("frame.height"));
    const bool finite = std::isfinite(frame.origin.x) && std::isfinite(frame.origin.y) &&
                        std::isfinite(frame.size.width) && std::isfinite(frame.size.height);
    if (!finite || !(frame.size.width > 0) || !(frame.size.height > 0)) {
        coder->failWithError("a GL view without a frame of positive size");
        return false;
    }
    if (!initWithFrame(frame)) {
        coder->failWithError("a GL view whose surface cannot be set up: " + error_);
        return false;
    }
    return true;
}

void CCGLView::encodeWithCoder(CCCoder* coder) const {
    coder->encodeDouble(frame_.origin.x, "frame.x");
    coder->encodeDouble(frame_.origin.y, "frame.y");
    coder->encodeDouble(frame_.size.width, "frame.width");
    coder->encodeDouble(frame_.size.height, "frame.height");
}

bool CCGLView::setupSurfaceWithSharegroup(CCGLSharegroup* sharegroup) {
    platform::Backend* backend = platform::Backend::current();
    // A context that has shown frames stays (this view's own too): the
    // engine's GL objects are in it.
    if (!sharegroup && !mayReplaceContext(backend, &error_)) return false;
    // A view set up again lets its renderer go first: the backend's one
    // context goes with it, and the new one takes its place. (A sharegroup
    // is refused before anything is touched.)
    if (!sharegroup) renderer_ = nullptr;
    // An offscreen drawable keeps its contents between frames; a window's
    // survive its swap only where the backend, asked, gets its display to
    // keep them.
    RefPtr<CCES2Renderer> renderer = CCES2Renderer::rendererWithDepthFormat(
        backend, depthFormat_, convertPixelFormat(pixelformat_), sharegroup, multiSampling_,
        requestedSamples_, &error_, preserveBackbuffer_);
    if (!renderer) return false;
    renderer_ = std::move(renderer);
    discardFramebufferSupported_ = CCConfiguration::sharedConfiguration()->supportsDiscardFramebuffer();
    backend->setTouchHandler([this](platform::TouchPhase phase, std::span<const platform::Touch> touches) {
        handleTouches(phase, touches);
    });
    touchBackend_ = backend;
    touchContextSerial_ = backend->contextSerial();
    return true;
}

CCGLView::~CCGLView() {
    // The touch handler stays this view's until another view sets up its
    // surface, which replaces the context too; a context that could not be
    // made since (none now) set no handler of its own.
    if (!touchBackend_) return;
    const std::uint64_t serial = touchBackend_->contextSerial();
    if (serial == touchContextSerial_ || serial == 0) touchBackend_->setTouchHandler(nullptr);
}

GLuint CCGLView::convertPixelFormat(std::string_view pixelFormat) {
    return pixelFormat == "EAGLColorFormat565" ? GL_RGB565 : GL_RGBA8_OES;
}

bool CCGLView::layoutSubviews() {
    if (!renderer_) return false;
    laidOut_ = true;
    if (!renderer_->resizeFromLayer()) {
        // A projection over a surface that cannot be drawn on helps no one;
        // the previous size stays.
        ccLog(CCLogLevel::Error, CCLogItem::GL_FRAMEBUFFER_INCOMPLETE,
              "CCGLView: failed to make complete framebuffer object 0x%X",
              glCheckFramebufferStatus(GL_FRAMEBUFFER));
        return false;
    }
    size_ = renderer_->backingSize();
    if (const auto& reshape = engine::context().reshapeProjection) reshape(size_);
    return true;
}

void CCGLView::swapBuffers() {
    if (renderer_) renderer_->presentRenderbuffer(discardFramebufferSupported_);
}

bool CCGLView::makeContextCurrent() {
    return renderer_ && renderer_->makeCurrent();
}

double CCGLView::contentScaleFactor() const {
    return renderer_ ? renderer_->context()->contentScale() : 1.0;
}

void CCGLView::setContentScaleFactor(double scale) {
    if (!renderer_ || !renderer_->hasContext() || scale == contentScaleFactor()) return;
    renderer_->context()->setContentScale(scale);
    if (laidOut_) layoutSubviews();
}

CGPoint CCGLView::convertPointFromViewToSurface(CGPoint point) const {
    const CGRect b = bounds();
    return ccp((point.x - b.origin.x) / b.size.width * size_.width,
               (point.y - b.origin.y) / b.size.height * size_.height);
}

CGRect CCGLView::convertRectFromViewToSurface(CGRect rect) const {
    const CGRect b = bounds();
    const CGPoint origin = convertPointFromViewToSurface(rect.origin);
    return CGRectMake(origin.x, origin.y, rect.size.width * size_.width / b.size.width,
                      rect.size.height * size_.height / b.size.height);
}

// ---- touches ---------------------------------------------------------------------------

void CCGLView::touchesBegan(const CCTouchSet& touches, const CCTouchEvent& event) {
    if (touchDelegate_) touchDelegate_->touchesBegan(touches, event);
}

void CCGLView::touchesMoved(const CCTouchSet& touches, const CCTouchEvent& event) {
    if (touchDelegate_) touchDelegate_->touchesMoved(touches, event);
}

void CCGLView::touchesEnded(const CCTouchSet& touches, const CCTouchEvent& event) {
    if (touchDelegate_) touchDelegate_->touchesEnded(touches, event);
}

void CCGLView::touchesCancelled(const CCTouchSet& touches, const CCTouchEvent& event) {
    if (touchDelegate_) touchDelegate_->touchesCancelled(touches, event);
}

void CCGLView::handleTouches(platform::TouchPhase phase, std::span<const platform::Touch> touches) {
    const RefPtr<CCGLView> self = retainRef(this); // a delegate may let go of the view
    const CCTouchPhase enginePhaseValue = enginePhase(phase);
    CCTouchEvent event;
    CCTouchSet set;
    set.reserve(touches.size());
    for (const platform::Touch& t : touches) {
        const CGPoint location = ccp(t.location.x, t.location.y);
        const CGPoint previous = ccp(t.previousLocation.x, t.previousLocation.y);
        auto found = activeTouches_.find(t.id);
        if (found == activeTouches_.end()) {
            // A touch the view never saw begin (the view came later) still
            // gets one object for the rest of its life.
            found =
                activeTouches_.emplace(t.id, makeRef<CCTouch>(t.id, location, t.timestamp, t.tapCount)).first;
        }
        found->second->update(enginePhaseValue, location, previous, t.timestamp, t.tapCount);
        set.push_back(found->second);
        event.timestamp = t.timestamp;
    }
    for (const auto& [id, touch] : activeTouches_)
        event.allTouches.push_back(touch);

    switch (enginePhaseValue) {
    case CCTouchPhase::Began:
        touchesBegan(set, event);
        break;
    case CCTouchPhase::Moved:
        touchesMoved(set, event);
        break;
    case CCTouchPhase::Ended:
        touchesEnded(set, event);
        break;
    case CCTouchPhase::Cancelled:
        touchesCancelled(set, event);
        break;
    }
    if (enginePhaseValue == CCTouchPhase::Ended || enginePhaseValue == CCTouchPhase::Cancelled)
        for (const platform::Touch& t : touches)
            activeTouches_.erase(t.id);
}

std::string CCGLView::description() const {
    return ccFormat("<%s = %p | frame = (%g, %g, %g, %g), surface = %gx%g>", className().c_str(),
                    static_cast<const void*>(this), frame_.origin.x, frame_.origin.y, frame_.size.width,
                    frame_.size.height, size_.width, size_.height);
}
