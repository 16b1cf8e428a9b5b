// Preloaded into the game by the window tests (LD_PRELOAD): takes the
// window away at one exact moment of its making and showing, which no other
// client can hit at will. It sits in front of the Xlib calls that mark each
// moment (SDL and the GL library call Xlib through its own symbols).
//
//   X_BREAK_AT=making        as SDL sets the window's protocols, before it is named
//   X_BREAK_AT=named         right after the window is named (_NET_WM_NAME)
//   X_BREAK_AT=context       as SDL starts making the GL context on the named
//                            window (it sets its error handler for that)
//   X_BREAK_AT=make-current  as the GL library takes the window for its drawable,
//                            inside the context's make-current
//   X_BREAK_AT=map           right after the window's map is asked for, before
//                            the server says it is mapped
//   X_BREAK_AT=pump          inside SDL's event pump, with an event of the
//                            window just taken from the queue and more to come
//   X_BREAK_AT=write         in the first write to the server after the map is
//                            asked for: after the library looked that the
//                            connection was whole, before it writes (where
//                            the server's end of it can come at any time)
//   X_BREAK_AT=swap          as the GL library puts the first frame shown on
//                            the window, inside the swap; the game meets the
//                            loss there (the put is followed by a round trip),
//                            and the GL recorder preloaded beside this
//                            (gl_after_loss), if any, is armed once the swap's
//                            own calls are done with it
//
//   X_BREAK_DO=destroy       another client destroys the window
//   X_BREAK_DO=disconnect    the connection to the server breaks (as xkill
//                            or the server's end break it)
//
// Once per process; "x_break_at: <moment>: <what>" on stderr says it was done.
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool gDone = false;
Window gWindow = 0;   // the window named
Display* gDisplay;    // and its connection
bool gHeld = false;   // the game holds the server (XGrabServer)
bool gMapped = false; // the window's map asked for

bool calledFromSdl(void* address) {
    Dl_info caller{};
    return dladdr(address, &caller) && caller.dli_fname && std::strstr(caller.dli_fname, "libSDL2");
}

bool breakingAt(const char* moment) {
    const char* at = std::getenv("X_BREAK_AT");
    return !gDone && at && std::strcmp(at, moment) == 0;
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void takeAway(Display* display, Window window, const char* moment) {
    gDone = true;
    const char* what = std::getenv("X_BREAK_DO");
    if (what && std::strcmp(what, "destroy") == 0) {
        // From a client of its own: the game learns of it as of any other.
        Display* other = XOpenDisplay(nullptr);
        if (!other) std::abort();
        XDestroyWindow(other, window);
        if (gHeld) {
            // Served once the game lets the server go, as any other client's
            // request would be; the connection stays open until then.
            XFlush(other);
        } else {
            XSync(other, False);
            XCloseDisplay(other);
        }
    } else if (what && std::strcmp(what, "disconnect") == 0) {
        // The server's side of the end of a connection: the next read finds
        // it closed.
        ::shutdown(ConnectionNumber(display), SHUT_RDWR);
    } else {
        std::fprintf(stderr, "x_break_at: X_BREAK_DO is destroy or disconnect\n");
        std::abort();
    }
    std::fprintf(stderr, "x_break_at: %s: %s\n", moment, what);
}

// The frame's image put to the window, inside the swap: the loss, met there.
template <typename Put, typename... Arguments>
int putWithBreak(Put put, Display* display, Drawable drawable, Arguments... arguments) {
    if (!(gWindow && drawable == gWindow && breakingAt("swap"))) return put(display, drawable, arguments...);
    takeAway(display, drawable, "swap");
    const int result = put(display, drawable, arguments...);
    XSync(display, False);
    using Arm = void (*)();
    if (const auto arm = reinterpret_cast<Arm>(dlsym(RTLD_DEFAULT, "gl_after_loss_arm"))) arm();
    return result;
}

} // namespace

extern "C" {

int XPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int sourceX, int sourceY, int x,
              int y, unsigned width, unsigned height) {
    static const auto real =
        next<int (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned)>("XPutImage");
    return putWithBreak(real, display, drawable, gc, image, sourceX, sourceY, x, y, width, height);
}

