/*
 * Runs the engine's frame loop with no display: GL drawing goes into an offscreen drawable, time
 * comes from a virtual clock, and input comes from a script. createContext builds a
 * HeadlessGLContext and then resizeDrawable sizes the drawable's colour storage. When samples are
 * asked for, drawing goes to the context's pbuffer, and resolveMultisampled or present copies it
 * into a resolve texture. Script steps wait in a multimap keyed by virtual time. pollEvents hands
 * out the steps that are due, and waitUntil keeps the clock from jumping past the next step. After
 * a window loss, makeCurrent, present, resizeDrawable and readPixels all fail.
 */
#include "platform/headless/HeadlessBackend.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/core/PendingDraws.h"
#include "platform/core/ccLog.h"

namespace platform {
namespace {

// Scripted times and loop deadlines meet a nanosecond early, as in the run
// loop.
constexpr double kDueTolerance = 1e-9;

} // namespace

// The constructor is private, so std::make_unique cannot reach it and plain new is used instead.
std::unique_ptr<HeadlessBackend> HeadlessBackend::create(const HeadlessDesc& desc) {
    std::unique_ptr<HeadlessBackend> backend(new HeadlessBackend());
    // A null desc.device falls back to the default profile, which is copied into device_.
    backend->device_ = desc.device ? *desc.device : defaultDeviceProfile();
    // The clock is moved to the start time before anything can read it.
    backend->clock_.advanceTo(desc.startTime);
    setCurrentDevice(backend->device_);
    return backend;
}

HeadlessBackend::~HeadlessBackend() {
    destroyContext();
}

// Any earlier context is torn down first, so calling this again replaces the context rather than
// leaking it.
bool HeadlessBackend::createContext(const ContextDesc& desc) {
    destroyContext();
    error_.clear();
    // The context's own framebuffer goes unused: the drawable is resized
    // with the view, which a context's fixed framebuffer cannot be.
    // Multisampled, the context draws into a surface of its own sized with
    // the drawable; a driver without one draws single-sampled.
    if (desc.samples > 1) {
        std::string why;
        // The 1x1 size is a placeholder, because resizeDrawable resizes the surface to the view
        // straight after. The failure text goes to a local string so that a multisample failure
        // does not leave error_ set.
        context_ = HeadlessGLContext::create(1, 1, &why, desc.samples, desc.depthSize, desc.stencilSize);
        if (!context_)
            ccLog(CCLogLevel::Warning, CCLogItem::GL_NO_MULTISAMPLING,
                  "HeadlessBackend: %s: drawing single-sampled", why.c_str());
    }
    // Only the single-sampled attempt writes its failure into error_.
    if (!context_) context_ = HeadlessGLContext::create(1, 1, &error_);
    if (!context_) return false;
    contextMade();
    eglContext_ = eglGetCurrentContext(); // create() left it current
    // resizeDrawable reads the requested format, so it must be recorded before that call.
    requestedFormat_ = desc.colorFormat;
    // These names are created even when multisampled; colorBuffer_ then stays without storage.
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colorBuffer_);
    // Whatever was made is released on failure, which leaves hasContext() false.
    if (!resizeDrawable()) {
        if (error_.empty()) error_ = "the drawable's framebuffer is not complete";
        destroyContext();
        return false;
    }
    return true;
}

// The names are zeroed even when they were not deleted, so a later context never tries to delete
// names that belonged to a lost one.
void HeadlessBackend::destroyContext() {
    contextDestroyed();
    if (!context_) return;
    // The drawable goes with its own context current; a lost window's
    // context is never current again, and its objects go with it.
    if (!windowLost_ && context_->makeCurrent()) {
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        if (colorBuffer_) glDeleteRenderbuffers(1, &colorBuffer_);
        if (resolveTexture_) glDeleteTextures(1, &resolveTexture_);
    }
    framebuffer_ = 0;
    colorBuffer_ = 0;
    resolveTexture_ = 0;
    drawableSize_ = {};
    resolved_ = false;
    context_.reset();
    eglContext_ = nullptr;
}

bool HeadlessBackend::makeCurrent() {
    return context_ && !windowLost_ && context_->makeCurrent();
}

bool HeadlessBackend::isCurrent() const {
    return context_ && !windowLost_ && eglGetCurrentContext() == eglContext_;
}

