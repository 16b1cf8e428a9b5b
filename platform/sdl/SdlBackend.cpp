#include "platform/sdl/SdlBackend.h"

#include <SDL2/SDL.h>

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/core/PendingDraws.h"
#include "platform/core/ccLog.h"
#include "platform/sdl/X11Watch.h"

namespace platform {
namespace {

constexpr const char* kDefaultTitle = "Star Capture";
// Room left on the desktop for panels and window decorations.
constexpr int kDesktopMargin = 64;
// How much of the fitted size a window gives up to be a whole fraction.
constexpr double kWholeFractionShare = 0.95;

std::string sdlError(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

// A hidden window for an OpenGL ES 2.0 context: with a multisampled buffer
// of `samples` and the depth and stencil bits when samples are asked for (the
// drawing then goes to the window itself), else with colour only. It is
// shown once watched and its context made (createContext).
SDL_Window* makeWindowNow(const char* title, int x, int y, int width, int height, int samples, int depthSize,
                          int stencilSize) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, samples > 1 ? depthSize : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, samples > 1 ? stencilSize : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 1 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 1 ? samples : 0);
    // The window only shows the drawable; its own format barely matters.
    const int channelSizes[][3] = {{8, 8, 8}, {5, 6, 5}};
    for (const auto& rgb : channelSizes) {
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, rgb[0]);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, rgb[1]);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, rgb[2]);
        if (SDL_Window* window = SDL_CreateWindow(
                title, x, y, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE))
            return window;
    }
    return nullptr;
}

// What makeWindow asks of SDL, and the window it got.
struct WindowMaking {
    const char* title;
    int x, y, width, height, samples, depthSize, stencilSize;
    SDL_Window* window = nullptr;
};

// makeWindowNow, watched from the moment SDL starts on it: a window
// destroyed or a connection broken while SDL makes it is the window's loss,
// and null where the connection broke.
SDL_Window* makeWindow(X11Watch& watch, WindowMaking making) {
    watch.expectWindow();
    const bool made = watch.runGuarded(
        [](void* work) {
            auto& m = *static_cast<WindowMaking*>(work);
            m.window =
                makeWindowNow(m.title, m.x, m.y, m.width, m.height, m.samples, m.depthSize, m.stencilSize);
        },
        &making);
    if (!made) return nullptr;
    return making.window;
}

// SDL's video drivers that open no window anyone sees. SDL falls to its
// offscreen driver when the display's own fail to start, and then all seems
// well while nothing reaches the screen.
bool showsNoWindow(std::string_view driver) {
    return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

bool isSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// The longest wait at a time: SDL's own (off X11) wakes at once, without an
// event, once the connection breaks, until its end.
constexpr double kLongestWait = 1.0;

// How often SDL's video is started on the display's drivers after it fell
// to one that shows nothing.
constexpr int kVideoRetries = 2;

// Starts SDL's video on a driver that shows a window, unless the user asked
// for one that does not; false with the reason in `error`.
bool startVideo(std::string* error) {
    // A copy: the hint's own string goes when the hint is set below.
    const char* const hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const std::optional<std::string> asked = hint ? std::optional<std::string>(hint) : std::nullopt;
    std::string displays;
    if (isSet("DISPLAY")) displays = "x11";
    if (isSet("WAYLAND_DISPLAY")) displays += displays.empty() ? "wayland" : ",wayland";
    std::string refused;
    bool started = false;
    for (int attempt = 0; attempt <= kVideoRetries && !started; ++attempt) {
        if (attempt > 0) SDL_Delay(static_cast<Uint32>(100 * attempt));
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            // The display's driver fails now and then on a busy machine (its
            // connection refused): it is tried again while there is one.
            *error = sdlError("SDL video");
            if (displays.empty()) return false;
            continue;
        }
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || !showsNoWindow(driver) || videoDriverAsked(asked.value_or(""), driver)) {
            started = true;
            break;
        }
        refused = driver;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ccLog(CCLogLevel::Warning, CCLogItem::WINDOW_INVISIBLE_VIDEO_DRIVER,
              "SdlBackend: SDL's video started on its \"%s\" driver, which shows no window%s", driver,
              displays.empty() ? "" : ": trying the display again");
        if (displays.empty()) break;
        // Only the display's own drivers: SDL then fails rather than fall again.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, displays.c_str());
    }
    // The hint as it was found (set by the program, or none): the
    // environment's list is SDL's whatever the hint says.
    if (!displays.empty()) {
        if (asked && !isSet("SDL_VIDEODRIVER")) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, asked->c_str());
        } else {
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        }
    }
    if (started) return true;
    if (refused.empty()) return false;
    *error = "SDL video: the \"" + refused + "\" driver shows no window" +
             (displays.empty() ? std::string(" and there is no X11 or Wayland display to try")
                               : ", and the display (" + displays + ") did not start in " +
                                     std::to_string(kVideoRetries) + " more tries") +
             " (SDL_VIDEODRIVER=" + refused + " runs on it)";
    return false;
}

