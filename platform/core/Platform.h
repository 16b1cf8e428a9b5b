#pragma once
// The one narrow interface between the engine and the machine it runs on.
// A backend is the window, the GL surface and the input of the application:
//
// - the device it runs as (main screen, idiom, system version);
// - one OpenGL ES 2.0 context with the GL view's drawable: a framebuffer
//   object with a colour attachment of the view's bounds × content scale,
//   shown on screen by present();
// - the events of the window, as touches and life-cycle events, through the
//   handlers the engine and the shell install; and the clock and the waiting
//   of the main run loop (a backend is the loop's EventSource);
// - the shell's few switches (idle timer, status bar).
//
// Backends: SdlBackend (platform/sdl, a desktop window) and HeadlessBackend
// (platform/headless, EGL without a display, a virtual clock and scripted
// input). All calls are main-thread only, except wake().
//
// Start-up, as the shell and the engine are expected to use it:
//   auto backend = SdlBackend::create({.device = options.device}, &error);
//   RunLoop loop(backend->clock());
//   loop.setEventSource(backend.get());
//   RunLoop::setMainRunLoop(&loop);
//   Backend::setCurrent(backend.get());
//   backend->setLifeCycleHandler(...);           // the application delegate
//   backend->createContext({});                  // the GL view's renderer
//   backend->setContentScale(2);                 // the director's retina switch
//   backend->resizeDrawable();                   // the view's layout
//   backend->setTouchHandler(...);               // the GL view's touch delegate
//   loop.run();                                  // display link and timers fire here

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/core/Clock.h"
#include "platform/core/DeviceProfile.h"
#include "platform/core/Geometry.h"
#include "platform/core/LifeCycle.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Touch.h"

namespace platform {

// The keys the application reacts to: a hardware "back" (Escape on a
// keyboard) and "select" (Enter).
enum class Key { Back, Select };
using KeyHandler = std::function<void(Key key)>;

// Colour format of the drawable.
enum class ColorFormat {
    Default, // RGB565 where the driver renders to it, else RGBA8
    RGB565,
    RGBA8,
};

// Settings of the GL context; a zero (default) field means the default.
struct ContextDesc {
    ColorFormat colorFormat = ColorFormat::Default;
    // The renderer will attach a depth buffer (unless the drawing goes to a
    // multisampled buffer, below): the drawable must then be a framebuffer
    // object of the backend's, or a window that has the depth buffer.
    bool depthBuffer = false;
    // Multisampled drawing: the most samples per pixel wanted (0 or 1: none).
    // A backend that can draws into a multisampled buffer of as many samples
    // as it offers up to this number, with the depth and stencil bits below
    // (the renderer cannot attach buffers of its own to it), and resolves it
    // into the drawable at every present(); samples() says what it got.
    int samples = 0;
    int depthSize = 0;
    int stencilSize = 0;
    // What is drawn stays in the drawable (and the multisampled buffer)
    // after present(), for a frame that draws over it without clearing: a
    // window asks its display for a swap that keeps its back buffer, and
    // draws off screen where the display cannot (the log says so once).
    bool preserveBackbuffer = false;
};

class Backend : public EventSource {
public:
    ~Backend() override = default;

    // The backend the application runs on (set by the application, or by a
    // test); nullptr when none.
    static Backend* current();
    static void setCurrent(Backend* backend);

    // What went wrong last (creation of the context or the drawable).
    const std::string& error() const { return error_; }

    // The device: the main screen's bounds and scale, idiom, system version.
    virtual const DeviceProfile& device() const = 0;

    // --- GL context -------------------------------------------------------
    // Creates the OpenGL ES 2.0 context with its drawable (sized from the
    // view's bounds and the current content scale) and makes it current.
    // False, with error() set, when it cannot. One context per backend: a
    // second call replaces the first.
    virtual bool createContext(const ContextDesc& desc) = 0;
    // Deletes the drawable (with its own context current) and the context.
    virtual void destroyContext() = 0;
    virtual bool hasContext() const = 0;
    // Makes the context current on the calling thread; false without one.
    virtual bool makeCurrent() = 0;
    virtual bool isCurrent() const = 0;
    // The context now held, as a number no earlier context in the process
    // had (of this backend or another); 0 without one. Whoever made a context keeps its number: once
    // another createContext() has replaced it, the context is no longer
    // theirs to draw with or destroy.
    std::uint64_t contextSerial() const { return contextSerial_; }
    // The address of a GL function of the context's driver (extension entry
    // points included), or nullptr. The engine asks here instead of calling
    // EGL or SDL itself, so it never depends on how the context was made.
    virtual void* getProcAddress(const char* name) const = 0;