bool HeadlessBackend::resizeDrawable() {
    if (!context_ || windowLost_) return false;
    // The size in pixels is the view size times the content scale, rounded and at least 1. For
    // example, 320x240 at scale 2 gives 640x480, and a width of 0.3 at scale 1 rounds to 0 and is
    // raised to 1.
    const Size bounds = viewBounds();
    const PixelSize size{std::max(1, static_cast<int>(std::lround(bounds.width * contentScale()))),
                         std::max(1, static_cast<int>(std::lround(bounds.height * contentScale())))};
    if (context_->samples() > 1) return resizeMultisampled(size);
    // The engine keeps its own record of the renderbuffer binding.
    GLint boundRenderbuffer = 0;
    // Only the renderbuffer binding is put back; framebuffer_ stays bound for the engine to draw
    // into.
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &boundRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);

    // Allocates storage in the given format, attaches it and reports whether the framebuffer is
    // complete.
    const auto allocate = [&](GLenum format) {
        glRenderbufferStorage(GL_RENDERBUFFER, format, size.width, size.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer_);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    };
    bool complete = false;
    // A request for anything but RGBA8 tries RGB565 first. If that is incomplete, RGBA8 is tried
    // next, so colorFormat_ always names the format that was tried last.
    if (requestedFormat_ != ColorFormat::RGBA8) {
        complete = allocate(GL_RGB565);
        colorFormat_ = ColorFormat::RGB565;
    }
    if (!complete) {
        complete = allocate(GL_RGBA8_OES);
        colorFormat_ = ColorFormat::RGBA8;
    }
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(boundRenderbuffer));
    // The size is recorded even when the framebuffer is incomplete; the return value tells the
    // caller.
    drawableSize_ = size;
    return complete;
}

int HeadlessBackend::samples() const {
    return context_ ? context_->samples() : 0;
}