int glAttribute(SDL_GLattr attribute) {
    int value = 0;
    return SDL_GL_GetAttribute(attribute, &value) == 0 ? value : 0;
}

} // namespace

bool videoDriverAsked(std::string_view list, std::string_view driver) {
    const auto sameName = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        if (sameName(list.substr(0, comma), driver)) return true;
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return false;
}

PixelSize fitWindowSize(const DeviceProfile& device, int requestedHeight, std::optional<PixelSize> desktop) {
    const double naturalWidth = device.screenSize.width * device.scale;
    const double naturalHeight = device.screenSize.height * device.scale;
    double factor = requestedHeight > 0 ? requestedHeight / naturalHeight : 1.0;
    // A window taller or wider than the desktop would hang off it, with the
    // bottom of the game out of reach: scale it down, aspect kept.
    if (desktop) {
        const double fits = std::min((desktop->width - kDesktopMargin) / naturalWidth,
                                     (desktop->height - kDesktopMargin) / naturalHeight);
        if (fits < factor) {
            // A whole fraction of the device's pixels, when it costs little
            // of the size: a tablet's screen (one pixel per point, half its
            // device pixels) then fills the window pixel for pixel and is
            // drawn there, with no offscreen copy to keep and stretch.
            const double fraction = fits > 0 ? 1.0 / std::ceil(1.0 / fits) : 0;
            factor = fraction >= kWholeFractionShare * fits ? fraction : fits;
        }
    }
    return {std::max(1, static_cast<int>(std::lround(naturalWidth * factor))),
            std::max(1, static_cast<int>(std::lround(naturalHeight * factor)))};
}

SdlBackend::SdlBackend() : lifeCycle_([this](LifeCycleEvent e) { deliverLifeCycle(e); }) {}

std::unique_ptr<SdlBackend> SdlBackend::create(const SdlDesc& desc, std::string* error) {
    const auto fail = [&](std::string message) -> std::unique_ptr<SdlBackend> {
        if (error) *error = std::move(message);
        return nullptr;
    };

    // Each tap once: no clicks mirrored as fingers, no fingers as clicks.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // A tap is a tap even when it gives the window the focus (SDL would drop
    // a click that comes within moments of the focus).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The application decides about the screen saver (its idle timer).
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Before SDL opens its display, so that SDL's handlers pass on to it.
    auto watch = std::make_unique<X11Watch>();
    if (std::string why; !startVideo(&why)) return fail(std::move(why));

    std::unique_ptr<SdlBackend> backend(new SdlBackend());
    backend->x11_ = std::move(watch);
    backend->device_ = desc.device ? *desc.device : defaultDeviceProfile();
    const DeviceProfile& device = backend->device_;

    // The device's screen in pixels, at the height asked for, made smaller to
    // fit the desktop.
    std::optional<PixelSize> desktop;
    if (SDL_Rect usable; SDL_GetDisplayUsableBounds(0, &usable) == 0) desktop = PixelSize{usable.w, usable.h};
    const auto [width, height] = fitWindowSize(device, desc.windowHeight, desktop);

    backend->window_ = makeWindow(*backend->x11_, {.title = desc.title ? desc.title : kDefaultTitle,
                                                   .x = SDL_WINDOWPOS_CENTERED,
                                                   .y = SDL_WINDOWPOS_CENTERED,
                                                   .width = width,
                                                   .height = height,
                                                   .samples = 0,
                                                   .depthSize = 0,
                                                   .stencilSize = 0});
    backend->x11_->watch(backend->window_);
    if (!backend->window_)
        return fail(X11Watch::loss() == DisplayLoss::Connection
                        ? "the connection to the display broke as the window opened"
                        : sdlError("SDL window"));

    backend->wakeEvent_ = SDL_RegisterEvents(1);
    // On X11 the backend waits on the connection and this, not in SDL.
    if (backend->x11_->connection() >= 0) backend->wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Shown once its context is made (createContext).
    SDL_EnableScreenSaver();
    setCurrentDevice(device);
    return backend;
}

