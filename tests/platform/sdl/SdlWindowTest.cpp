// The window backend on a real (virtual) X server: run through
// run-under-xvfb.sh. It draws, screenshots the window with ImageMagick's
// import and clicks into it with xdotool.

#include <SDL2/SDL.h>

#include <GLES2/gl2.h>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/RunLoop.h"
#include "platform/core/ccLog.h"
#include "platform/sdl/SdlBackend.h"
#include "tests/support/GLPixels.h"
#include "tests/support/ScopedEnv.h"

// Last: it brings Xlib's macros, which clash with names in the headers above.
#include <SDL2/SDL_syswm.h>

using platform::Point;
using platform::SdlBackend;
using platform::Touch;
using platform::TouchPhase;

namespace {

// Mesa's software driver leaks a few bytes when SDL unloads it at the end of
// a test; keeping it loaded for the whole process spares the leak checker.
const bool kDriverPinned = [] {
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri",
                            "/usr/lib64/dri", "/usr/lib/dri"}) {
        if (dlopen((std::string(dir) + "/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE)) return true;
    }
    return false;
}();

bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0;
}

struct Rgb {
    int r, g, b;
};

// A screenshot of one X window, as RGB rows from the top.
struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Rgb at(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Shot screenshot(unsigned long window) {
    const std::string file = "/tmp/star-sdl-shot-" + std::to_string(getpid()) + ".ppm";
    const std::string command = "import -window " + std::to_string(window) + " -depth 8 ppm:" + file;
    Shot shot;
    if (std::system(command.c_str()) != 0) return shot;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> shot.width >> shot.height >> maxValue;
    in.get();
    if (magic != "P6" || maxValue != 255 || shot.width <= 0 || shot.height <= 0) return {};
    shot.rgb.resize(size_t(shot.width) * size_t(shot.height) * 3);
    in.read(reinterpret_cast<char*>(shot.rgb.data()), std::streamsize(shot.rgb.size()));
    std::remove(file.c_str());
    return in ? shot : Shot{};
}

struct SdlWindowTest : ::testing::Test {
    std::unique_ptr<SdlBackend> backend;
    unsigned long xWindow = 0;
    Display* xDisplay = nullptr;

    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display; run through run-under-xvfb.sh";
        if (!haveTool("import") || !haveTool("xdotool"))
            GTEST_SKIP() << "needs ImageMagick's import and xdotool";
        std::string error;
        // The phone at one window pixel per point.
        backend =
            SdlBackend::create({.device = platform::findDeviceProfile("phone"), .windowHeight = 568}, &error);
        ASSERT_NE(backend, nullptr) << error;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(backend->window(), &info)) << SDL_GetError();
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        xWindow = static_cast<unsigned long>(info.info.x11.window);
        xDisplay = info.info.x11.display;
    }
};

TEST_F(SdlWindowTest, DrawsThroughTheDrawableScaledOntoTheWindow) {
    EXPECT_EQ(backend->windowSize(), (platform::PixelSize{320, 568}));
    ASSERT_TRUE(backend->createContext({})) << backend->error();
    backend->setContentScale(2);
    ASSERT_TRUE(backend->resizeDrawable());
    EXPECT_EQ(backend->drawableSize(), (platform::PixelSize{640, 1136}));
    EXPECT_TRUE(backend->isCurrent());
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), backend->framebuffer());

    // Blue below, red above: a flipped or shifted picture shows.
    glViewport(0, 0, 640, 1136);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 568, 640, 568);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The X server shows what it gets when it gets it, late on a loaded
    // machine: present and look again until the picture is there (bounded
    // generously, so that a picture that never comes fails the test).
    Shot shot;
    for (const double giveUp = backend->clock().now() + 60; backend->clock().now() < giveUp;) {
        ASSERT_TRUE(backend->present());
        backend->pollEvents();
        shot = screenshot(xWindow);
        if (shot.width == 320 && shot.at(160, 100).r == 255 && shot.at(160, 470).b == 255) break;
    }
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 568);
    for (const auto& [x, y] : {std::pair{5, 5}, {160, 100}, {314, 280}}) {
        const Rgb p = shot.at(x, y);
        EXPECT_TRUE(p.r == 255 && p.g == 0 && p.b == 0)
            << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
    }
    for (const auto& [x, y] : {std::pair{5, 290}, {160, 470}, {314, 562}}) {
        const Rgb p = shot.at(x, y);
        EXPECT_TRUE(p.r == 0 && p.g == 0 && p.b == 255)
            << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
    }
    EXPECT_TRUE(backend->isCurrent()) << "presenting gives the engine its context back";
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0) << "presenting leaves the engine's GL state alone";
}

