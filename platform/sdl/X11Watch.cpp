#include "platform/sdl/X11Watch.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xmd.h>
// After Xmd.h, whose types it uses.
#include <GL/glxproto.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// Xlib's handlers take no context of ours: the watch's state is the
// process's, as the handlers are.
struct WatchState {
    std::atomic<Display*> display{nullptr};
    std::atomic<unsigned long> window{0};
    std::atomic<int> loss{static_cast<int>(DisplayLoss::Intact)};
    // The first error code of the display's GLX extension (0 without it): its
    // drawing requests name the window too.
    std::atomic<int> glxErrors{0};
    // SDL is making the window (X11Watch::expectWindow), and the first error
    // naming a window meanwhile, held until the window's id is known.
    std::atomic<bool> expecting{false};
    bool held = false;
    XErrorEvent heldError{};
    XErrorHandler previousError = nullptr;
    XIOErrorHandler previousIOError = nullptr;
    // SIGPIPE was at its default, and the watch ignores it.
    bool ignoresPipe = false;
};
WatchState gX11Watch;

// Nothing is pushed to SDL's queue from here: a push while the main thread
// waits in it sends SDL's wake-up to the window over SDL's second
// connection, which names the destroyed window or is of the same dead server.
void noteLoss(DisplayLoss loss) {
    int seen = gX11Watch.loss.load();
    while (seen < static_cast<int>(loss) &&
           !gX11Watch.loss.compare_exchange_weak(seen, static_cast<int>(loss))) {
    }
}

// The errors of a request made for a window that no longer exists: the
// core protocol's, and GLX's for a swap or a make-current on it.
bool namesAGoneWindow(int code) {
    if (code == BadWindow || code == BadDrawable) return true;
    const int glx = gX11Watch.glxErrors.load();
    if (glx == 0) return false;
    // GLX's, counted from the extension's first.
    return code == glx + GLXBadDrawable || code == glx + GLXBadWindow || code == glx + GLXBadCurrentWindow ||
           code == glx + GLXBadCurrentDrawable;
}

int onXError(Display* display, XErrorEvent* error) {
    // Of any connection: SDL sends its wake-ups to the window over one of its
    // own.
    const unsigned long window = gX11Watch.window.load();
    const bool expecting = gX11Watch.expecting.load();
    if (window != 0 || expecting) {
        if (gX11Watch.loss.load() != static_cast<int>(DisplayLoss::Intact)) return 0;
        if (namesAGoneWindow(error->error_code) && error->resourceid == window) {
            noteLoss(DisplayLoss::Window);
            return 0;
        }
        // A focus asked for a window no longer viewable (unmapped again by
        // another client meanwhile): there is nothing to give the keyboard to.
        if (error->request_code == X_SetInputFocus && error->error_code == BadMatch) return 0;
        // The window being made has no id here yet: its errors wait for it
        // (the first, and those naming the same window are dropped).
        if (expecting && namesAGoneWindow(error->error_code)) {
            if (!gX11Watch.held) {
                gX11Watch.held = true;
                gX11Watch.heldError = *error;
                return 0;
            }
            if (error->resourceid == gX11Watch.heldError.resourceid) return 0;
        }
    }
    return gX11Watch.previousError ? gX11Watch.previousError(display, error) : 0;
}

// Where a break inside guarded work goes: set on the main thread for the
// length of X11Watch::runGuarded.
thread_local std::jmp_buf* tGuardExit = nullptr;

// Called by Xlib once the IO error handler returns; returning from it lets
// the program go on.
void onIOErrorExit(Display*, void*) {}

int onIOError(Display* display) {
    // While SDL makes its first window the watch has not met its display yet:
    // SDL's connection is the one in use then (and the making is guarded).
    Display* watched = gX11Watch.display.load();
    const bool making = gX11Watch.expecting.load() && (!watched || display == watched);
    if (display != watched && !making)
        return gX11Watch.previousIOError ? gX11Watch.previousIOError(display) : 0;
    if (!watched) gX11Watch.display = display;
    noteLoss(DisplayLoss::Connection);
    if (std::jmp_buf* exit = tGuardExit) {
        tGuardExit = nullptr;
        std::longjmp(*exit, 1);
    }
    return 0;
}

// The map's wait: what the queue says of the watched window. The predicate
// takes nothing, so the queue stays as the server sent it, for SDL's pump.
struct MapWait {
    Window window = 0;
    int seen = 0; // MapNotify or DestroyNotify once queued
};

Bool noteMappedOrGone(Display*, XEvent* event, XPointer wait) {
    auto& map = *reinterpret_cast<MapWait*>(wait);
    if ((event->type == MapNotify && event->xmap.window == map.window) ||
        (event->type == DestroyNotify && event->xdestroywindow.window == map.window))
        map.seen = event->type;
    return False;
}

bool windowManagerRuns(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &after, &data) == Success &&
                       type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return found;
}

