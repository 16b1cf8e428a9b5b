#include "app/AppController.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>

#include "app/services/GameCenterHelper.h"
#include "engine/core/CCFileUtils.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "engine/textures/CCTexture2D.h"
#include "game/screens/GameControl.h"
#include "game/screens/GameSharedObjects.h"
#include "game/screens/MainMenu.h"
#include "game/screens/PlayingScene.h"
#include "platform/audio/AudioSession.h"
#include "platform/core/Resources.h"
#include "platform/core/UniqueFd.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/Leaderboards.h"

namespace {

AppController* gSharedApp = nullptr;

// Set by SIGUSR1 (memory warning) and SIGUSR2 (significant time change)
// while the application runs; read between frames on the main thread.
std::atomic<bool> gMemoryWarning{false};
std::atomic<bool> gTimeChange{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void onMemoryWarningSignal(int) {
    gMemoryWarning = true;
    host::wakeFromSignal();
}
void onTimeChangeSignal(int) {
    gTimeChange = true;
    host::wakeFromSignal();
}

class PlatformNoticeSignals {
public:
    PlatformNoticeSignals() {
        gMemoryWarning = false;
        gTimeChange = false;
        install(SIGUSR1, onMemoryWarningSignal, &previousMemory_);
        install(SIGUSR2, onTimeChangeSignal, &previousTime_);
    }
    ~PlatformNoticeSignals() {
        sigaction(SIGUSR1, &previousMemory_, nullptr);
        sigaction(SIGUSR2, &previousTime_, nullptr);
    }
    PlatformNoticeSignals(const PlatformNoticeSignals&) = delete;
    PlatformNoticeSignals& operator=(const PlatformNoticeSignals&) = delete;

private:
    static void install(int signal, void (*handler)(int), struct sigaction* previous) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, previous);
    }
    struct sigaction previousMemory_ {};
    struct sigaction previousTime_ {};
};

// The playing layer or menu of the running scene.
CCNode* runningLayer(CCDirector* director) {
    CCScene* scene = director->runningScene();
    if (!scene || !scene->children() || scene->children()->count() == 0) return nullptr;
    return dynamic_cast<CCNode*>(scene->children()->objectAtIndex(0));
}

} // namespace

const platform::DeviceProfile& gameDevice(const platform::LaunchOptions& options) {
    if (options.device) return *options.device;
    const platform::DeviceProfile* tablet = platform::findDeviceProfile(kGameDefaultDevice);
    return tablet ? *tablet : platform::defaultDeviceProfile();
}

AppController::AppController() = default;

AppController::~AppController() {
    shutDown();
}

AppController* AppController::sharedAppController() noexcept {
    return gSharedApp;
}