SdlBackend::~SdlBackend() {
    destroyContext();
    // SDL's end of a window it shows hides it first and waits for the
    // server's word that it is unmapped, which never comes for a window that
    // is gone (nor over a dead connection): the window and SDL's video are
    // left as they are, for the process's end (the watch keeps Xlib from
    // ending it).
    if (!x11_ || X11Watch::loss() == DisplayLoss::Intact) {
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool SdlBackend::windowLost() {
    return X11Watch::loss() != DisplayLoss::Intact;
}

PixelSize SdlBackend::windowSize() const {
    PixelSize size;
    SDL_GetWindowSize(window_, &size.width, &size.height);
    return size;
}

void SdlBackend::reopenWindow(const WindowRequest& request) {
    // The window's buffers are chosen with the window (the X visual, the
    // EGL surface): other samples need another window, in the same place.
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED, width = 0, height = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &width, &height);
    const std::string title = SDL_GetWindowTitle(window_);
    // A display without that many samples may refuse the window outright:
    // fewer are tried, down to none.
    SDL_Window* window = nullptr;
    for (int samples = request.samples; !window; samples /= 2) {
        window = makeWindow(*x11_, {.title = title.c_str(),
                                    .x = x,
                                    .y = y,
                                    .width = width,
                                    .height = height,
                                    .samples = samples > 1 ? samples : 0,
                                    .depthSize = request.depthSize,
                                    .stencilSize = request.stencilSize});
        if (samples <= 1 || X11Watch::loss() == DisplayLoss::Connection) break;
    }
    windowRequest_ = request;
    // Not even a plain window: the old one stays watched, without samples.
    if (!window) {
        x11_->watch(window_);
        return;
    }
    // The old window's loss, if any, stays the run's: the game is ending.
    if (X11Watch::loss() == DisplayLoss::Intact) SDL_DestroyWindow(window_);
    window_ = window;
    x11_->watch(window_);
    shown_ = false;
}

void SdlBackend::noteSingleSampled(const char* why) {
    if (std::exchange(singleSampledNoted_, true)) return;
    ccLog(CCLogLevel::Warning, CCLogItem::GL_NO_MULTISAMPLING, "SdlBackend: %s: drawing single-sampled", why);
}

bool SdlBackend::preserveWindowSwap(std::string* why) {
    // An SDL context made through EGL is the EGL context itself; made
    // through GLX it is none of EGL's, and GLX has no such promise to ask.
    if (eglGetCurrentContext() == EGL_NO_CONTEXT || eglGetCurrentContext() != context_) {
        *why = "the window's context is not EGL's (SDL_VIDEO_X11_FORCE_EGL=1 makes it so on X11)";
        return false;
    }
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    // Refused (EGL_BAD_MATCH) unless the surface's configuration allows it.
    if (!eglSurfaceAttrib(display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED)) {
        *why = "the window's EGL configuration has no preserved swap";
        return false;
    }
    EGLint behaviour = 0;
    if (!eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour) ||
        behaviour != EGL_BUFFER_PRESERVED) {
        *why = "the window's EGL surface does not keep its back buffer";
        return false;
    }
    return true;
}

namespace {
// Filled inside X11Watch::runGuarded, where a break jumps out of the work.
struct ContextMaking {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool current = false;
};

void makeContextCurrent(void* work) {
    auto& making = *static_cast<ContextMaking*>(work);
    making.context = SDL_GL_CreateContext(making.window);
    making.current = making.context && SDL_GL_MakeCurrent(making.window, making.context) == 0;
}
} // namespace