// The engine draws only frames that changed, so the window says when what it
// showed is gone: after it is resized (or exposed).
TEST_F(SdlWindowTest, AResizedWindowAsksForAFrame) {
    ASSERT_TRUE(backend->createContext({})) << backend->error();
    ASSERT_TRUE(backend->present());
    const auto askedWithin = [&](double seconds) {
        const double end = backend->clock().now() + seconds;
        bool asked = false;
        while (!asked && backend->clock().now() < end) {
            backend->waitUntil(backend->clock().now() + 0.02);
            backend->pollEvents();
            asked = backend->takeNeedsDisplay();
        }
        return asked;
    };
    // Whatever the server sent before the resize (the window's first
    // exposure among it) is taken first: after a round trip to the server it
    // is all in the queue, so a late exposure cannot pass for the resize.
    XSync(xDisplay, False);
    backend->pollEvents();
    while (backend->takeNeedsDisplay()) {
    }
    SDL_SetWindowSize(backend->window(), 300, 500);
    EXPECT_TRUE(askedWithin(60)) << "no frame asked for after a resize";
}

// With no window manager (as here) nobody else gives the window the
// keyboard: it takes it at each of its maps, its first and one after
// another client unmapped it, and is active again, where it would stay
// inactive (its game paused for good) with the keyboard nowhere.
TEST_F(SdlWindowTest, WithNoWindowManagerTheWindowTakesTheKeyboardAtEachMap) {
    std::vector<platform::LifeCycleEvent> events;
    backend->setLifeCycleHandler([&](platform::LifeCycleEvent event) { events.push_back(event); });
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const auto focused = [&] {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(other, &focus, &revert);
        return focus == xWindow;
    };
    // The backend's passes until `done`, for a generous minute at most.
    const auto passUntil = [&](const auto& done) {
        for (const double end = backend->clock().now() + 60; !done() && backend->clock().now() < end;) {
            backend->waitUntil(backend->clock().now() + 0.02);
            backend->pollEvents();
        }
        return done();
    };
    ASSERT_TRUE(backend->createContext({})) << backend->error(); // shown: the first map
    EXPECT_TRUE(passUntil(focused)) << "no keyboard at the first map";

    XUnmapWindow(other, xWindow);
    XSync(other, False);
    ASSERT_TRUE(passUntil([&] { return backend->isInBackground(); }));
    EXPECT_FALSE(focused());
    events.clear();
    XMapWindow(other, xWindow);
    XSync(other, False);
    EXPECT_TRUE(passUntil(focused)) << "no keyboard after the window was mapped again";
    EXPECT_TRUE(passUntil([&] {
        return !events.empty() && events.back() == platform::LifeCycleEvent::DidBecomeActive;
    })) << "the window came back inactive";
    XCloseDisplay(other);
}

// Samples are asked of the display with a new window; the engine draws into
// its multisampled buffer while the window is the drawable, and the log says
// once when it cannot.
TEST_F(SdlWindowTest, AContextAskedForSamplesDrawsIntoAMultisampledWindow) {
    CCLogCapture log;
    // More than a virtual server offers: fewer are taken.
    ASSERT_TRUE(backend->createContext({.samples = 16, .depthSize = 24, .stencilSize = 8}))
        << backend->error();
    EXPECT_EQ(backend->drawableSize(), (platform::PixelSize{320, 568}));
    EXPECT_EQ(backend->framebuffer(), 0u) << "the window is the drawable";
    GLint samples = 0, depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    if (samples <= 1) {
        // A display with no multisampled window at all: said once.
        EXPECT_EQ(backend->samples(), 0);
        EXPECT_EQ(log.count(CCLogItem::GL_NO_MULTISAMPLING), 1u);
        return;
    }
    EXPECT_EQ(backend->samples(), samples);
    EXPECT_LE(samples, 16);
    EXPECT_GE(depthBits, 24);
    EXPECT_GE(stencilBits, 8);
    EXPECT_EQ(log.count(CCLogItem::GL_NO_MULTISAMPLING), 0u);
    ASSERT_TRUE(backend->present());

    // Twice the pixels: the drawing goes off screen, single-sampled.
    backend->setContentScale(2);
    ASSERT_TRUE(backend->resizeDrawable());
    ASSERT_TRUE(backend->resizeDrawable());
    EXPECT_NE(backend->framebuffer(), 0u);
    EXPECT_EQ(backend->samples(), 0);
    EXPECT_EQ(log.count(CCLogItem::GL_NO_MULTISAMPLING), 1u);

    // A context without samples gets a plain window again.
    ASSERT_TRUE(backend->createContext({})) << backend->error();
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 0);
}