// Replaces the context's pbuffer with one of the new size, then gives framebuffer_ a resolve
// texture of the same size as its colour attachment.
bool HeadlessBackend::resizeMultisampled(PixelSize size) {
    if (!context_->resizeSurface(size.width, size.height, &error_)) return false;
    // The engine keeps its own record of the texture binding.
    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    if (!resolveTexture_) glGenTextures(1, &resolveTexture_);
    glBindTexture(GL_TEXTURE_2D, resolveTexture_);
    // Nearest filtering makes the texture complete without mipmaps, which ES 2.0 would otherwise
    // require.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    const auto allocate = [&](GLenum format, GLenum type) {
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), size.width, size.height, 0, format, type,
                     nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resolveTexture_, 0);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    };
    bool complete = false;
    if (requestedFormat_ != ColorFormat::RGBA8) {
        complete = allocate(GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
        colorFormat_ = ColorFormat::RGB565;
    }
    if (!complete) {
        complete = allocate(GL_RGBA, GL_UNSIGNED_BYTE);
        colorFormat_ = ColorFormat::RGBA8;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    // The drawing goes to the multisampled surface.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    drawableSize_ = size;
    // The final check looks at framebuffer 0, which is the pbuffer that was just made current.
    return complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

unsigned HeadlessBackend::colorRenderbuffer() const {
    // Multisampled, the drawable's colour is the resolve texture.
    return context_ && context_->samples() <= 1 ? colorBuffer_ : 0;
}

bool HeadlessBackend::resolveMultisampled() {
    // Single-sampled, there is nothing to resolve, and the call reports false.
    if (!context_ || context_->samples() <= 1 || !makeCurrent()) return false;
    // Queued draws must reach the pbuffer before it is copied.
    flushPendingDraws();
    // Copying out of the multisampled surface resolves it into the drawable.
    // Every binding touched is put back.
    GLint framebuffer = 0, unit = 0, texture = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, resolveTexture_);
    // This copies from framebuffer 0, the pbuffer, into the resolve texture, which is bound on
    // unit 0.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, drawableSize_.width, drawableSize_.height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glActiveTexture(static_cast<GLenum>(unit));
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
    ++resolveCount_;
    // present checks this flag and skips a second resolve within the same frame.
    resolved_ = true;
    return true;
}

bool HeadlessBackend::present() {
    if (!context_ || windowLost_) return false;
    // Resolved already, the multisampled surface may since have been
    // discarded: resolving it again would show whatever it holds now.
    if (!resolved_) resolveMultisampled();
    // The flag is cleared so that the next frame resolves again.
    resolved_ = false;
    flushPendingDraws();
    // Nothing shows the drawable, so nothing would ever make the driver
    // carry out the frame's commands: they, and the buffers they hold, would
    // pile up frame after frame. A window's swap does this flush.
    glFlush();
    ++presentCount_;
    return true;
}

void* HeadlessBackend::getProcAddress(const char* name) const {
    // The transparent std::less<> comparator lets the lookup take the const char* directly,
    // without building a std::string.
    if (const auto found = procOverrides_.find(name); found != procOverrides_.end()) return found->second;
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void HeadlessBackend::overrideProcAddress(std::string name, void* function) {
    if (function) {
        procOverrides_[std::move(name)] = function;
    } else {
        procOverrides_.erase(name);
    }
}

// Multisampled, framebuffer_ holds the resolve texture, so this returns the last resolve, not the
// pbuffer's current contents.
std::vector<std::uint8_t> HeadlessBackend::readPixels() {
    if (!context_ || !makeCurrent()) return {};
    flushPendingDraws();
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    std::vector<std::uint8_t> pixels = HeadlessGLContext::readPixels(
        0, 0, drawableSize_.width, drawableSize_.height, HeadlessGLContext::RowOrder::TopDown);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return pixels;
}

void HeadlessBackend::scriptTouches(double time, TouchPhase phase, std::vector<ScriptedFinger> fingers) {
    // A multimap inserts each new entry after any entries with the same key, which keeps steps
    // with equal times in the order they were scripted.
    script_.emplace(time, TouchStep{phase, std::move(fingers)});
}

void HeadlessBackend::scriptLifeCycle(double time, LifeCycleEvent event) {
    script_.emplace(time, event);
}

void HeadlessBackend::scriptKey(double time, Key key) {
    script_.emplace(time, key);
}

void HeadlessBackend::scriptWindowLoss(double time) {
    script_.emplace(time, WindowLoss{});
}

void HeadlessBackend::loseWindow() {
    // Only the first loss does anything; a second one returns straight away.
    if (std::exchange(windowLost_, true)) return;
    if (context_) {
        // The context is released only if it is the one that is current.
        if (eglGetCurrentContext() == eglContext_)
            eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        context_->leaveObjects();
    }
    // The application always resigns before it terminates.
    deliverLifeCycle(LifeCycleEvent::WillResignActive);
    deliverLifeCycle(LifeCycleEvent::WillTerminate);
}

void HeadlessBackend::scriptExposure(double time) {
    script_.emplace(time, Exposure{});
}

void HeadlessBackend::pollEvents() {
    // One at a time: a handler may script more.
    while (!script_.empty() && script_.begin()->first <= clock_.now() + kDueTolerance) {
        const auto first = script_.begin();
        const double time = first->first;
        // The step is moved out and erased before it is delivered, so a handler that scripts more
        // steps or polls again never sees it a second time.
        const Step step = std::move(first->second);
        script_.erase(first);
        if (const auto* touches = std::get_if<TouchStep>(&step)) {
            deliver(time, *touches);
        } else if (const auto* event = std::get_if<LifeCycleEvent>(&step)) {
            deliverLifeCycle(*event);
        } else if (std::holds_alternative<WindowLoss>(step)) {
            loseWindow();
        } else if (const auto* key = std::get_if<Key>(&step)) {
            deliverKey(*key);
        } else {
            // Exposure is the only alternative left at this point.
            setNeedsDisplay();
        }
    }
}

// Builds one batch of touches in the step's phase. A Began step gives each free finger a fresh id
// and rejects any finger that is already down. Any other phase needs the finger to be down and not
// already in this batch; for example, a Moved step listing finger 1 twice moves it once and
// rejects the second entry.
void HeadlessBackend::deliver(double time, const TouchStep& step) {
    std::vector<Touch> touches;
    for (const ScriptedFinger& f : step.fingers) {
        const auto down = fingersDown_.find(f.finger);
        if (step.phase == TouchPhase::Began) {
            if (down != fingersDown_.end()) {
                ++rejected_;
                continue;
            }
            // A new touch copies the finger's location into both of its location fields.
            const Touch touch{nextTouchId_++, TouchPhase::Began, f.location, f.location, time, 1};
            fingersDown_.emplace(f.finger, touch);
            touches.push_back(touch);
            continue;
        }
        const bool listedTwice = down != fingersDown_.end() &&
                                 std::any_of(touches.begin(), touches.end(),
                                             [&](const Touch& t) { return t.id == down->second.id; });
        if (down == fingersDown_.end() || listedTwice) {
            ++rejected_;
            continue;
        }
        Touch& touch = down->second;
        touch.phase = step.phase;
        touch.previousLocation = touch.location;
        // A cancelled touch stays where it last was.
        if (step.phase != TouchPhase::Cancelled) touch.location = f.location;
        touch.timestamp = time;
        touches.push_back(touch);
        // Ending or cancelling a touch frees the finger, so its next Began gets a new id.
        if (step.phase == TouchPhase::Ended || step.phase == TouchPhase::Cancelled) fingersDown_.erase(down);
    }
    // The batch is delivered even when every finger in it was rejected.
    deliverTouches(step.phase, touches);
}

void HeadlessBackend::waitUntil(double deadline) {
    const double next = script_.empty() ? kNever : script_.begin()->first;
    // With a deadline of 5 and the next step at 2, the clock stops at 2 so that pollEvents can
    // deliver the step on time.
    clock_.waitUntil(std::min(deadline, next));
}

} // namespace platform