bool SdlBackend::createContext(const ContextDesc& desc) {
    destroyContext();
    error_.clear();
    const WindowRequest request =
        desc.samples > 1 ? WindowRequest{desc.samples, desc.depthSize, desc.stencilSize} : WindowRequest{};
    const auto lost = [this] {
        error_ = X11Watch::loss() == DisplayLoss::Connection
                     ? "the connection to the display broke as the window opened"
                     : "the window was lost as it opened";
        return false;
    };
    // Nothing more is made for a window already gone, not even its successor.
    if (X11Watch::loss() != DisplayLoss::Intact) return lost();
    if (request != windowRequest_) reopenWindow(request);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (X11Watch::loss() != DisplayLoss::Intact) return lost();
    // SDL reads the window's attributes as it makes the context, and the GL
    // library asks the server as the context is made current: both run on a
    // window the server has just said is there and keeps there meanwhile,
    // and where a broken connection ends them (the GL library would read
    // replies that never came).
    ContextMaking making{.window = window_};
    if (!x11_->runOnLiveWindow(makeContextCurrent, &making)) return lost();
    context_ = making.context;
    if (!context_ && X11Watch::loss() != DisplayLoss::Intact) return lost();
    if (!making.current) x11_->checkWindow();
    if (!context_) {
        error_ = sdlError("OpenGL ES 2.0 context");
        return false;
    }
    contextMade();
    if (!making.current) {
        error_ = sdlError("making the context current");
        destroyContext();
        return false;
    }
    // Pacing comes from the run loop's clock, not from the swap.
    SDL_GL_SetSwapInterval(0);
    requestedFormat_ = desc.colorFormat;
    requestedDepth_ = desc.depthBuffer;
    // What the display gave, which may be less than asked, or nothing.
    const int samples =
        glAttribute(SDL_GL_MULTISAMPLEBUFFERS) > 0 ? glAttribute(SDL_GL_MULTISAMPLESAMPLES) : 0;
    windowSamples_ = request.samples > 1 && samples > 1 ? samples : 0;
    windowHasDepth_ = windowSamples_ > 1 && glAttribute(SDL_GL_DEPTH_SIZE) >= request.depthSize &&
                      glAttribute(SDL_GL_STENCIL_SIZE) >= request.stencilSize;
    if (request.samples > 1 && !windowSamples_) noteSingleSampled("the display gives no multisampled window");
    requestedPreserve_ = desc.preserveBackbuffer;
    windowPreserves_ = false;
    if (requestedPreserve_) {
        std::string why;
        windowPreserves_ = preserveWindowSwap(&why);
        if (!windowPreserves_ && !std::exchange(unpreservedNoted_, true))
            ccLog(CCLogLevel::Warning, CCLogItem::GL_NO_PRESERVED_BACKBUFFER,
                  "SdlBackend: %s: drawing off screen, whose contents stay", why.c_str());
    }
    if (!resizeDrawable()) {
        if (error_.empty()) error_ = "the drawable's framebuffer is not complete";
        destroyContext();
        return false;
    }
    // Shown with its context made: a loss from then on comes while the run
    // loop watches for it.
    if (!std::exchange(shown_, true) && !x11_->show()) SDL_ShowWindow(window_);
    // Lost while it was shown: nothing more is drawn with the context.
    if (letGoOfContextIfWindowGone()) {
        destroyContext();
        return lost();
    }
    return true;
}

void SdlBackend::destroyContext() {
    contextDestroyed();
    // Nothing is drawn on, nor made current with, a window that is gone; the
    // context that drew on it, current nowhere since the backend saw the
    // loss (letGoOfContextIfWindowGone), is not deleted either: its objects
    // go one by one only with it current, and its end asks the server, which
    // may be gone. The context and its objects are left, as the window is,
    // for the process's end.
    const bool windowThere = !x11_ || !letGoOfContextIfWindowGone();
    if (!windowThere) context_ = nullptr;
    if (context_ && windowThere && SDL_GL_MakeCurrent(window_, context_) == 0) {
        // The drawable and the pass go with their own context current.
        releaseOffscreenDrawable();
        scaledPass_.destroy();
    }
    framebuffer_ = colorTexture_ = depthStencilBuffer_ = 0;
    drawableSize_ = {};
    direct_ = false;
    windowSamples_ = 0;
    windowHasDepth_ = false;
    windowPreserves_ = false;
    if (windowThere) SDL_GL_MakeCurrent(window_, nullptr);
    if (context_) SDL_GL_DeleteContext(context_);
    context_ = nullptr;
}

