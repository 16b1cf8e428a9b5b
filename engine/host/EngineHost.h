#pragma once
// The engine host: the one place that starts the engine on a platform
// backend and tears every global down again. The demo, the tests, the
// benchmarks and the game start the engine through it.
//
//     std::string error;
//     auto host = host::EngineHost::start({.backend = "headless", .device = tablet}, &error);
//     if (!host) { fprintf(stderr, "%s\n", error.c_str()); return 1; }
//     host->director()->runWithScene(scene.get());
//     host->director()->viewWillAppear(false);     // starts the display link
//     host->run({.frames = 60});
//     // ~EngineHost: the director ends and is purged, caches and globals reset
//
// Start-up: the calling thread recorded as the main thread, backend (by
// name), the main run loop on its clock, the backend made current, the main
// bundle's root, the shared objects up to the director (the table of shared
// objects, engine/core/ccSharedObjects.h), a GL view of the device's screen
// for the director, the animation interval, the projection, the retina
// switch, the view's first layout. The view's settings are the host's: a
// view made later would replace the GL context the engine has drawn with,
// which is refused once a frame has been shown (CCGLView.h). Nothing is left behind by the end: the
// director ends, then every entry of the table below the services is torn
// down in falling rank (the program's own, the director, the engine's
// caches; the file lookup's settings back at their defaults), then no current backend or main loop,
// the texture settings a program may have changed back at their defaults,
// the screen geometry and the current device reset. So a process may start
// and stop hosts one after another (the tests do); one at a time.
//
// Main thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/ccSharedObjects.h"
#include "engine/director/CCDirector.h"
#include "engine/gl/CCGLView.h"
#include "engine/host/BackendDrivers.h"
#include "platform/core/LaunchOptions.h"
#include "platform/core/RunLoop.h"

namespace platform {
class HeadlessBackend;
} // namespace platform

namespace host {

// The retina switch: the director's enableRetinaDisplay at start-up.
enum class Retina {
    Default, // on phones only, as the game starts (tablets keep their scale of 1)
    On,
    Off, // no call: the scale stays 1
};

// A zero (default) field means the default.
struct HostSettings {
    std::string_view backend{}; // "sdl", "headless"; empty: "sdl" where there is a display
    const platform::DeviceProfile* device = nullptr; // default: defaultDeviceProfile()
    std::filesystem::path resourceRoot{};            // default: the main bundle's own root
    double animationInterval = 0;                    // seconds per frame; default 1/30
    int projection = CCProjection2D;                 // CCProjectionMode; 0 is 2D
    Retina retina = Retina::Default;
    const char* pixelFormat = nullptr; // the view's colour format; default kEAGLColorFormatRGB565
    GLuint depthFormat = 0;            // the view's depth buffer; default none
    // The frame drawn stays under the next one (CCGLView's
    // preserveBackbuffer); default: the frames are not kept.
    bool preserveBackbuffer = false;
    // Multisampled drawing with this many samples per pixel asked for (held to
    // what the device gives; the renderer's samplesToUse() answers); 0 or 1:
    // single-sampled.
    unsigned samples = 0;
    bool displayStats = false; // the director's statistics
    // Draw and present only the ticks after which something shown changed
    // (engine/core/ccRedraw.h), for a program whose nodes all mark their
    // changes (the game's do); by default every tick is drawn.
    bool drawOnlyChangedFrames = false;
    // Window backend.
    const char* title = nullptr; // default "Star Capture"
    int windowHeight = 0;        // pixels; default: the device's, fitted to the desktop
    // Headless backend.
    double startTime = 0; // the virtual clock's first reading
};

// Wakes the running host's loop from a signal handler (async-signal-safe),
// for a handler that sets a flag the loop reads between frames. What it
// covers is a signal that lands after the host's last look at the flags and
// before the loop's wait begins: that wait would otherwise sleep through it
// (up to the backend's cap, a second). A signal that lands in the wait ends
// the wait anyway (the call is interrupted), wake or not.
void wakeFromSignal() noexcept;

// The settings a command line gives (platform::parseLaunchOptions): backend,
// device and resource root; everything else at its default.
HostSettings settingsFromLaunchOptions(const platform::LaunchOptions& options);

// How long run() runs; a zero field means the default.
struct RunSettings {
    // Returns once the director has drawn this many frames in all (its
    // totalFrames); default: when stopped (the window closes, SIGINT,
    // SIGTERM or SIGHUP, stop()). A headless host, whose virtual clock never waits,
    // ends at kHeadlessDefaultFrames by default instead of spinning for ever.
    unsigned long frames = 0;
    // Called between frames with the director's totalFrames, once per
    // refresh of the display link's 60 Hz grid (platform/core/DisplayLink.h)
    // that passes while run() runs: a loop that wakes late (a long frame, a
    // busy machine) calls it at once for each refresh it missed (up to a
    // second's worth), so the calls count the refreshes. On a virtual
    // clock, while no frames are drawn, it is called only as something
    // else happens, once for each jump of the clock. While a still screen
    // sleeps (a run with no frame count), likewise only as something
    // happens: after each pass of the loop, once for each refresh since the
    // last call, and at least once. Also called once
    // before anything when run() starts with the display link stopped: it
    // may start it.
    std::function<void(unsigned long frames)> eachRefresh{};
};
inline constexpr unsigned long kHeadlessDefaultFrames = 300;
// The least virtual time a headless run waits with its display link
// stopped for something to start it again (see EngineHost::run).
inline constexpr double kHeadlessIdleFloor = 60;

class EngineHost {
public:
    // The started engine; null, with the reason in `error`, when the backend
    // cannot start (unknown name, no display, no window, no GL) or another
    // host is running. Nothing is left behind by a failed start.
    static std::unique_ptr<EngineHost> start(const HostSettings& settings, std::string* error = nullptr);
    // The running host, or nullptr.
    static EngineHost* current() noexcept;
    // The table of shared objects the host walks: it makes those up to the
    // director as it starts, and tears every one below the services down as
    // it stops (the program ends its services itself, while the engine is
    // up). A program adds its own entries at start-up
    // (engine/core/ccSharedObjects.h).
    static engine::SharedObjectTable& sharedObjects() noexcept;
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    const char* backendName() const noexcept { return driver_->name; }
    platform::Backend& backend() const noexcept { return *backend_; }
    // The headless backend (scripted input, virtual clock, read-back);
    // nullptr on another backend.
    platform::HeadlessBackend* headless() const noexcept { return headless_; }
    platform::RunLoop& loop() const noexcept { return *loop_; }
    CCDirectorDisplayLink* director() const noexcept { return director_; }
    CCGLView* view() const noexcept { return view_.get(); }

