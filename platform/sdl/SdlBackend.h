#pragma once
// The window backend: one SDL2 window showing the device's screen, upright.
//
// - The window is the device's screen in pixels (points × scale), or the
//   height asked for, shrunk to fit the desktop when it would not (to a
//   whole fraction of the device's pixels when that is at most 5% smaller:
//   a tablet's drawable then is the window itself); the
//   desktop never sees the device's own pixel size otherwise. The window
//   can be resized: the screen is drawn as large as fits, aspect kept and
//   centred (letterbox), and touches are mapped back through the same box.
// - A context asked to preserve the back buffer (ContextDesc::
//   preserveBackbuffer) asks the display for a swap that keeps it (EGL's
//   swap behaviour, where SDL made the context through EGL: with
//   SDL_VIDEO_X11_FORCE_EGL=1 on X11, whose GLX swap promises nothing).
//   Where the display cannot, the drawable is a framebuffer object (which
//   keeps its contents) even at the window's size, and the log says so once.
// - The engine's context is the window's one OpenGL ES 2.0 context. When the
//   drawable (bounds × content scale) has the window's pixel size and no
//   depth buffer is asked for, the drawable is the window itself
//   (framebuffer 0, the window's colour format) and present() only swaps,
//   until the window is resized. Otherwise it is a framebuffer object with a
//   texture (RGB565 when the driver renders to it, else RGBA8) that present()
//   stretches into the letterbox (ScaledPresent: nearest sampling at
//   whole-number scales, linear otherwise), putting back the GL state it
//   touches.
// - Multisampling (ContextDesc::samples): the window's own buffer is the
//   multisampled one, so a context asked for samples gets a new window (in
//   the same place) with a multisampled buffer carrying the depth and
//   stencil asked for, of the most samples the display gives up to the
//   number asked; the engine draws into it while it is the drawable, and the
//   swap resolves it. Where the display gives none, or the drawable is off
//   screen, the drawing is single-sampled, and the log says so once.
// - Frame pacing comes from the run loop's clock (MonotonicClock); the
//   window's swap interval is set to 0.
// - Mouse and fingers become touches (SdlTouchInput); focus and visibility
//   changes and quitting become life-cycle events (LifeCycleTracker). Losing
//   the focus cancels the touches in progress.
// - The window destroyed by another program, or the connection to the X
//   server broken, is quitting too (X11Watch), from the moment SDL starts
//   making the window: the run ends as it does when the window is closed,
//   where Xlib would end the process on the spot (a start it ends fails, and
//   host::windowLost() says why). Nothing is shown after it, and nothing is
//   made on a window the server has not just said is there. From the
//   backend's first look at the loss (its pump, present() around the swap,
//   makeCurrent(), resizeDrawable(), the context's making) the context that
//   drew on the window is current nowhere and never again, and never
//   deleted: every GL call after it, anyone's, goes to no context. The
//   window's size, which the GL library asks at the first use of the window
//   after each swap (the scaled pass's in present(), or the engine's next
//   frame's on the window), is the last one known where the server can no
//   longer answer (X11Watch.cpp), so the buffers the context draws into
//   stay as they were.
//
// One SdlBackend at a time per process: it initialises SDL's video and quits
// it again when destroyed, except after the connection to the X server broke
// (SDL's end would wait on it for ever): the process can then open no other
// window, and is expected to end.

#include <SDL2/SDL_video.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Platform.h"
#include "platform/sdl/ScaledPresent.h"
#include "platform/sdl/SdlTouchInput.h"

namespace platform {

class X11Watch;

// A zero (default) field means the default.
struct SdlDesc {
    const DeviceProfile* device = nullptr; // default: defaultDeviceProfile()
    const char* title = nullptr;           // default: "Star Capture"
    int windowHeight = 0;                  // default: the device's pixels; fitted to the desktop either way
};

// The window's size in pixels for `device`: its screen's pixels, or
// `requestedHeight` (> 0) with the screen's aspect, shrunk when that does not
// fit the desktop's usable area (less a margin for the window's frame); a
// shrunk window is a whole fraction of the device's pixels when that gives up
// at most 5% of the size.
PixelSize fitWindowSize(const DeviceProfile& device, int requestedHeight, std::optional<PixelSize> desktop);

// Whether `driver` is in `list`, the video drivers asked of SDL
// (SDL_VIDEODRIVER, or its hint: names separated by commas), as SDL reads
// it: whole names, in any case.
bool videoDriverAsked(std::string_view list, std::string_view driver);

class SdlBackend final : public Backend {
public:
    // Opens the window, shown once its first context is made (createContext):
    // from the moment it can be seen, its loss comes while the run loop
    // watches for it. Null, with the reason in `error`, when SDL or the
    // window cannot start. Makes the profile the current device.
    static std::unique_ptr<SdlBackend> create(const SdlDesc& desc = {}, std::string* error = nullptr);
    ~SdlBackend() override;
    // Whether a window of this backend's was lost in this process so far
    // (another program destroyed it, or the display's connection broke),
    // the backend still there or gone: a start it ended is a close, not an
    // error. How the loss is seen is this backend's own business.
    static bool windowLost();