bool AppController::didFinishLaunchingWithOptions(const AppConfig& config, std::string* error) {
    if (gSharedApp) {
        if (error) *error = "an application is running already";
        return false;
    }
    // Steps 1 to 5: window, GL view (RGB565, no depth buffer), director, full
    // screen, 1/30 s, 2D projection, retina on phones only.
    host::HostSettings settings = config.host;
    settings.animationInterval = 1.0 / 30;
    settings.projection = CCProjection2D;
    settings.retina = host::Retina::Default;
    settings.pixelFormat = kEAGLColorFormatRGB565;
    settings.depthFormat = 0;
    settings.displayStats = config.displayStats;
    // Every node of the game marks its changes: a still screen is not drawn
    // again.
    settings.drawOnlyChangedFrames = true;
    host_ = host::EngineHost::start(settings, error);
    if (!host_) return false;
    gSharedApp = this;
    // The game's and the services' shared objects join the engine's in the
    // host's table: its end tears them down in their order.
    screens::addGameSharedObjects(host_->sharedObjects());
    ServiceBridge::addSharedObjects(host_->sharedObjects());
    director_ = host_->director();
    if (!configureEngine(error)) {
        shutDown();
        return false;
    }

    // Step 10: the game's shared objects above the director: the settings
    // classify the device by the window size, which the projection has set.
    host_->sharedObjects().make({.low = engine::kRankDirector + 1});
    control_ = GameControl::sharedGameControl();
    // The settings' store removed the temporaries of saves killed in an
    // earlier run as it opened; the leaderboards' store is read only when a
    // board is shown, which may be never: its leftovers go now.
    platform::LeaderboardService::shared().store().removeAbandonedTemporaries();
    // Step 11: the screen stays on while the game runs.
    host_->backend().setIdleTimerDisabled(true);
    // Step 12: the navigation controller, root the director, its delegate.
    navController_ = std::make_unique<MyNavigationController>(director_);
    navController_->setNavigationBarHidden(true);
    director_->setDelegate(navController_.get());
    services_ = std::make_unique<ShellServices>(ShellServices::Config{config.advertising});
    ScreenServices::setShared(services_.get());
    MenuServices::setShared(services_.get());
    // The desktop's player is signed in from the start: the helper observes
    // the notice before the menu exists, so the leaderboard opens at once,
    // not only after the menu's sign-in request a second later.
    GameCenterHelper::sharedGameCenterHelper();
    platform::LeaderboardService::shared().signInAtStart();
    // The services' screens come up from the navigation controller too.
    presenter_ = std::make_unique<NavigationPresenter>();
    ModalPresenter::setShared(presenter_.get());

    platform::Backend& backend = host_->backend();
    backend.setLifeCycleHandler([this](platform::LifeCycleEvent event) {
        // The sound's interruptions first: a resign silences before the pause.
        platform::audio::AudioSession::sharedInstance().handleLifeCycleEvent(event);
        switch (event) {
        case platform::LifeCycleEvent::WillResignActive:
            applicationWillResignActive();
            break;
        case platform::LifeCycleEvent::DidBecomeActive:
            applicationDidBecomeActive();
            break;
        case platform::LifeCycleEvent::DidEnterBackground:
            applicationDidEnterBackground();
            break;
        case platform::LifeCycleEvent::WillEnterForeground:
            applicationWillEnterForeground();
            break;
        case platform::LifeCycleEvent::WillTerminate:
            applicationWillTerminate();
            break;
        case platform::LifeCycleEvent::DidReceiveMemoryWarning:
            applicationDidReceiveMemoryWarning();
            break;
        case platform::LifeCycleEvent::SignificantTimeChange:
            applicationSignificantTimeChange();
            break;
        }
    });
    backend.setKeyHandler([this](platform::Key key) { keyPressed(key); });

    // The window is shown: the view lays out (the director reshapes its
    // projection, and the navigation controller starts the main menu) and
    // the display link starts as the view appears.
    if (!host_->view()->layoutSubviews()) {
        if (error) *error = "the GL view's drawable cannot be drawn on";
        shutDown();
        return false;
    }
    director_->viewWillAppear(false);
    return true;
}

