#pragma once
// What the X server does to the window behind SDL's back: another client
// destroys it (a window manager's kill, `xdotool windowclose`), or the
// connection to the server breaks (`xkill`, the server ending with the
// session). Xlib's own handlers end the process with exit(1) from inside
// whichever call noticed, while the game's threads still run and nothing is
// saved; an X11Watch turns both into a loss that the backend reports as the
// window closing, so the game ends as it does then.
//
// - Its handlers go in before SDL opens its display: SDL passes the errors
//   its own handler does not want on to them, and puts them back when it
//   closes the display.
// - The window is the watch's from the moment SDL starts making it
//   (expectWindow): a broken connection while SDL makes it is the
//   connection's loss, and an error naming a window is held until the
//   window's id is known (watch), then counted as its loss when it names it.
// - A BadWindow or BadDrawable error naming the watched window (or GLX's
//   BadDrawable, BadWindow, BadCurrentWindow or BadCurrentDrawable: a swap
//   or a make-current on it), or the window's DestroyNotify (SDL's
//   window-manager events), is the window's loss; every X error after it is
//   of requests still made for the window on the way out, and is dropped.
//   A focus asked for a window no longer viewable (BadMatch of
//   SetInputFocus: the window unmapped again by another client before the
//   request reached the server) is dropped. Any other error goes to the
//   handler that was there before (Xlib's: a message and exit(1)).
// - Where no window manager runs, nobody else gives the window the
//   keyboard: the window takes it at each of its maps (its MapNotify,
//   through handle()), the first and every one after an unmap by another
//   client, or it would come back inactive, the game paused for good.
// - Nothing is made on the window before the watch has seen it alive, and it
//   stays so while it is made (runOnLiveWindow: the server is held for the
//   length of the work): SDL's making of a context reads the window's
//   attributes and goes on with what it did not get when the window is gone.
// - A broken connection to the watched window's display is the
//   connection's loss: the handler returns, and so does the exit handler
//   Xlib calls after it (libX11 1.7 and later), so Xlib carries on with
//   the connection dead. Xlib then answers that no event is pending, but a
//   wait for the next event would read from a dead connection: the backend
//   waits on its clock alone from then on, and the map's wait (show) polls.
// - Once Xlib's exit handler has returned, the display's lock stays held by
//   the thread that met the error (Xlib takes it for the exit it expects and
//   never lets it go): only the main thread, which makes every call on that
//   connection, may touch it afterwards; any other thread would wait on it
//   for ever.
// - A write on a connection the server has just closed raises SIGPIPE,
//   whose default ends the process on the spot: the library looks that the
//   connection is whole before it writes, but the server's end can come
//   between the look and the write. While the watch is there, SIGPIPE is
//   ignored (where its disposition was the default; a handler or an ignore
//   of the program's stays), so the write fails and the break reaches the
//   handlers as any other; the default comes back with the handlers. An
//   ignored signal stays ignored across exec: the one child the program
//   starts itself, the link opener (platform/services/Sharing.cpp), gets
//   the default back as it starts; any other process started meanwhile (by
//   a library, say) starts with SIGPIPE ignored.
// - A loss wakes no wait in SDL's queue (see noteLoss): the backend's waits
//   there are short, and a DestroyNotify is an event of its own.
//
// Installed once per SdlBackend; the handlers are the process's, so one
// watch at a time (one SdlBackend at a time). Main thread only, as every
// call into Xlib is here.

struct SDL_Window;
struct SDL_SysWMmsg;

namespace platform {

enum class DisplayLoss {
    Intact,
    Window,     // another client destroyed the window
    Connection, // the connection to the X server broke
};

class X11Watch {
public:
    // Installs the handlers (and ignores SIGPIPE).
    X11Watch();
    // Puts back the handlers found (once SDL has closed its display), unless
    // the connection broke: SDL's display is then never closed.
    ~X11Watch();
    X11Watch(const X11Watch&) = delete;
    X11Watch& operator=(const X11Watch&) = delete;

    // SDL is about to make a window: until watch(), a broken connection is
    // the connection's loss, and an error naming a window is held for the
    // window to come. The making runs in runGuarded.
    void expectWindow();
    // Watches `window` (in place of any before it) where SDL shows it
    // through X11; null when SDL made none. Ends expectWindow().
    void watch(SDL_Window* window);
    // Maps the watched window and waits until the server says it is mapped
    // or gone, or the connection breaks, leaving the event queued for SDL's
    // pump (which tells the window shown, or the watch lost, and passes the
    // map on to handle()). SDL's own
    // showing waits for the map alone, for ever when another client destroys
    // the window first (a window manager maps it some time after asking).
    // The wait polls the connection, so a break ends it where it is, with
    // only the watch's own calls into Xlib on the way. False where the
    // window is not shown through X11: SDL_ShowWindow is the way there.
    bool show();
    // After a failure SDL's own handler may have taken: a window gone (or a
    // broken connection) is noted as the loss.
    void checkWindow();
    // An X event SDL passed on (SDL_SYSWMEVENT): the watched window's end
    // is its loss; its map, with no window manager, gives it the keyboard.
    void handle(const SDL_SysWMmsg& message);
    // What the process's watch has seen lost since it began, watched or not
    // now; a connection's loss outranks a window's.
    static DisplayLoss loss();

    // Runs `work` (SDL's event pump, or a call into SDL's GL or Xlib that
    // talks to the server) where a broken connection ends it; false when the
    // connection broke inside it. Xlib goes on after the break, and SDL and
    // the GL library answer what they read with requests that now fail (an
    // atom's name read as a null string, a reply that never came): a break
    // inside `work` ends it there, back here, with nothing of the game's on
    // the stack between (SDL's, Xlib's and the GL library's C frames, which
    // nothing touches again once the connection is gone). Never to be
    // called once the connection is lost.
    bool runGuarded(void (*work)());
    // The same, for work that reads and fills `context` (which must outlive
    // the call and need no destructor run by a break).
    bool runGuarded(void (*work)(void* context), void* context);
    // runGuarded, for work on the watched window: run only once the server
    // has answered that the window exists (else it is the window's loss), with
    // the server held meanwhile, so that no other client destroys the window
    // while the work reads it. The work makes no request of another
    // connection, which would wait for the server's hold to end. Plain
    // runGuarded where the window is not shown through X11.
    bool runOnLiveWindow(void (*work)(void* context), void* context);

    // The watched display's connection (for a wait on it), or -1 where the
    // window is not shown through X11 or the connection is lost.
    int connection() const;
    // Sends what Xlib holds back and says whether Xlib has events queued
    // already, which a wait on the connection would not see.
    bool eventsQueued() const;
};

} // namespace platform