// The shared-memory extension's put (libXext), as the GL library uses it where
// the server has the extension.
Bool XShmPutImage(Display* display, Drawable drawable, GC gc, XImage* image, int sourceX, int sourceY, int x,
                  int y, unsigned width, unsigned height, Bool sendEvent) {
    static const auto real =
        next<Bool (*)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned, unsigned, Bool)>(
            "XShmPutImage");
    return putWithBreak(real, display, drawable, gc, image, sourceX, sourceY, x, y, width, height, sendEvent);
}

int XSetWMProtocols(Display* display, Window window, Atom* protocols, int count) {
    static const auto real = next<int (*)(Display*, Window, Atom*, int)>("XSetWMProtocols");
    if (breakingAt("making")) takeAway(display, window, "making");
    return real(display, window, protocols, count);
}

int XChangeProperty(Display* display, Window window, Atom property, Atom type, int format, int mode,
                    const unsigned char* data, int count) {
    static const auto real =
        next<int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int)>("XChangeProperty");
    const int result = real(display, window, property, type, format, mode, data, count);
    if (!gWindow && property == XInternAtom(display, "_NET_WM_NAME", True)) {
        gWindow = window;
        gDisplay = display;
        if (breakingAt("named")) takeAway(display, window, "named");
    }
    return result;
}

GC XCreateGC(Display* display, Drawable drawable, unsigned long mask, XGCValues* values) {
    static const auto real = next<GC (*)(Display*, Drawable, unsigned long, XGCValues*)>("XCreateGC");
    if (drawable == gWindow && gWindow && breakingAt("make-current"))
        takeAway(display, drawable, "make-current");
    return real(display, drawable, mask, values);
}

int XMapRaised(Display* display, Window window) {
    static const auto real = next<int (*)(Display*, Window)>("XMapRaised");
    const int result = real(display, window);
    if (window == gWindow) gMapped = true;
    if (window == gWindow && breakingAt("map")) takeAway(display, window, "map");
    return result;
}

int XMapWindow(Display* display, Window window) {
    static const auto real = next<int (*)(Display*, Window)>("XMapWindow");
    const int result = real(display, window);
    if (window == gWindow) gMapped = true;
    if (window == gWindow && breakingAt("map")) takeAway(display, window, "map");
    return result;
}

int XGrabServer(Display* display) {
    static const auto real = next<int (*)(Display*)>("XGrabServer");
    gHeld = true;
    return real(display);
}

int XUngrabServer(Display* display) {
    static const auto real = next<int (*)(Display*)>("XUngrabServer");
    gHeld = false;
    return real(display);
}

XErrorHandler XSetErrorHandler(XErrorHandler handler) {
    static const auto real = next<XErrorHandler (*)(XErrorHandler)>("XSetErrorHandler");
    if (gWindow && breakingAt("context") && calledFromSdl(__builtin_return_address(0))) {
        takeAway(gDisplay, gWindow, "context");
    }
    return real(handler);
}

// SDL's pump takes its events one at a time with a predicate that takes any.
Bool XCheckIfEvent(Display* display, XEvent* event, Bool (*predicate)(Display*, XEvent*, XPointer),
                   XPointer argument) {
    static const auto real =
        next<Bool (*)(Display*, XEvent*, Bool(*)(Display*, XEvent*, XPointer), XPointer)>("XCheckIfEvent");
    const Bool taken = real(display, event, predicate, argument);
    // An event of the shown window, taken by SDL with more queued behind
    // it: SDL goes on with them after this one.
    if (taken && gWindow && event->xany.window == gWindow && breakingAt("pump") &&
        calledFromSdl(__builtin_return_address(0)) && XEventsQueued(display, QueuedAlready) > 0)
        takeAway(display, gWindow, "pump");
    return taken;
}

// The library writes its requests with writev once poll() said the
// connection takes them.
ssize_t writev(int fd, const iovec* vector, int count) {
    static const auto real = next<ssize_t (*)(int, const iovec*, int)>("writev");
    if (gMapped && fd == ConnectionNumber(gDisplay) && breakingAt("write"))
        takeAway(gDisplay, gWindow, "write");
    return real(fd, vector, count);
}

} // extern "C"