bool AppController::configureEngine(std::string* error) {
    const bool tablet = host_->backend().device().idiom != platform::UserInterfaceIdiom::Phone;
    // Step 6: textures RGBA8888 by default.
    CCTexture2D::setDefaultAlphaPixelFormat(CCPixelFormatRGBA8888);
    // Step 7: "-hd" on retina phones; no tablet suffixes and no fallback.
    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    files->setEnableFallbackSuffixes(false);
    files->setiPhoneRetinaDisplaySuffix("-hd");
    files->setiPadSuffix("");
    files->setiPadRetinaDisplaySuffix("");
    // Step 8.
    CCTexture2D::PVRImagesHavePremultipliedAlpha(true);
    // Step 9: every ball, hole, arrow and button comes from this sheet.
    const char* sheet = tablet ? "element-iPad.plist" : "element.plist";
    if (!CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile(sheet)) {
        // Found but unreadable is another fault than not there: say which
        // file (the lookup may have picked a device variant of the name).
        if (!error) return false;
        if (const std::optional<std::string> found = files->fullPathForFilename(sheet)) {
            // One that cannot even be opened (a build made by another user
            // with a private umask, a folder closed to this one) is not
            // damaged: the system's reason says what to put right.
            const platform::UniqueFd file(
                ::open(found->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
            if (file.fd < 0)
                *error = "the game's resources cannot be read: " + *found + " cannot be opened (" +
                         std::strerror(errno) + ")";
            else
                *error = "the game's resources are damaged: " + *found +
                         " is not a sprite sheet that can be read (build the star_resources target again)";
        } else
            *error = std::string("the game's resources are missing: no ") + sheet + " in " +
                     platform::ResourceBundle::mainBundle().resourcePath() +
                     " (build the star_resources target, or give --resources=<dir>)";
        return false;
    }
    return true;
}

// ---- life cycle -------------------------------------------------------------------------

// The director's pause, resume, stop and start go through the navigation
// controller: it knows whether a modal screen covers the director, and keeps
// what the director was not sent until the screen goes.

void AppController::applicationWillResignActive() {
    navController_->applicationWillResignActive();
}

void AppController::applicationDidBecomeActive() {
    director_->setNextDeltaTimeZero(true);
    navController_->applicationDidBecomeActive();
}

void AppController::applicationDidEnterBackground() {
    host_->backend().setIdleTimerDisabled(false);
    navController_->applicationDidEnterBackground();
}

void AppController::applicationWillEnterForeground() {
    host_->backend().setIdleTimerDisabled(true);
    navController_->applicationWillEnterForeground();
}

void AppController::applicationWillTerminate() {
    terminated_ = true;
    navController_->applicationWillTerminate();
    director_->end();
    host_->stop();
    // A setting or a score another copy's lock kept off the disk goes now:
    // nothing may come after this.
    platform::UserDefaults::synchronizeStandardUserDefaults();
    platform::LeaderboardService::flushShared();
}

void AppController::applicationDidReceiveMemoryWarning() {
    director_->purgeCachedData();
}

void AppController::applicationSignificantTimeChange() {
    director_->setNextDeltaTimeZero(true);
}

// ---- keyboard ---------------------------------------------------------------------------

void AppController::keyPressed(platform::Key key) {
    if (terminated_) return;
    if (ModalScreen* modal = navController_->visibleModalScreen()) {
        // Both keys take a modal screen's default (only) action.
        modal->cancel();
        return;
    }
    if (key == platform::Key::Back) goBack();
}

bool AppController::goBack() {
    CCNode* layer = runningLayer(director_);
    if (auto* menu = dynamic_cast<MainMenu*>(layer)) return menu->goBack();
    if (auto* game = dynamic_cast<PlayingScene*>(layer)) return game->goBack();
    return false;
}

// ---- running and the end ----------------------------------------------------------------

unsigned long AppController::run(const host::RunSettings& settings) {
    if (!host_ || terminated_) return director_ ? director_->totalFrames() : 0;
    PlatformNoticeSignals notices;
    host::RunSettings run = settings;
    run.eachRefresh = [this, &settings](unsigned long frames) {
        if (gMemoryWarning.exchange(false)) applicationDidReceiveMemoryWarning();
        if (gTimeChange.exchange(false)) applicationSignificantTimeChange();
        if (settings.eachRefresh) settings.eachRefresh(frames);
    };
    return host_->run(run);
}

void AppController::shutDown() {
    tearDown();
    // Every end comes here (the window closed, the frames drawn, a stop
    // signal, a failed start), the terminate event or not: a setting or a
    // score another copy's lock kept off the disk goes last. Each store
    // waits for the lock once for all these calls.
    platform::UserDefaults::synchronizeStandardUserDefaults();
    platform::LeaderboardService::flushShared();
}

void AppController::tearDown() {
    if (!host_) return;
    host_->backend().setKeyHandler(nullptr);
    host_->backend().setLifeCycleHandler(nullptr);
    // Modal screens and the scene go while the director and GL are still there.
    if (navController_) navController_->dismissAll();
    // The services hold nodes (the banner lies in the running scene) and get
    // answers from the main loop and from other threads: they end while GL,
    // the director and the loop are still here. The scenes are cut off from
    // them first, so a scene that leaves below does not start one again.
    ScreenServices::setShared(nullptr);
    MenuServices::setShared(nullptr);
    ServiceBridge::endServices();
    ModalPresenter::setShared(nullptr);
    presenter_.reset();
    director_->end();
    navController_.reset();
    services_.reset();
    control_ = nullptr;
    // The rest of the table of shared objects goes with the host: the game's
    // settings, the director, the sound engine, the engine's caches.
    host_.reset();
    director_ = nullptr;
    if (gSharedApp == this) gSharedApp = nullptr;
}