// A context asked to keep its back buffer draws on the window where the
// display keeps it across swaps, else off screen, which the log says once;
// either way a frame finds the one before under it. (Under GLX the display
// promises nothing; SDL_VIDEO_X11_FORCE_EGL=1 runs the EGL side.)
TEST_F(SdlWindowTest, APreservedBackbufferIsKeptOnTheWindowOrOffScreen) {
    CCLogCapture log;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(backend->createContext({.preserveBackbuffer = true})) << backend->error();
        EXPECT_EQ(backend->drawableSize(), (platform::PixelSize{320, 568}));
        EXPECT_TRUE(backend->preservesBackbuffer());
        const bool onWindow = backend->framebuffer() == 0;
        EXPECT_EQ(log.count(CCLogItem::GL_NO_PRESERVED_BACKBUFFER), onWindow ? 0u : 1u)
            << "a display that cannot is said once";
        glViewport(0, 0, 320, 568);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glFillPixel(10, 20, 1, 0);
        ASSERT_TRUE(backend->present());
        glFillPixel(30, 40, 0, 1);
        ASSERT_TRUE(backend->present());
        std::uint8_t red[4] = {}, green[4] = {};
        glReadPixels(10, 20, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, red);
        glReadPixels(30, 40, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, green);
        EXPECT_TRUE(red[0] == 255 && red[1] == 0) << "the first frame's pixel is kept: " << int(red[0]);
        EXPECT_TRUE(green[0] == 0 && green[1] == 255);
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // Not asked, the window is the drawable and keeps nothing.
    ASSERT_TRUE(backend->createContext({})) << backend->error();
    EXPECT_EQ(backend->framebuffer(), 0u);
    EXPECT_FALSE(backend->preservesBackbuffer());
}

