#include "engine/host/EngineHost.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <system_error>

#include <unistd.h>

#include "engine/core/ScreenInfo.h"
#include "engine/core/ccEngineContext.h"
#include "engine/core/ccThreadCheck.h"
#include "engine/director/ccPurge.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/core/DisplayLink.h"
#include "platform/core/Resources.h"
#include "platform/core/ccLog.h"
#include "platform/headless/HeadlessBackend.h"

namespace host {
namespace {

EngineHost* gCurrentHost = nullptr;

// The most eachRefresh calls one late check makes: a second of refreshes.
constexpr long long kMostCallsAtOnce = static_cast<long long>(platform::DisplayLink::kRefreshRate);

// Set by SIGINT/SIGTERM/SIGHUP while run() runs; read between frames.
std::atomic<bool> gSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The running loop's signalWakeFd, or -1.
std::atomic<int> gSignalWakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void onStopSignal(int) {
    gSignalled = true;
    wakeFromSignal();
}

// SIGINT, SIGTERM and SIGHUP (the terminal closed) set gSignalled for the
// length of a scope, so the program ends as it ends a run; the handlers
// before it come back after. A signal the program was started with ignored
// (nohup, a shell's background job) stays ignored: whoever started it asked
// for the program to outlive that signal.
class StopSignals {
public:
    StopSignals() {
        gSignalled = false;
        for (Installed& each : installed_)
            each.install();
    }
    ~StopSignals() {
        for (Installed& each : installed_)
            each.restore();
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct Installed {
        int signal;
        bool replaced = false;
        struct sigaction previous {};

        void install() {
            if (sigaction(signal, nullptr, &previous) != 0) return;
            if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) return;
            struct sigaction action {};
            action.sa_handler = onStopSignal;
            sigemptyset(&action.sa_mask);
            replaced = sigaction(signal, &action, nullptr) == 0;
        }
        void restore() {
            if (replaced) sigaction(signal, &previous, nullptr);
        }
    };
    Installed installed_[3] = {{SIGINT}, {SIGTERM}, {SIGHUP}};
};

// For the length of a run: whether the director may sleep on a still
// screen, and the descriptor a signal wakes the loop through.
class SleepingScreen {
public:
    SleepingScreen(CCDirectorDisplayLink& director, bool sleeps, int signalWakeFd)
        : director_(director), before_(director.sleepsWhenIdle()) {
        director_.setSleepsWhenIdle(sleeps);
        gSignalWakeFd = signalWakeFd;
    }
    ~SleepingScreen() {
        gSignalWakeFd = -1;
        director_.setSleepsWhenIdle(before_);
    }
    SleepingScreen(const SleepingScreen&) = delete;
    SleepingScreen& operator=(const SleepingScreen&) = delete;

private:
    CCDirectorDisplayLink& director_;
    bool before_;
};

// Engine settings that a program (the game's start-up) changes for its run,
// back at their defaults for the next host. (The shared objects' own
// settings are their entries' end-of-run steps.)
void resetEngineSettings() {
    platform::setCurrentDevice(platform::defaultDeviceProfile());
    ScreenInfo::reset();
    engine::context() = {};
    CCTexture2D::setDefaultAlphaPixelFormat(CCPixelFormatRGBA8888);
    CCTexture2D::PVRImagesHavePremultipliedAlpha(false);
}

} // namespace

void wakeFromSignal() noexcept {
    const int fd = gSignalWakeFd.load();
    if (fd < 0) return;
    const int saved = errno;
    const std::uint64_t one = 1;
    // Left readable until the next pass reads it, so a wait that begins
    // after the handler ran returns at once. Full (a wake already waiting)
    // is as good as written.
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
    errno = saved;
}

HostSettings settingsFromLaunchOptions(const platform::LaunchOptions& options) {
    HostSettings settings;
    settings.backend = options.backend;
    settings.device = options.device;
    settings.resourceRoot = options.resourceRoot;
    return settings;
}

std::unique_ptr<EngineHost> EngineHost::start(const HostSettings& settings, std::string* error) {
    std::string reason;
    if (gCurrentHost) {
        reason = "an engine host is running already";
    } else {
        std::unique_ptr<EngineHost> host(new EngineHost());
        gCurrentHost = host.get();
        if (host->startUp(settings, &reason)) return host;
        // ~EngineHost tears down what did start.
    }
    if (error) *error = reason;
    return nullptr;
}

EngineHost* EngineHost::current() noexcept {
    return gCurrentHost;
}

engine::SharedObjectTable& EngineHost::sharedObjects() noexcept {
    return engine::sharedObjects();
}

bool EngineHost::startUp(const HostSettings& settings, std::string* error) {
    driver_ = chooseBackendDriver(settings.backend, error);
    if (!driver_) return false;
    const BackendDesc desc{.device = settings.device,
                           .title = settings.title ? settings.title : "Star Capture",
                           .windowHeight = settings.windowHeight,
                           .startTime = settings.startTime};
    backend_ = driver_->create(desc, error);
    if (!backend_) return false;
    headless_ = dynamic_cast<platform::HeadlessBackend*>(backend_.get());
    virtualClock_ = dynamic_cast<platform::VirtualClock*>(&backend_->clock()) != nullptr;

    engine::setMainThread();
    loop_ = std::make_unique<platform::RunLoop>(backend_->clock());
    loop_->setEventSource(backend_.get());
    platform::RunLoop::setMainRunLoop(loop_.get());
    platform::Backend::setCurrent(backend_.get());
    if (!settings.resourceRoot.empty()) {
        const std::string& previous = platform::ResourceBundle::mainBundle().resourcePath();
        previousRoot_ = previous.empty() ? platform::ResourceBundle::defaultMainBundleRoot()
                                         : std::filesystem::path(previous);
        platform::ResourceBundle::setMainBundleRoot(settings.resourceRoot);
    }

    // The shared objects up to the director (the others are made on first
    // use); those above it (the game's) are made by the program once it has
    // configured the engine.
    sharedObjects().make({.high = engine::kRankDirector});
    director_ = static_cast<CCDirectorDisplayLink*>(CCDirector::sharedDirector());
    const platform::Size screen = backend_->viewBounds();
    // Made here rather than by viewWithFrame, which logs its failure: the
    // reason goes back to the caller, who says it once.
    view_ = makeRef<CCGLView>();
    if (!view_->initWithFrame(CGRectMake(0, 0, screen.width, screen.height),
                              settings.pixelFormat ? settings.pixelFormat : kEAGLColorFormatRGB565,
                              settings.depthFormat, settings.preserveBackbuffer, nullptr,
                              settings.samples > 1, settings.samples)) {
        if (error) *error = "no GL view: " + view_->error();
        view_ = nullptr;
        return false;
    }
    director_->setView(view_.get());
    director_->setAnimationInterval(settings.animationInterval > 0 ? settings.animationInterval : 1.0 / 30);
    director_->setProjection(settings.projection);
    switch (settings.retina) {
    case Retina::Default:
        director_->enableRetinaDisplay(backend_->device().idiom == platform::UserInterfaceIdiom::Phone);
        break;
    case Retina::On:
        director_->enableRetinaDisplay(true);
        break;
    case Retina::Off:
        break;
    }
    if (!view_->layoutSubviews()) {
        if (error) *error = "the GL view's drawable cannot be drawn on";
        return false;
    }
    director_->setDisplayStats(settings.displayStats);
    director_->setDrawsEveryFrame(!settings.drawOnlyChangedFrames);
    return true;
}

EngineHost::~EngineHost() {
    tearDown();
    if (gCurrentHost == this) gCurrentHost = nullptr;
}

void EngineHost::tearDown() {
    if (loop_) loop_->cancelPreviousPerformRequests(this);
    if (backend_) backend_->setLifeCycleHandler(nullptr);
    if (director_) {
        // The scenes leave while everything they use is there; then every
        // shared object goes, users first, with the GL context still current,
        // but the services: the program ends those itself (the shell's
        // endServices), and tests keep them across hosts.
        director_->end();
        // The device first: the file lookup's end-of-run step rebuilds its
        // search order for the current one.
        platform::setCurrentDevice(platform::defaultDeviceProfile());
        sharedObjects().tearDown({.high = engine::kRankServiceStandIns - 1});
        director_ = nullptr;
    }
    // The view's renderer owns the backend's context: it goes before the backend.
    view_ = nullptr;
    resetEngineSettings();
    if (previousRoot_) platform::ResourceBundle::setMainBundleRoot(*previousRoot_);
    if (platform::Backend::current() == backend_.get()) platform::Backend::setCurrent(nullptr);
    if (loop_ && platform::RunLoop::mainRunLoop() == loop_.get()) platform::RunLoop::setMainRunLoop(nullptr);
    loop_.reset();
    headless_ = nullptr;
    backend_.reset();
}

void EngineHost::wireLifeCycle() {
    backend_->setLifeCycleHandler([this](platform::LifeCycleEvent event) {
        switch (event) {
        case platform::LifeCycleEvent::WillResignActive:
            director_->pause();
            break;
        case platform::LifeCycleEvent::DidBecomeActive:
            director_->setNextDeltaTimeZero(true);
            director_->resume();
            break;
        case platform::LifeCycleEvent::DidEnterBackground:
            backend_->setIdleTimerDisabled(false);
            director_->stopAnimation();
            break;
        case platform::LifeCycleEvent::WillEnterForeground:
            backend_->setIdleTimerDisabled(true);
            director_->startAnimation();
            break;
        case platform::LifeCycleEvent::WillTerminate:
            stop();
            break;
        case platform::LifeCycleEvent::SignificantTimeChange:
            director_->setNextDeltaTimeZero(true);
            break;
        case platform::LifeCycleEvent::DidReceiveMemoryWarning:
            director_->purgeCachedData();
            break;
        }
    });
}

bool EngineHost::framesMayStart() const {
    if (director_->isAnimating()) return true;
    // With the display link stopped only the program's own calls can start
    // it again: one waiting on the main loop (a delayed call, a timer, a
    // task posted from another thread), an event still scripted, or the
    // window's return from the background. The host's own check is no such
    // call: it is not in the loop while it runs.
    if (loop_->nextFireTime() != platform::kNever || loop_->hasPostedTasks()) return true;
    return headless_ ? headless_->pendingScriptEvents() > 0 : backend_->isInBackground();
}

double EngineHost::nextCheckTime(bool* onGrid) const {
    const double now = loop_->clock().now();
    // The next refresh of the display link's grid, whenever this check runs:
    // a check that wakes late still counts the refreshes from the grid.
    const double refresh = platform::DisplayLink::refreshTime(platform::DisplayLink::refreshIndex(now) + 1);
    *onGrid = true;
    // On a virtual clock a check each refresh while no frames are drawn
    // would walk the clock a refresh at a time towards a call far ahead:
    // the next check goes straight to whatever happens next.
    if (!virtualClock_ || director_->isAnimating()) return refresh;
    double next = loop_->nextFireTime();
    if (headless_) next = std::min(next, headless_->nextScriptTime());
    if (next == platform::kNever) return refresh;
    *onGrid = false;
    return std::max(next, now);
}

bool EngineHost::idleTooLong(double idleSince, unsigned long remaining) const {
    // A window's clock waits; a virtual one jumps from one firing to the
    // next, and a repeating timer or a call that schedules itself again
    // would keep it jumping for ever. A scripted event is the end of a
    // finite list: the run waits for it.
    if (!virtualClock_ || !remaining || director_->isAnimating()) return false;
    if (headless_ && headless_->pendingScriptEvents() > 0) return false;
    const double slowest = std::max(director_->animationInterval(), kCCDirectorPausedInterval);
    const double budget = std::max(kHeadlessIdleFloor, 2 * static_cast<double>(remaining) * slowest);
    return loop_->clock().now() - idleSince > budget;
}

unsigned long EngineHost::run(const RunSettings& settings) {
    using platform::DisplayLink;
    const unsigned long limit = settings.frames ? settings.frames : headless_ ? kHeadlessDefaultFrames : 0;
    const auto frames = [this] { return static_cast<unsigned long>(director_->totalFrames()); };
    stopRequested_ = false;
    StopSignals signals;
    // A run that counts frames keeps them ticking; any other lets a still
    // screen sleep, and a signal then wakes the loop.
    const SleepingScreen sleeping(*director_, limit == 0, backend_->signalWakeFd());
    // The refresh of the display link's grid the last check was due at.
    long long lastRefresh = DisplayLink::refreshIndex(loop_->clock().now());
    // Since when the display link has been stopped (on a virtual clock).
    double idleSince = loop_->clock().now();
    const auto over = [&] { return gSignalled || stopRequested_ || (limit && frames() >= limit); };
    // The host's own check, between frames: the caller's callback, the frame
    // budget, the signals, and whether frames can come at all. A loop that
    // waits for frames nothing will ever start would never return (and on a
    // virtual clock spin a core). `calls` is how many times the callback is
    // due: once for each refresh that passed since the last check.
    const auto ends = [&](long long calls) {
        for (long long i = 0; i < calls; ++i) {
            if (settings.eachRefresh) settings.eachRefresh(frames());
            if (over()) return true;
        }
        if (over()) return true;
        if (director_->isAnimating()) idleSince = loop_->clock().now();
        if (!framesMayStart()) {
            ccLog(CCLogLevel::Warning, CCLogItem::HOST_RUN_NO_FRAMES,
                  "EngineHost: run() ends after %lu frames: the director's display link is not running "
                  "and nothing waits on the main run loop to start it",
                  frames());
            return true;
        }
        if (idleTooLong(idleSince, limit > frames() ? limit - frames() : 0)) {
            ccLog(CCLogLevel::Warning, CCLogItem::HOST_RUN_IDLE,
                  "EngineHost: run() ends after %lu frames: the display link has been stopped for %g s of "
                  "virtual time, longer than the frames left would take, with no scripted event left",
                  frames(), loop_->clock().now() - idleSince);
            return true;
        }
        return false;
    };
    if (!director_->isAnimating() && ends(1)) return frames();
    bool onGrid = true;
    bool checkPending = false;
    // No frames tick on a still screen that sleeps, nor on a window's clock
    // while the display link is stopped (in the background): then only
    // what wakes the loop can change anything, and the checks run after the
    // passes it makes, not on the refreshes. (A virtual clock, which never
    // waits, goes on from call to call instead: nextCheckTime.)
    const auto waitsForEvents = [&] {
        return director_->isSleeping() || (!virtualClock_ && !director_->isAnimating());
    };
    // Refreshes since the last check, at least one (and up to a second's
    // worth: a process stopped for an hour is not made up for call by call).
    const auto refreshesPassed = [&] {
        const long long refresh = DisplayLink::refreshIndex(loop_->clock().now());
        const long long calls = std::clamp(refresh - lastRefresh, 1LL, kMostCallsAtOnce);
        lastRefresh = std::max(lastRefresh, refresh);
        return calls;
    };
    std::function<void()> check = [&] {
        checkPending = false;
        // A check that went straight to the next event calls back once,
        // whatever it skipped; one on the grid once for each refresh since
        // the last, even when the loop woke late.
        const long long passed = refreshesPassed();
        const long long calls = onGrid ? passed : 1;
        if (ends(calls)) {
            loop_->stop();
            return;
        }
        if (waitsForEvents()) return;
        checkPending = true;
        loop_->performAt(this, nextCheckTime(&onGrid), check);
    };
    loop_->addObserver(this, [&] {
        if (checkPending) return;
        if (!waitsForEvents()) {
            checkPending = true;
            loop_->performAt(this, nextCheckTime(&onGrid), check);
            return;
        }
        // An event, a call or a wake came while the loop waits for them: the
        // callback sees what it changed, even within the refresh of the last.
        if (ends(refreshesPassed())) loop_->stop();
    });
    checkPending = true;
    loop_->performAt(this, nextCheckTime(&onGrid), check);
    running_ = true;
    loop_->run();
    running_ = false;
    loop_->removeObservers(this);
    loop_->cancelPreviousPerformRequests(this);
    return frames();
}

void EngineHost::stop() {
    stopRequested_ = true;
    // The loop's own stop sticks until its next run: only while it runs.
    if (running_) loop_->stop();
}

} // namespace host