bool SdlBackend::makeCurrent() {
    return context_ && !letGoOfContextIfWindowGone() && SDL_GL_MakeCurrent(window_, context_) == 0;
}

bool SdlBackend::isCurrent() const {
    return context_ && !contextLeft_ && SDL_GL_GetCurrentContext() == context_;
}

bool SdlBackend::letGoOfContextIfWindowGone() {
    if (X11Watch::loss() == DisplayLoss::Intact) return false;
    // Once: the context is let go of where it is current, and never made
    // current again. The GL library carries out what the context holds into
    // the window's buffers as they stand (the program's geometry query keeps
    // them as they were); it asks the server nothing for it.
    if (!std::exchange(contextLeft_, true) && context_ && SDL_GL_GetCurrentContext() == context_)
        SDL_GL_MakeCurrent(window_, nullptr);
    return true;
}

void* SdlBackend::getProcAddress(const char* name) const {
    return SDL_GL_GetProcAddress(name);
}

PixelSize SdlBackend::windowPixels() const {
    PixelSize size;
    SDL_GL_GetDrawableSize(window_, &size.width, &size.height);
    return size;
}

bool SdlBackend::resizeDrawable() {
    if (!context_ || letGoOfContextIfWindowGone()) return false;
    const Size bounds = viewBounds();
    const PixelSize size{std::max(1, static_cast<int>(std::lround(bounds.width * contentScale()))),
                         std::max(1, static_cast<int>(std::lround(bounds.height * contentScale())))};
    // At one drawable pixel per window pixel the engine draws on the window
    // itself; a depth buffer of the renderer's own needs a framebuffer
    // object, unless the drawing goes to the window's multisampled buffer,
    // which has its depth; and a window whose swap loses the back buffer
    // is no drawable for a renderer that wants it kept.
    if (windowCanBeTheDrawable(size)) return useWindowAsDrawable(size);
    if (windowSamples_ > 1)
        noteSingleSampled(!requestedPreserve_ || windowPreserves_
                              ? "the drawable is not the window's size"
                              : "the window's swap does not keep its back buffer");
    return allocateDrawable(size, false);
}

bool SdlBackend::windowCanBeTheDrawable(PixelSize size) const {
    return size == windowPixels() && (!requestedDepth_ || windowHasDepth_) &&
           (!requestedPreserve_ || windowPreserves_);
}

int SdlBackend::samples() const {
    return direct_ ? windowSamples_ : 0;
}

bool SdlBackend::useWindowAsDrawable(PixelSize size) {
    releaseOffscreenDrawable();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint redBits = 0;
    glGetIntegerv(GL_RED_BITS, &redBits);
    colorFormat_ = redBits <= 5 ? ColorFormat::RGB565 : ColorFormat::RGBA8;
    drawableSize_ = size;
    direct_ = true;
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void SdlBackend::releaseOffscreenDrawable() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (colorTexture_) glDeleteTextures(1, &colorTexture_);
    if (depthStencilBuffer_) glDeleteRenderbuffers(1, &depthStencilBuffer_);
    framebuffer_ = colorTexture_ = depthStencilBuffer_ = 0;
}