// A window resized away from the drawable's size is drawn off screen,
// letterboxed; the frame drawn on the window just before goes with the
// drawable, so a kept frame is still under the next one. Back at the
// drawable's size the window is the drawable again (no copy a frame), with
// the frames still kept.
TEST_F(SdlWindowTest, APreservedFrameSurvivesAResizeAndTheWindowIsTheDrawableAgain) {
    const auto resizeTo = [&](int width, int height) {
        SDL_SetWindowSize(backend->window(), width, height);
        const double giveUp = backend->clock().now() + 10;
        while (backend->windowSize() != platform::PixelSize{width, height} &&
               backend->clock().now() < giveUp) {
            backend->waitUntil(backend->clock().now() + 0.02);
            backend->pollEvents();
        }
        ASSERT_EQ(backend->windowSize(), (platform::PixelSize{width, height}));
    };
    using Rgba = std::array<std::uint8_t, 4>;
    constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255};
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "not kept");
        ASSERT_TRUE(backend->createContext({.preserveBackbuffer = keep})) << backend->error();
        // Kept under GLX, the drawing is off screen from the start.
        const bool onWindow = backend->framebuffer() == 0;
        glViewport(0, 0, 320, 568);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glFillPixel(10, 20, 1, 0, 0);
        ASSERT_TRUE(backend->present());

        resizeTo(300, 500);
        glFillPixel(30, 40, 0, 1, 0); // drawn on the window; the next present sees the new size
        ASSERT_TRUE(backend->present());
        EXPECT_NE(backend->framebuffer(), 0u) << "off screen while the window has another size";
        EXPECT_EQ(backend->drawableSize(), (platform::PixelSize{320, 568}));
        EXPECT_EQ(glPixelAt(30, 40), kGreen) << "the frame drawn before the resize is in the drawable";
        if (keep) {
            EXPECT_EQ(glPixelAt(10, 20), kRed) << "and with it the frame it was drawn over";
        }
        glFillPixel(50, 60, 0, 0, 1);
        ASSERT_TRUE(backend->present());

        resizeTo(320, 568);
        ASSERT_TRUE(backend->present());
        EXPECT_EQ(backend->framebuffer() == 0, onWindow) << "at its size again the window is the drawable";
        EXPECT_EQ(backend->preservesBackbuffer(), keep);
        if (keep) {
            glFillPixel(70, 80, 1, 1, 0);
            ASSERT_TRUE(backend->present());
            EXPECT_EQ(glPixelAt(10, 20), kRed) << "every frame is still kept";
            EXPECT_EQ(glPixelAt(30, 40), kGreen);
            EXPECT_EQ(glPixelAt(50, 60), kBlue);
            EXPECT_EQ(glPixelAt(70, 80), (Rgba{255, 255, 0, 255}));
        }
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// SDL falls to its offscreen driver when the display's drivers do not start:
// a window nobody sees. Unless the user asked for that driver, the backend
// refuses it, tries the display again and fails the start, naming the driver.
TEST(SdlVideoDriver, OneThatShowsNoWindowIsRefusedUnlessAskedFor) {
    {
        ScopedEnv display("DISPLAY", ":7999"), wayland("WAYLAND_DISPLAY", nullptr),
            driver("SDL_VIDEODRIVER", nullptr);
        CCLogCapture log;
        std::string error;
        const auto backend = SdlBackend::create({}, &error);
        ASSERT_EQ(backend, nullptr) << "started on SDL's \"" << SDL_GetCurrentVideoDriver() << "\" driver";
        if (log.count(CCLogItem::WINDOW_INVISIBLE_VIDEO_DRIVER) == 0)
            GTEST_SKIP() << "SDL started no driver at all here: " << error;
        EXPECT_EQ(log.count(CCLogItem::WINDOW_INVISIBLE_VIDEO_DRIVER), 1u) << "said once, then the display";
        EXPECT_NE(error.find("\"offscreen\" driver shows no window"), std::string::npos) << error;
        EXPECT_NE(error.find("(x11)"), std::string::npos) << "the display tried again: " << error;
        EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "nothing left started";
    }
    // Asked for, in any case SDL takes, by the environment or by the
    // program's hint (which stays as it was), it is the user's choice.
    struct Asked {
        const char* variable;
        const char* hint;
    };
    for (const Asked& asked : {Asked{"offscreen", nullptr}, Asked{"Offscreen", nullptr},
                               Asked{nullptr, "Offscreen"}, Asked{nullptr, "x11,OFFSCREEN"}}) {
        const std::string what = asked.variable ? std::string("SDL_VIDEODRIVER=") + asked.variable
                                                : std::string("the hint ") + asked.hint;
        // The display refuses the connection: SDL goes down the list asked.
        ScopedEnv display("DISPLAY", ":7999"), driver("SDL_VIDEODRIVER", asked.variable);
        if (asked.hint) SDL_SetHint(SDL_HINT_VIDEODRIVER, asked.hint);
        CCLogCapture log;
        std::string error;
        {
            const auto backend = SdlBackend::create({}, &error);
            EXPECT_EQ(log.count(CCLogItem::WINDOW_INVISIBLE_VIDEO_DRIVER), 0u) << what;
            EXPECT_EQ(error.find("shows no window"), std::string::npos) << what << ": " << error;
            if (backend) {
                EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen") << what;
            }
        }
        if (asked.hint) {
            const char* const kept = SDL_GetHint(SDL_HINT_VIDEODRIVER);
            EXPECT_STREQ(kept ? kept : "(none)", asked.hint) << "the program's hint is its own";
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        }
    }
}