// Maps the watched window and waits for its map or its end, reading the
// connection only when it has something: a break is met in a read that
// returns (the handlers note it), and ends the wait.
void mapWatchedWindow() {
    Display* display = gX11Watch.display.load();
    Window window = gX11Watch.window.load();
    const auto intact = [] { return gX11Watch.loss.load() == static_cast<int>(DisplayLoss::Intact); };
    XMapRaised(display, window);
    XFlush(display);
    // Each look reads what has come and goes through the whole queue.
    MapWait wait{.window = window};
    XEvent event;
    while (intact() && !XCheckIfEvent(display, &event, noteMappedOrGone, reinterpret_cast<XPointer>(&wait)) &&
           !wait.seen) {
        pollfd readable{ConnectionNumber(display), POLLIN, 0};
        while (::poll(&readable, 1, -1) < 0 && errno == EINTR) {
        }
    }
    // The keyboard comes with the map's event, as at every map (handle).
}

// Nobody else gives the window the keyboard without a window manager: SDL's
// showing gives it at SDL's own map only, and a window unmapped and mapped
// again (by another client, as a desktop's tools do) would come back with
// no focus, never active, its game paused for good and the keys typed to it
// dropped. So the window takes it at each of its maps where none runs. A
// window unmapped again before the request reaches the server cannot take
// it (BadMatch, dropped by the watch's handler); a window gone is its loss.
void focusIfUnmanaged(Display* display, Window window) {
    if (windowManagerRuns(display) || gX11Watch.loss.load() != static_cast<int>(DisplayLoss::Intact)) return;
    XSetInputFocus(display, window, RevertToNone, CurrentTime);
    XFlush(display);
}

// Asks the server about the watched window: an error about it (a window
// gone) reaches the watch's handler, not the handler of whoever asked before.
// True when the server answered that the window is there.
bool askAboutWatchedWindow() {
    Display* display = gX11Watch.display.load();
    XWindowAttributes attributes{};
    const bool there = XGetWindowAttributes(display, gX11Watch.window.load(), &attributes) != 0;
    XSync(display, False);
    return there && gX11Watch.loss.load() == static_cast<int>(DisplayLoss::Intact);
}

} // namespace

// A window shown through X11 is watched.
static bool watching() {
    return gX11Watch.display.load() && gX11Watch.window.load() != 0;
}

void X11Watch::checkWindow() {
    // The watch's own calls: a break in them returns, noted.
    if (watching() && loss() == DisplayLoss::Intact) askAboutWatchedWindow();
}

X11Watch::X11Watch() {
    gX11Watch.display = nullptr;
    gX11Watch.window = 0;
    gX11Watch.glxErrors = 0;
    gX11Watch.expecting = false;
    gX11Watch.held = false;
    gX11Watch.loss = static_cast<int>(DisplayLoss::Intact);
    gX11Watch.previousError = XSetErrorHandler(onXError);
    gX11Watch.previousIOError = XSetIOErrorHandler(onIOError);
    gX11Watch.ignoresPipe = false;
    struct sigaction pipe {};
    if (::sigaction(SIGPIPE, nullptr, &pipe) == 0 && !(pipe.sa_flags & SA_SIGINFO) &&
        pipe.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        gX11Watch.ignoresPipe = ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
    }
}

X11Watch::~X11Watch() {
    // SDL's display then stays open (SdlBackend's end), and Xlib would end
    // the process at its next use.
    if (loss() == DisplayLoss::Connection) return;
    XSetErrorHandler(gX11Watch.previousError);
    XSetIOErrorHandler(gX11Watch.previousIOError);
    if (std::exchange(gX11Watch.ignoresPipe, false)) {
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        sigemptyset(&defaults.sa_mask);
        ::sigaction(SIGPIPE, &defaults, nullptr);
    }
    gX11Watch.previousError = nullptr;
    gX11Watch.previousIOError = nullptr;
    gX11Watch.display = nullptr;
    gX11Watch.window = 0;
}

void X11Watch::expectWindow() {
    // The window's own end comes as an event SDL keeps to itself otherwise,
    // from its making on.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    gX11Watch.held = false;
    gX11Watch.expecting = true;
}

void X11Watch::watch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        loss() != DisplayLoss::Connection) {
        Display* display = info.info.x11.display;
        if (gX11Watch.display.exchange(display) != display) {
            XSetIOErrorExitHandler(display, onIOErrorExit, nullptr);
            int opcode = 0, event = 0, error = 0;
            gX11Watch.glxErrors = XQueryExtension(display, "GLX", &opcode, &event, &error) ? error : 0;
        }
        gX11Watch.window = info.info.x11.window;
    }
    gX11Watch.expecting = false;
    if (!std::exchange(gX11Watch.held, false)) return;
    // An error held while the window was made: its loss when it names it,
    // else the error goes where it would have gone.
    XErrorEvent& error = gX11Watch.heldError;
    if (error.resourceid == gX11Watch.window.load() && gX11Watch.window.load() != 0) {
        noteLoss(DisplayLoss::Window);
    } else if (gX11Watch.previousError && loss() == DisplayLoss::Intact) {
        gX11Watch.previousError(error.display, &error);
    }
}