bool SdlBackend::allocateDrawable(PixelSize size, bool withDepth) {
    // The pass is made with the first offscreen drawable: a window that is
    // the drawable never compiles its program.
    if (!scaledPass_.valid() && !scaledPass_.create(&error_)) return false;
    direct_ = false;
    if (!framebuffer_) glGenFramebuffers(1, &framebuffer_);
    if (!colorTexture_) glGenTextures(1, &colorTexture_);
    // The engine keeps its own record of the texture binding: leave it as found.
    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glBindTexture(GL_TEXTURE_2D, colorTexture_);
    // Whole window pixels per drawable pixel keep their edges sharp.
    const auto filter = static_cast<GLint>(scaledPresentFilter(size, windowPixels()));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);

    bool complete = false;
    if (requestedFormat_ != ColorFormat::RGBA8) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size.width, size.height, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                     nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        colorFormat_ = ColorFormat::RGB565;
    }
    if (!complete) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture_, 0);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        colorFormat_ = ColorFormat::RGBA8;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    // The depth and stencil the multisampled window had, for a renderer that
    // attached none of its own; at the next layout it does.
    if (withDepth) {
        if (!depthStencilBuffer_) glGenRenderbuffers(1, &depthStencilBuffer_);
        GLint boundRenderbuffer = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &boundRenderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, depthStencilBuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, size.width, size.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencilBuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depthStencilBuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(boundRenderbuffer));
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    } else if (depthStencilBuffer_) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        glDeleteRenderbuffers(1, &depthStencilBuffer_);
        depthStencilBuffer_ = 0;
    }
    drawableSize_ = size;
    return complete;
}

bool SdlBackend::present() {
    // Nothing is shown where the window or the display is gone.
    if (!context_ || letGoOfContextIfWindowGone()) return false;
    if (!isCurrent() && !makeCurrent()) return false;
    flushPendingDraws();
    // A window resized by its user no longer has the drawable's size: from
    // this frame on the engine draws off screen and is letterboxed. The frame
    // just drawn on the window goes with it, before the swap takes the
    // window's buffer (a kept frame is still under the next one).
    if (direct_ && windowPixels() != drawableSize_) moveOffScreen();
    if (!direct_) {
        // The window may have been resized to any shape: the screen keeps its
        // aspect, centred, with black bars beside or above it.
        const PixelSize window = windowPixels();
        const Letterbox box = letterbox(window, viewBounds());
        const PixelBox pixels{static_cast<int>(std::lround(box.x)),
                              static_cast<int>(std::lround(window.height - box.y - box.height)),
                              static_cast<int>(std::lround(box.width)),
                              static_cast<int>(std::lround(box.height))};
        scaledPass_.draw(colorTexture_, 0, window, framebuffer_, pixels);
    }
    // The scaled pass's first use of the window after the last swap had the
    // GL library ask the server for the window's size: a loss met there is
    // seen before the swap.
    if (letGoOfContextIfWindowGone()) return false;
    SDL_GL_SwapWindow(window_);
    if (letGoOfContextIfWindowGone()) return false;
    if (direct_ && windowPreserves_) {
        // The driver takes the window's size for the next frame at its first
        // use after the swap: taken now, a resize before the next frame
        // cannot drop the kept frame before present() sees the resize.
        std::uint8_t pixel[4];
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    }
    // Back at the drawable's size, the window has just shown the frame pixel
    // for pixel (and, keeping its back buffer, still holds it): it is the
    // drawable again, with no copy a frame.
    if (!direct_ && windowCanBeTheDrawable(drawableSize_)) useWindowAsDrawable(drawableSize_);
    return !letGoOfContextIfWindowGone();
}

void SdlBackend::moveOffScreen() {
    if (windowSamples_ > 1) noteSingleSampled("the window no longer has the drawable's size");
    // Failing, the drawing stays on the window.
    if (!allocateDrawable(drawableSize_, windowHasDepth_ && requestedDepth_)) return;
    // The copy below keeps a kept frame for a renderer that draws on it; the
    // window's buffer may already have had the new size, cutting what is in
    // it, so the next frame is drawn whole whatever the scene does. A
    // multisampled window cannot be copied from at all (ES 2.0).
    setNeedsDisplay();
    // The engine binds the framebuffer only at start: it is bound here, once
    // the frame is in it.
    if (windowSamples_ <= 1) {
        GLint boundTexture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, colorTexture_);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, drawableSize_.width, drawableSize_.height);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

void SdlBackend::windowChanged() {
    // What the window showed is gone, or must be shown in another box; the
    // engine draws only frames that changed, so it is told.
    setNeedsDisplay();
    // A window of another size is no drawable any more, and must stop being
    // one before the next frame: drawn on the window, that frame would land
    // in a buffer already of the new size, its top cut off, and stay so
    // while nothing changes.
    if (context_ && direct_ && windowPixels() != drawableSize_ && (isCurrent() || makeCurrent()))
        moveOffScreen();
}