TEST_F(SdlWindowTest, AClickIsOneTouchThatBeginsAndEndsOnce) {
    ASSERT_TRUE(backend->createContext({})) << backend->error(); // shows the window
    std::vector<Touch> touches;
    backend->setTouchHandler([&](TouchPhase phase, std::span<const Touch> set) {
        for (Touch t : set) {
            EXPECT_EQ(t.phase, phase);
            touches.push_back(t);
        }
    });
    auto click = [&](int x, int y) {
        const std::string command = "xdotool mousemove --window " + std::to_string(xWindow) + " " +
                                    std::to_string(x) + " " + std::to_string(y) + " click 1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const size_t before = touches.size();
        // Until the release has come (bounded, in case it never does).
        const double giveUp = backend->clock().now() + 60;
        while (backend->clock().now() < giveUp &&
               !(touches.size() > before && touches.back().phase == TouchPhase::Ended)) {
            backend->waitUntil(backend->clock().now() + 0.1);
            backend->pollEvents();
        }
    };
    // A second click at another place: anything the first one left behind
    // (a mirrored finger) arrives before it.
    click(80, 142);
    click(240, 426);

    std::string seen;
    for (const Touch& t : touches) {
        seen += " [" + std::to_string(t.id) + " phase " + std::to_string(int(t.phase)) + " at " +
                std::to_string(t.location.x) + "," + std::to_string(t.location.y) + "]";
    }
    ASSERT_EQ(touches.size(), 4u) << seen;
    EXPECT_EQ(touches[0].phase, TouchPhase::Began);
    EXPECT_EQ(touches[1].phase, TouchPhase::Ended);
    EXPECT_EQ(touches[2].phase, TouchPhase::Began);
    EXPECT_EQ(touches[3].phase, TouchPhase::Ended);
    EXPECT_EQ(touches[0].id, touches[1].id);
    EXPECT_EQ(touches[2].id, touches[3].id);
    EXPECT_NE(touches[0].id, touches[2].id);
    EXPECT_EQ(touches[0].location, (Point{80, 142}));
    EXPECT_EQ(touches[3].location, (Point{240, 426}));
}

TEST_F(SdlWindowTest, ATaskPostedFromAnotherThreadWakesTheLoopWaitingOnTheWindow) {
    ASSERT_TRUE(backend->createContext({})) << backend->error(); // shows the window
    platform::RunLoop loop(backend->clock());
    loop.setEventSource(backend.get());
    bool ran = false;
    std::jthread other([&] {
        loop.post([&] {
            ran = true;
            loop.stop();
        });
    });
    loop.run();
    EXPECT_TRUE(ran);
}

} // namespace

namespace {
int ignoreXError(Display*, XErrorEvent*) {
    return 0;
}
} // namespace

TEST(X11SizeQuery, AWindowGoneAnswersTheSizeItLastHadToEveryLibrary) {
    // The GL library asks the window's size at the first use of the window
    // after each swap and keeps whatever it is given, failed or not: a
    // window gone has the size it last had, never what the caller's memory
    // held. Asked as a library asks, through the symbol found first.
    Display* const display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    using Query =
        Status (*)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
    const auto query = reinterpret_cast<Query>(dlsym(RTLD_DEFAULT, "XGetGeometry"));
    ASSERT_NE(query, nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 123, 45, 0, 0, 0);
    XSync(display, False);
    const XErrorHandler previous = XSetErrorHandler(ignoreXError);
    struct Answer {
        Status status = 0;
        Window root = 0xdead;
        int x = -7, y = -7;
        unsigned width = 0xdeadbeef, height = 0xdeadbeef, border = 0xdeadbeef, depth = 0xdeadbeef;
    };
    const auto ask = [&](Drawable drawable) {
        Answer a;
        a.status = query(display, drawable, &a.root, &a.x, &a.y, &a.width, &a.height, &a.border, &a.depth);
        return a;
    };
    const Answer alive = ask(window);
    EXPECT_NE(alive.status, 0);
    EXPECT_EQ(alive.width, 123u);
    EXPECT_EQ(alive.height, 45u);
    XDestroyWindow(display, window);
    XSync(display, False);
    const Answer gone = ask(window);
    EXPECT_EQ(gone.status, 0);
    EXPECT_EQ(gone.width, 123u);
    EXPECT_EQ(gone.height, 45u);
    EXPECT_EQ(gone.depth, alive.depth);
    EXPECT_EQ(gone.root, alive.root);
    // One never answered about: nothing at all.
    const Answer never = ask(window + 1000);
    EXPECT_EQ(never.status, 0);
    EXPECT_EQ(never.width, 0u);
    EXPECT_EQ(never.height, 0u);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
}