    // --- the GL view's drawable -------------------------------------------
    // The view's bounds in points: the whole screen of the device.
    Size viewBounds() const { return device().screenSize; }
    // Drawable pixels per point; 1 until set.
    void setContentScale(double scale) { contentScale_ = scale > 0 ? scale : 1; }
    double contentScale() const { return contentScale_; }
    // (Re)allocates the drawable's colour storage at bounds × content scale
    // (rounded) and leaves its framebuffer bound; false when the framebuffer
    // is not complete. Needs the context current.
    virtual bool resizeDrawable() = 0;
    virtual PixelSize drawableSize() const = 0;
    // The drawable's framebuffer: a framebuffer object, or 0 where the
    // drawable is the window itself (and without a context).
    virtual unsigned framebuffer() const = 0;
    // The colour format the drawable got.
    virtual ColorFormat colorFormat() const = 0;
    // The samples per pixel of the multisampled buffer the drawing goes to,
    // bound by resizeDrawable() in place of the drawable's framebuffer; 0
    // when the drawing goes to the drawable itself (always, on a backend that
    // does not multisample).
    virtual int samples() const { return 0; }
    // The drawable's colour render buffer; 0 where its colour is a texture
    // or the window's own.
    virtual unsigned colorRenderbuffer() const { return 0; }
    // With samples(): resolves the multisampled buffer into the drawable now
    // and answers true, after which the multisampled contents are no longer
    // needed for this frame (the renderer discards them) and present() shows
    // the resolved picture. False where nothing is resolved before present()
    // (no multisampled buffer, or a window that resolves at its swap).
    virtual bool resolveMultisampled() { return false; }
    // Shows the drawable's current contents; the drawable stays bound. A
    // framebuffer object keeps its contents; the window's own (framebuffer 0)
    // are undefined after a swap, as with any double-buffered window, unless
    // the display keeps them (ContextDesc::preserveBackbuffer).
    virtual bool present() = 0;
    // Whether the next frame finds what the last one drew after present():
    // off screen always, on the window only where its display keeps the
    // back buffer.
    virtual bool preservesBackbuffer() const { return framebuffer() != 0; }
    // Whether the window lost what it showed since the last question (it was
    // exposed, resized or shown again): the engine, which draws only frames
    // that changed, then draws the next one whole. Answers and clears.
    bool takeNeedsDisplay() { return std::exchange(needsDisplay_, false); }
    // The same question, left unanswered for the frame that draws.
    bool needsDisplay() const { return needsDisplay_; }

    // --- events -------------------------------------------------------------
    // Touches are dropped while no handler is set; likewise life-cycle events.
    void setTouchHandler(TouchHandler handler) { touchHandler_ = std::move(handler); }
    void setLifeCycleHandler(LifeCycleHandler handler) { lifeCycleHandler_ = std::move(handler); }
    // Key presses (not their repeats); dropped while no handler is set.
    void setKeyHandler(KeyHandler handler) { keyHandler_ = std::move(handler); }
    // The clock of the main run loop on this backend.
    virtual Clock& clock() = 0;
    // Whether the application is in the background (a minimised window):
    // the event that brings it back, and with it the display link, is still
    // to come. A backend that cannot be sent there answers false.
    virtual bool isInBackground() const { return false; }
    // EventSource: pollEvents(), waitUntil(deadline), wake().
    // A descriptor whose write of an 8-byte count wakes the wait as wake()
    // does: what a signal handler may use, where wake() is not safe. It
    // matters for a signal that lands between the loop's last look at what
    // the handler set and the start of the wait (one that lands in the
    // wait ends it anyway). -1 when the wait has none (it then wakes within
    // a second by itself).
    virtual int signalWakeFd() const { return -1; }

    // --- shell switches -----------------------------------------------------
    // Keeps the screen from blanking while set (off at start).
    virtual void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    // The status bar is hidden at start: the application runs full screen.
    void setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    // Its height in points; 0 while hidden.
    double statusBarHeight() const { return statusBarHidden_ ? 0 : device().statusBarHeight; }

protected:
    void deliverTouches(TouchPhase phase, std::span<const Touch> touches) {
        if (touchHandler_ && !touches.empty()) touchHandler_(phase, touches);
    }
    void deliverLifeCycle(LifeCycleEvent event) {
        if (lifeCycleHandler_) lifeCycleHandler_(event);
    }
    void deliverKey(Key key) {
        if (keyHandler_) keyHandler_(key);
    }
    void setNeedsDisplay() { needsDisplay_ = true; }
    // For createContext(), once it holds a new context, and destroyContext().
    void contextMade() { contextSerial_ = ++contextsMade; }
    void contextDestroyed() { contextSerial_ = 0; }

    std::string error_;

private:
    TouchHandler touchHandler_;
    LifeCycleHandler lifeCycleHandler_;
    KeyHandler keyHandler_;
    double contentScale_ = 1;
    std::uint64_t contextSerial_ = 0;
    // Counted for the whole process: a backend made where another was never
    // hands out a number its predecessor's users still hold. (Contexts are
    // made on the main thread only.)
    static inline std::uint64_t contextsMade = 0;
    bool idleTimerDisabled_ = false;
    bool statusBarHidden_ = true;
    bool needsDisplay_ = false;
};

} // namespace platform