void SdlBackend::pollEvents() {
    // SDL's pump reads the display, unless its connection is gone: SDL would
    // then answer the events Xlib still holds with requests that fail.
    if (X11Watch::loss() != DisplayLoss::Connection) x11_->runGuarded(SDL_PumpEvents);
    drainWakes();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        handle(event);
    // The window destroyed by another client, or the display's connection
    // broken: the game ends as it does when the window is closed.
    if (letGoOfContextIfWindowGone() && !lifeCycle_.isTerminated()) {
        ccLog(CCLogLevel::Warning, CCLogItem::WINDOW_LOST,
              X11Watch::loss() == DisplayLoss::Window
                  ? "SdlBackend: another program destroyed the window: ending"
                  : "SdlBackend: the connection to the display broke: ending");
        input_.cancelAll(clock_.now(),
                         [this](const Touch& touch) { deliverTouches(touch.phase, std::span(&touch, 1)); });
        lifeCycle_.terminate();
    }
}

void SdlBackend::handle(const SDL_Event& event) {
    const double now = clock_.now();
    const auto emit = [this](const Touch& touch) { deliverTouches(touch.phase, std::span(&touch, 1)); };
    switch (event.type) {
    case SDL_QUIT:
        input_.cancelAll(now, emit);
        lifeCycle_.terminate();
        return;
    case SDL_KEYDOWN:
        if (event.key.repeat) return;
        switch (event.key.keysym.sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            deliverKey(Key::Back);
            return;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            deliverKey(Key::Select);
            return;
        default:
            return;
        }
    case SDL_SYSWMEVENT:
        x11_->handle(*event.syswm.msg);
        return;
    case SDL_APP_LOWMEMORY:
        lifeCycle_.notify(LifeCycleEvent::DidReceiveMemoryWarning);
        return;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            input_.cancelAll(now, emit);
            lifeCycle_.setFocused(false);
            return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            lifeCycle_.setFocused(true);
            return;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            input_.cancelAll(now, emit);
            lifeCycle_.setVisible(false);
            return;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            windowChanged();
            lifeCycle_.setVisible(true);
            return;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            windowChanged();
            return;
        default:
            return;
        }
    default:
        input_.handle(event, windowSize(), viewBounds(), now, emit);
        return;
    }
}

void SdlBackend::waitUntil(double deadline) {
    const double seconds = std::min(deadline - clock_.now(), kLongestWait);
    if (seconds <= 0) return;
    // Whole milliseconds, rounded up: waking early would only spin.
    const int milliseconds = static_cast<int>(std::ceil(seconds * 1000));
    if (wakeFd_ < 0) {
        // A display other than X11's (or no eventfd): SDL's own wait, which a
        // wake's event ends; with the X connection gone, the clock's alone
        // (SDL's would answer the events Xlib still holds).
        if (X11Watch::loss() == DisplayLoss::Connection)
            SDL_Delay(static_cast<Uint32>(milliseconds));
        else
            SDL_WaitEventTimeout(nullptr, milliseconds);
        return;
    }
    // The wait is the backend's, on the display's connection and the wakes:
    // SDL's would read and answer the display's events itself, outside the
    // guard, and a wake from another thread would reach it over a
    // second connection of SDL's, whose break Xlib ends the process for.
    // With the connection gone, the wakes and the clock alone.
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || x11_->eventsQueued()) return;
    pollfd waits[2] = {{wakeFd_, POLLIN, 0}, {x11_->connection(), POLLIN, 0}};
    ::poll(waits, waits[1].fd >= 0 ? 2 : 1, milliseconds);
}

void SdlBackend::wake() {
    // Safe from any thread; pollEvents passes it over.
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        // Full (a wake already waiting) is as good as written.
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
        return;
    }
    SDL_Event event{};
    event.type = wakeEvent_;
    SDL_PushEvent(&event);
}

void SdlBackend::drainWakes() {
    if (wakeFd_ < 0) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = ::read(wakeFd_, &count, sizeof count);
}

void SdlBackend::setIdleTimerDisabled(bool disabled) {
    Backend::setIdleTimerDisabled(disabled);
    if (disabled) {
        SDL_DisableScreenSaver();
    } else {
        SDL_EnableScreenSaver();
    }
}

} // namespace platform
