// What other X clients do to a window, for the window tests: another client
// destroys it, the window manager is asked to close it, or the close a
// window manager sends reaches it straight.
//
//   x_window_poke destroy <window>    XDestroyWindow from this client
//   x_window_poke wm-close <window>   _NET_CLOSE_WINDOW to the root: the
//                                     window manager closes it as its own
//                                     close button does
//   x_window_poke delete <window>     WM_DELETE_WINDOW sent to the window, as
//                                     a window manager's close sends it
//   x_window_poke destroy-when-named <title>
//                                     waits for a new top-level window to be
//                                     given <title> and destroys it at once,
//                                     before anyone maps it
//   x_window_poke flicker <window> <count>
//                                     unmaps the window, then <count> times
//                                     maps it and unmaps it again at once,
//                                     and leaves it mapped (no window manager)
//
// Exit 0 once the server has taken the request; 1 when it refused it (the
// window already gone), or the window's client stopped answering; 2 for a
// wrong command line or no display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

bool gRefused = false;

int onError(Display*, XErrorEvent* error) {
    char text[256] = {};
    XGetErrorText(error->display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "x_window_poke: the server refused: %s\n", text);
    gRefused = true;
    return 0;
}

void sendClientMessage(Display* display, Window to, Window about, Atom type, long mask, long data0,
                       long data1) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = data0;
    event.xclient.data.l[1] = data1;
    XSendEvent(display, to, False, mask, &event);
}

// Whether `window`'s _NET_WM_NAME (as SDL names it) is `title`.
bool namedAs(Display* display, Window window, std::string_view title) {
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool named =
        XGetWindowProperty(display, window, name, 0, 256, False, XInternAtom(display, "UTF8_STRING", False),
                           &type, &format, &count, &after, &data) == Success &&
        data && std::string_view(reinterpret_cast<const char*>(data), count) == title;
    if (data) XFree(data);
    return named;
}

// The first top-level window made from now on that is given `title`,
// destroyed the moment the name is set.
int destroyWhenNamed(Display* display, const char* title) {
    const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    std::printf("watching\n");
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        Window window = None;
        if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(display)) {
            window = event.xcreatewindow.window;
            XSelectInput(display, window, PropertyChangeMask);
            // Named before the watch on its properties began: no event tells.
            XSync(display, False);
        } else if (event.type == PropertyNotify && event.xproperty.atom == name &&
                   event.xproperty.state == PropertyNewValue) {
            window = event.xproperty.window;
        }
        if (window == None || !namedAs(display, window, title)) continue;
        XDestroyWindow(display, window);
        XSync(display, False);
        std::printf("destroyed 0x%lx\n", window);
        return 0;
    }
}

// Each map is undone before the window's client can answer it, so whatever
// it asks of the window in answer meets an unmapped one. Paced on that
// client: after each pair, a _NET_WM_PING, whose answer says it has read
// the pair (its answers to the map go out with it or soon after), so that
// the pairs are spread over the client's reading and not all read after the
// last map. The window's end, or a client silent for 60 s, ends it.
bool flicker(Display* display, Window window, long count) {
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The answer goes to the root, to whoever listens there: the window
    // manager's part, with none running.
    XSelectInput(display, root, SubstructureNotifyMask);
    XUnmapWindow(display, window);
    for (long i = 1; i <= count && !gRefused; ++i) {
        XMapWindow(display, window);
        XUnmapWindow(display, window);
        sendClientMessage(display, window, window, protocols, NoEventMask, static_cast<long>(ping), i);
        XFlush(display);
        for (bool answered = false; !answered && !gRefused;) {
            if (XPending(display) == 0) {
                pollfd readable{ConnectionNumber(display), POLLIN, 0};
                if (::poll(&readable, 1, 60000) == 0) {
                    std::fprintf(stderr, "x_window_poke: no answer to ping %ld\n", i);
                    return false;
                }
                continue;
            }
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
                std::fprintf(stderr, "x_window_poke: the window went at ping %ld\n", i);
                return false;
            }
            answered = event.type == ClientMessage && event.xclient.message_type == protocols &&
                       static_cast<Atom>(event.xclient.data.l[0]) == ping && event.xclient.data.l[1] == i;
        }
    }
    XMapWindow(display, window);
    return !gRefused;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view action = argc > 1 ? argv[1] : "";
    if (argc != (action == "flicker" ? 4 : 3)) {
        std::fprintf(stderr,
                     "usage: %s destroy|wm-close|delete <window> | destroy-when-named <title> | "
                     "flicker <window> <count>\n",
                     argv[0]);
        return 2;
    }
    if (action == "destroy-when-named") {
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            std::fprintf(stderr, "x_window_poke: no X display\n");
            return 2;
        }
        // A window gone before its name could be read is no error of ours.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        return destroyWhenNamed(display, argv[2]);
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[2], &end, 0);
    if (!end || *end || window == 0) {
        std::fprintf(stderr, "x_window_poke: not a window id: %s\n", argv[2]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "x_window_poke: no X display\n");
        return 2;
    }
    XSetErrorHandler(onError);
    if (action == "destroy") {
        XDestroyWindow(display, window);
    } else if (action == "wm-close") {
        // Source 2: a pager or other tool acting for the user.
        sendClientMessage(display, DefaultRootWindow(display), window,
                          XInternAtom(display, "_NET_CLOSE_WINDOW", False),
                          SubstructureRedirectMask | SubstructureNotifyMask, CurrentTime, 2);
    } else if (action == "flicker") {
        const long count = std::strtol(argv[3], &end, 10);
        if (*end || count < 1) {
            std::fprintf(stderr, "x_window_poke: not a count: %s\n", argv[3]);
            XCloseDisplay(display);
            return 2;
        }
        if (!flicker(display, window, count)) gRefused = true;
    } else if (action == "delete") {
        sendClientMessage(display, window, window, XInternAtom(display, "WM_PROTOCOLS", False), NoEventMask,
                          static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False)), CurrentTime);
    } else {
        std::fprintf(stderr, "x_window_poke: unknown action %s\n", argv[1]);
        XCloseDisplay(display);
        return 2;
    }
    XSync(display, False);
    XCloseDisplay(display);
    return gRefused ? 1 : 0;
}
