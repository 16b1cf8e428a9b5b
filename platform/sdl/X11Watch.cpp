#include "platform/sdl/X11Watch.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <csetjmp>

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
    XErrorHandler previousError = nullptr;
    XIOErrorHandler previousIOError = nullptr;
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

// GLX's errors, counted from the extension's first (as GL/glxproto.h has them).
constexpr int kGlxBadDrawable = 2;
constexpr int kGlxBadCurrentWindow = 5;
constexpr int kGlxBadCurrentDrawable = 11;
constexpr int kGlxBadWindow = 12;

// The errors of a request made for a window that no longer exists: the
// core protocol's, and GLX's for a swap or a make-current on it.
bool namesAGoneWindow(int code) {
    if (code == BadWindow || code == BadDrawable) return true;
    const int glx = gX11Watch.glxErrors.load();
    if (glx == 0) return false;
    return code == glx + kGlxBadDrawable || code == glx + kGlxBadWindow ||
           code == glx + kGlxBadCurrentWindow || code == glx + kGlxBadCurrentDrawable;
}

int onXError(Display* display, XErrorEvent* error) {
    // Of any connection: SDL sends its wake-ups to the window over one of its
    // own.
    if (const unsigned long window = gX11Watch.window.load(); window != 0) {
        if (gX11Watch.loss.load() != static_cast<int>(DisplayLoss::Intact)) return 0;
        if (namesAGoneWindow(error->error_code) && error->resourceid == window) {
            noteLoss(DisplayLoss::Window);
            return 0;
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
    if (display != gX11Watch.display.load())
        return gX11Watch.previousIOError ? gX11Watch.previousIOError(display) : 0;
    noteLoss(DisplayLoss::Connection);
    if (std::jmp_buf* exit = tGuardExit) {
        tGuardExit = nullptr;
        std::longjmp(*exit, 1);
    }
    return 0;
}

Bool isMappedOrGone(Display*, XEvent* event, XPointer window) {
    const Window watched = *reinterpret_cast<const Window*>(window);
    return (event->type == MapNotify && event->xmap.window == watched) ||
           (event->type == DestroyNotify && event->xdestroywindow.window == watched);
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

// Runs inside X11Watch::runGuarded: a break while it waits jumps out.
void mapWatchedWindow() {
    Display* display = gX11Watch.display.load();
    Window window = gX11Watch.window.load();
    XMapRaised(display, window);
    XEvent event{};
    XPeekIfEvent(display, &event, isMappedOrGone, reinterpret_cast<XPointer>(&window));
    // Nobody else gives the window the keyboard without a window manager
    // (as SDL's showing does then); an error here names a window now gone.
    if (event.type == MapNotify && !windowManagerRuns(display)) {
        XSync(display, False);
        XSetInputFocus(display, window, RevertToNone, CurrentTime);
        XFlush(display);
    }
}

// Asks the server about the watched window: an error about it (a window
// gone) reaches the watch's handler, not the handler of whoever asked before.
// Inside X11Watch::runGuarded.
void askAboutWatchedWindow() {
    Display* display = gX11Watch.display.load();
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, gX11Watch.window.load(), &attributes);
    XSync(display, False);
}

} // namespace

// A window shown through X11 is watched.
static bool watching() {
    return gX11Watch.display.load() && gX11Watch.window.load() != 0;
}

void X11Watch::checkWindow() {
    if (watching() && loss() == DisplayLoss::Intact) runGuarded(askAboutWatchedWindow);
}

X11Watch::X11Watch() {
    gX11Watch.display = nullptr;
    gX11Watch.window = 0;
    gX11Watch.glxErrors = 0;
    gX11Watch.loss = static_cast<int>(DisplayLoss::Intact);
    gX11Watch.previousError = XSetErrorHandler(onXError);
    gX11Watch.previousIOError = XSetIOErrorHandler(onIOError);
}

X11Watch::~X11Watch() {
    // SDL's display then stays open (SdlBackend's end), and Xlib would end
    // the process at its next use.
    if (loss() == DisplayLoss::Connection) return;
    XSetErrorHandler(gX11Watch.previousError);
    XSetIOErrorHandler(gX11Watch.previousIOError);
    gX11Watch.previousError = nullptr;
    gX11Watch.previousIOError = nullptr;
    gX11Watch.display = nullptr;
    gX11Watch.window = 0;
}

void X11Watch::watch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    if (gX11Watch.display.exchange(display) != display) {
        XSetIOErrorExitHandler(display, onIOErrorExit, nullptr);
        int opcode = 0, event = 0, error = 0;
        gX11Watch.glxErrors = XQueryExtension(display, "GLX", &opcode, &event, &error) ? error : 0;
    }
    gX11Watch.window = info.info.x11.window;
    // The window's own end comes as an event SDL keeps to itself otherwise.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool X11Watch::show() {
    if (!watching()) return false;
    if (loss() == DisplayLoss::Intact) runGuarded(mapWatchedWindow);
    return true;
}

void X11Watch::handle(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = message.msg.x11.event;
    if (event.type == DestroyNotify && event.xdestroywindow.window == gX11Watch.window.load() &&
        event.xdestroywindow.display == gX11Watch.display.load())
        noteLoss(DisplayLoss::Window);
}

DisplayLoss displayLossSeen() {
    return static_cast<DisplayLoss>(gX11Watch.loss.load());
}

DisplayLoss X11Watch::loss() const {
    return displayLossSeen();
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
