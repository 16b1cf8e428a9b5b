#pragma once
// The application delegate: start-up, the life cycle and the keyboard.
//
// Start-up (didFinishLaunchingWithOptions) follows the platform's order: the
// engine host opens the window (or the headless backend) with the GL view
// (RGB565, no depth) and the director (2D projection, 30 frames a second,
// retina on phones only); then the texture format, the file lookup's
// suffixes and the shared sprite sheet, the game's and the services' entries
// in the host's table of shared objects, the settings (GameControl, which
// classifies the device by the window size, made from the table), the
// idle-timer switch (the screen saver), and the navigation controller as the
// director's delegate. The end takes the screens, the services and the
// director's scenes down while the engine is up, then the host tears the
// rest of the table down (the game's settings, the director, the sound
// engine, the engine's caches). Every end, and the terminate event before
// it, writes what the settings store could not write yet (another running
// copy held its lock); a stop signal (SIGINT, SIGTERM, SIGHUP) ends the run
// loop and so comes to the same end.
// When the view lays out, the director reshapes its projection and the
// navigation controller runs the main menu; the display link starts as the
// view appears.
//
// Life cycle: every event also goes to the audio session (resigning begins
// an interruption of the sound, becoming active ends it). Losing the focus pauses the director and regaining
// it resumes it (with a zero next delta time); minimising stops the display link and restoring starts it
// again; all four only while no modal screen covers the director, which catches up with them once the
// last screen goes (the navigation controller keeps them), and a window that comes back with a modal
// screen up starts the display link that draws it. Closing the window ends the director and
// the run. A memory warning (SIGUSR1 stands in for the platform's) purges cached data; a significant time
// change (SIGUSR2) zeroes the next delta time.
//
// Keyboard: "back" (Escape) closes the top modal screen, goes back one
// screen in the menu, and opens (or closes) the pause panel in a game;
// "select" (Enter) is the default action of a modal screen.
//
//     AppController app;
//     if (!app.didFinishLaunchingWithOptions({.host = {.device = tablet}}, &error)) ...
//     app.run();
//
// One application per process, main thread only.

#include <memory>
#include <string>

#include "app/NavigationController.h"
#include "app/NavigationPresenter.h"
#include "app/ShellServices.h"
#include "engine/host/EngineHost.h"

class GameControl;

struct AppConfig {
    host::HostSettings host{}; // backend, device, resources; the rest is the application's
    bool advertising = false;  // the advertising setting of the run (no service here shows ads)
    bool displayStats = false; // the director's statistics
};

// The game runs as a tablet unless --device says otherwise.
inline constexpr const char* kGameDefaultDevice = "tablet";
// The device profile the game runs as for a command line.
const platform::DeviceProfile& gameDevice(const platform::LaunchOptions& options);

class AppController {
public:
    AppController();
    ~AppController();
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    // The running application's delegate (the shared application's
    // `delegate`), or nullptr.
    static AppController* sharedAppController() noexcept;

    // The start-up sequence; false, with the reason, when the backend, the
    // window, GL or the resources are missing.
    bool didFinishLaunchingWithOptions(const AppConfig& config, std::string* error = nullptr);

    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationWillTerminate();
    void applicationDidReceiveMemoryWarning();
    void applicationSignificantTimeChange();
    void keyPressed(platform::Key key);

    // Runs the main loop until the window closes, a signal stops it, or the
    // frames are drawn; answers the frames drawn.
    unsigned long run(const host::RunSettings& settings = {});

    host::EngineHost* host() const noexcept { return host_.get(); }
    MyNavigationController* navController() const noexcept { return navController_.get(); }
    CCDirectorDisplayLink* director() const noexcept { return director_; }
    GameControl* control() const noexcept { return control_; }
    ShellServices* services() const noexcept { return services_.get(); }
    bool isTerminated() const noexcept { return terminated_; }

private:
    bool configureEngine(std::string* error);
    bool goBack();
    void shutDown();
    void tearDown();

    std::unique_ptr<host::EngineHost> host_;
    std::unique_ptr<MyNavigationController> navController_;
    std::unique_ptr<ShellServices> services_;
    std::unique_ptr<NavigationPresenter> presenter_;
    CCDirectorDisplayLink* director_ = nullptr; // the shared director, not retained
    GameControl* control_ = nullptr;
    bool terminated_ = false;
};