    // Life-cycle events drive the director as the game's shell does:
    // resigning pauses and becoming active resumes (next delta time zero),
    // the background stops the display link and the foreground restarts it,
    // a memory warning purges cached data, a time change zeroes the next
    // delta time, and termination stops run(). A shell with rules of its own
    // sets its own handler on backend() instead.
    void wireLifeCycle();

    // Runs the main loop until the frames are drawn or the host is stopped;
    // answers the director's totalFrames. A run with no frame count lets the
    // director's display link sleep on a still screen (setSleepsWhenIdle):
    // the process then waits for an event, a call or a signal. SIGINT, SIGTERM and SIGHUP stop it
    // cleanly while it runs, unless the program was started with them
    // ignored (nohup): those stay ignored. While the director's display link is not
    // running, the loop goes on only as long as something may start it: a
    // call waiting on the main run loop (a delayed call, a timer, a posted
    // task), a scripted event, or a window in the background (its return).
    // With none of these it returns at once, with HOST_RUN_NO_FRAMES in the
    // log (run() before a scene runs, or after the director has ended).
    // On a virtual clock, where a repeating timer would move the clock on
    // for ever, the wait for frames is bounded too: once the display link
    // has been stopped, with no scripted event left, for more virtual time
    // than twice the frames still to draw would take at the slower of the
    // director's animation interval and its paused one (and at least
    // kHeadlessIdleFloor seconds), run() returns with HOST_RUN_IDLE in the
    // log. So every headless run ends.
    unsigned long run(const RunSettings& settings = {});
    // Ends run() at the next refresh (from a callback or a life-cycle event).
    void stop();

private:
    EngineHost() = default;
    bool startUp(const HostSettings& settings, std::string* error);
    void tearDown();
    // Whether the director draws frames or something may yet start it.
    bool framesMayStart() const;
    // Whether a run on a virtual clock with `remaining` frames to go has had
    // its display link stopped too long since `idleSince` (see run()).
    bool idleTooLong(double idleSince, unsigned long remaining) const;
    // When run()'s next check between frames is due; `onGrid` says whether
    // that is a refresh of the display link's grid.
    double nextCheckTime(bool* onGrid) const;

    const BackendDriver* driver_ = nullptr;
    std::unique_ptr<platform::Backend> backend_;
    platform::HeadlessBackend* headless_ = nullptr;
    std::unique_ptr<platform::RunLoop> loop_;
    CCDirectorDisplayLink* director_ = nullptr;
    RefPtr<CCGLView> view_;
    std::optional<std::filesystem::path> previousRoot_; // set when the root was changed
    bool virtualClock_ = false;                         // the loop's clock moves only when it waits
    bool stopRequested_ = false;
    bool running_ = false;
};

} // namespace host
