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
//
// Exit 0 once the server has taken the request; 1 when it refused it (the
// window already gone); 2 for a wrong command line or no display.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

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

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s destroy|wm-close|delete <window>\n", argv[0]);
        return 2;
    }
    const std::string_view action = argv[1];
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
