#include "platform/sdl/X11Watch.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace platform {
namespace {

// Xlib's handlers take no context of ours: the watch's state is the
// process's, as the handlers are.
struct WatchState {
    std::atomic<Display*> display{nullptr};
    std::atomic<unsigned long> window{0};
    std::atomic<int> loss{static_cast<int>(DisplayLoss::Intact)};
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

int onXError(Display* display, XErrorEvent* error) {
    // Of any connection: SDL sends its wake-ups to the window over one of its
    // own.
    if (const unsigned long window = gX11Watch.window.load(); window != 0) {
        if (gX11Watch.loss.load() != static_cast<int>(DisplayLoss::Intact)) return 0;
        if ((error->error_code == BadWindow || error->error_code == BadDrawable) &&
            error->resourceid == window) {
            noteLoss(DisplayLoss::Window);
            return 0;
        }
    }
    return gX11Watch.previousError ? gX11Watch.previousError(display, error) : 0;
}

// Called by Xlib once the IO error handler returns; returning from it lets
// the program go on.
void onIOErrorExit(Display*, void*) {}

int onIOError(Display* display) {
    if (display != gX11Watch.display.load())
        return gX11Watch.previousIOError ? gX11Watch.previousIOError(display) : 0;
    noteLoss(DisplayLoss::Connection);
    return 0;
}

} // namespace

X11Watch::X11Watch() {
    gX11Watch.display = nullptr;
    gX11Watch.window = 0;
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
    gX11Watch.window = info.info.x11.window;
    if (gX11Watch.display.exchange(info.info.x11.display) != info.info.x11.display)
        XSetIOErrorExitHandler(info.info.x11.display, onIOErrorExit, nullptr);
    // The window's own end comes as an event SDL keeps to itself otherwise.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void X11Watch::handle(const SDL_SysWMmsg& message) {
    if (message.subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = message.msg.x11.event;
    if (event.type == DestroyNotify && event.xdestroywindow.window == gX11Watch.window.load() &&
        event.xdestroywindow.display == gX11Watch.display.load())
        noteLoss(DisplayLoss::Window);
}

DisplayLoss X11Watch::loss() const {
    return static_cast<DisplayLoss>(gX11Watch.loss.load());
}

} // namespace platform