bool X11Watch::show() {
    if (!watching()) return false;
    if (loss() == DisplayLoss::Intact) mapWatchedWindow();
    return true;
}

void X11Watch::handle(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = message.msg.x11.event;
    if (event.type == DestroyNotify && event.xdestroywindow.window == gX11Watch.window.load() &&
        event.xdestroywindow.display == gX11Watch.display.load())
        noteLoss(DisplayLoss::Window);
    if (event.type == MapNotify && event.xmap.window == gX11Watch.window.load() &&
        event.xmap.display == gX11Watch.display.load() && loss() == DisplayLoss::Intact)
        focusIfUnmanaged(event.xmap.display, event.xmap.window);
}

DisplayLoss X11Watch::loss() {
    return static_cast<DisplayLoss>(gX11Watch.loss.load());
}

bool X11Watch::runGuarded(void (*work)(void*), void* context) {
    // No object of this frame needs its destructor: the jump skips only C.
    std::jmp_buf exit;
    if (setjmp(exit) != 0) return false;
    tGuardExit = &exit;
    work(context);
    tGuardExit = nullptr;
    return true;
}

bool X11Watch::runOnLiveWindow(void (*work)(void*), void* context) {
    if (!watching()) return runGuarded(work, context);
    struct Held {
        void (*work)(void*);
        void* context;
    } held{work, context};
    return runGuarded(
        [](void* plain) {
            const Held& call = *static_cast<Held*>(plain);
            Display* display = gX11Watch.display.load();
            // No other client's request is served while the server is held:
            // the window seen alive here is alive all through the work.
            XGrabServer(display);
            if (askAboutWatchedWindow()) call.work(call.context);
            XUngrabServer(display);
            XFlush(display);
        },
        &held);
}

bool X11Watch::runGuarded(void (*work)()) {
    return runGuarded([](void* plain) { (*static_cast<void (**)()>(plain))(); }, &work);
}

int X11Watch::connection() const {
    Display* display = gX11Watch.display.load();
    if (!display || loss() == DisplayLoss::Connection) return -1;
    return ConnectionNumber(display);
}

bool X11Watch::eventsQueued() const {
    Display* display = gX11Watch.display.load();
    if (!display || loss() == DisplayLoss::Connection) return false;
    XFlush(display);
    return XEventsQueued(display, QueuedAlready) > 0;
}

} // namespace platform

// The size of a drawable, as the GL library's GLX path (the software GLX)
// asks for it. Its EGL path asks the server itself (xcb_get_geometry), past
// this query.
//
// Mesa's software GLX takes the window's size with XGetGeometry at the first
// use of the window's framebuffer after each swap, and keeps whatever its
// stack held when the call fails (the window destroyed, the connection
// broken): half of a pointer, hundreds of millions of pixels a side. It then
// makes the window's buffers anew at that size, whose byte count wraps round
// to a small allocation, and its drawing threads clear and draw the next
// frame across the heap. The program's own XGetGeometry goes before Xlib's
// for every library (an executable's exported symbols come first; the build
// pins the export, platform/sdl/CMakeLists.txt): a failed call answers the
// geometry the drawable last had (zeros for one never asked about), so the
// buffers stay as they were, and the frames drawn until the loss is seen
// land in them; the status still says that the call failed.
namespace {

struct KnownGeometry {
    Display* display = nullptr;
    Drawable drawable = 0;
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
};

std::mutex gGeometryLock;
// The drawables last answered about, the oldest replaced first: the window
// and the GL library's own few.
std::array<KnownGeometry, 8> gKnownGeometry;
std::size_t gNextGeometry = 0;

using GeometryQuery = Status (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*,
                                 unsigned*);

} // namespace

extern "C" Status XGetGeometry(Display* display, Drawable drawable, Window* root, int* x, int* y,
                               unsigned* width, unsigned* height, unsigned* border, unsigned* depth) {
    static const auto xlib = reinterpret_cast<GeometryQuery>(::dlsym(RTLD_NEXT, "XGetGeometry"));
    // Not held across Xlib's call, whose failure runs the watch's handlers
    // (which may end the call with a jump).
    const bool answered = xlib && xlib(display, drawable, root, x, y, width, height, border, depth);
    const std::lock_guard lock(gGeometryLock);
    const auto known =
        std::find_if(gKnownGeometry.begin(), gKnownGeometry.end(),
                     [&](const KnownGeometry& k) { return k.display == display && k.drawable == drawable; });
    if (answered) {
        KnownGeometry& entry =
            known != gKnownGeometry.end() ? *known : gKnownGeometry[gNextGeometry++ % gKnownGeometry.size()];
        entry = {display, drawable, *root, *x, *y, *width, *height, *border, *depth};
        return True;
    }
    const KnownGeometry last = known != gKnownGeometry.end() ? *known : KnownGeometry{};
    *root = last.root;
    *x = last.x;
    *y = last.y;
    *width = last.width;
    *height = last.height;
    *border = last.border;
    *depth = last.depth;
    return 0;
}