    SDL_Window* window() const { return window_; }
    // The window's size in the units of mouse events.
    PixelSize windowSize() const;

    const DeviceProfile& device() const override { return device_; }

    bool createContext(const ContextDesc& desc) override;
    void destroyContext() override;
    bool hasContext() const override { return context_ != nullptr; }
    bool makeCurrent() override;
    bool isCurrent() const override;
    void* getProcAddress(const char* name) const override;

    bool resizeDrawable() override;
    PixelSize drawableSize() const override { return drawableSize_; }
    unsigned framebuffer() const override { return framebuffer_; }
    ColorFormat colorFormat() const override { return colorFormat_; }
    int samples() const override;
    bool present() override;
    bool preservesBackbuffer() const override { return context_ && (!direct_ || windowPreserves_); }

    Clock& clock() override { return clock_; }
    bool isInBackground() const override { return lifeCycle_.isInBackground() && !lifeCycle_.isTerminated(); }
    void pollEvents() override;
    void waitUntil(double deadline) override;
    void wake() override;
    int signalWakeFd() const override { return wakeFd_; }

    void setIdleTimerDisabled(bool disabled) override;

private:
    // What a window was made for (its samples, and with them its depth and
    // stencil bits).
    struct WindowRequest {
        int samples = 0;
        int depthSize = 0;
        int stencilSize = 0;
        bool operator==(const WindowRequest&) const = default;
    };

    SdlBackend();
    void reopenWindow(const WindowRequest& request);
    void noteSingleSampled(const char* why);
    // Asks the display to keep the window's back buffer across swaps (the
    // context current); false, with the reason, where it cannot.
    bool preserveWindowSwap(std::string* why);
    // The window's size in GL pixels.
    PixelSize windowPixels() const;
    // Whether a drawable of `size` can be the window itself: it has the
    // window's pixels, the depth asked for and a swap that keeps what is asked.
    bool windowCanBeTheDrawable(PixelSize size) const;
    bool useWindowAsDrawable(PixelSize size);
    // The window no longer has the drawable's size: the drawable becomes a
    // framebuffer object that starts with the frame drawn on the window.
    void moveOffScreen();
    // The window was resized, exposed or shown again.
    void windowChanged();
    bool allocateDrawable(PixelSize size, bool withDepth);
    void releaseOffscreenDrawable();
    void handle(const SDL_Event& event);
    void drainWakes();
    // Once the window or the display is lost, lets go of the context that
    // drew on the window (the first time: current nowhere from then on, and
    // never deleted); says whether it is lost.
    bool letGoOfContextIfWindowGone();

    std::unique_ptr<X11Watch> x11_; // made before SDL's video starts, gone after it quits
    DeviceProfile device_;
    MonotonicClock clock_;
    LifeCycleTracker lifeCycle_;
    SdlTouchInput input_;
    SDL_Window* window_ = nullptr;
    std::uint32_t wakeEvent_ = 0; // a wake, off X11
    int wakeFd_ = -1;             // wakes, on X11 (an eventfd)

    SDL_GLContext context_ = nullptr;
    bool contextLeft_ = false; // let go of once its window was lost
    ScaledPresent scaledPass_; // shows an offscreen drawable on the window
    bool direct_ = false;      // the drawable is the window (framebuffer 0)
    unsigned framebuffer_ = 0;
    unsigned colorTexture_ = 0;
    unsigned depthStencilBuffer_ = 0; // an offscreen drawable's, in place of the window's
    PixelSize drawableSize_;
    WindowRequest windowRequest_;
    int windowSamples_ = 0;       // of the window's buffer, when asked for and given
    bool windowHasDepth_ = false; // that buffer has the depth and stencil asked for
    bool singleSampledNoted_ = false;
    bool requestedPreserve_ = false;
    bool windowPreserves_ = false; // the display keeps the window's back buffer, as asked
    bool unpreservedNoted_ = false;
    bool shown_ = false; // shown once its first context is made
    ColorFormat requestedFormat_ = ColorFormat::Default;
    bool requestedDepth_ = false;
    ColorFormat colorFormat_ = ColorFormat::Default;
};

} // namespace platform
