#pragma once
// The whole application started as the real program starts it, on the
// headless backend: a private user-defaults file that outlives restarts, the
// generated art as the resources, random() and the effects' draws from seeded
// generators (apart), and scripted touches, keys and life-cycle events on the
// virtual clock.
//
//     startest::AppSettings settings;             // one "machine": its user defaults
//     startest::AppRun run(settings, {.device = "tablet"});
//     run.waitForState("menu:language");
//     run.tapGL({384, 612});                       // "English"
//     run.expectGrid("main-menu");

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/AppController.h"
#include "app/AppState.h"
#include "app/services/AdAdapters.h"
#include "app/services/AdManager.h"
#include "app/services/ConsentManager.h"
#include "app/services/GameCenterHelper.h"
#include "app/services/SocialShare.h"
#include "platform/core/Random.h"
#include "platform/core/UserDefaults.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/services/AdServices.h"
#include "platform/services/Consent.h"
#include "platform/services/Leaderboards.h"
#include "platform/services/ServiceConfig.h"
#include "platform/services/Sharing.h"
#include "tests/app/ImageGrid.h"
#include "tests/app/services/ServiceReset.h"

namespace startest {

// A private user-defaults file, score store and shares folder, kept across
// the runs of one test; the build's service configuration; links are
// recorded (openedURLs), never handed to the desktop.
struct AppSettings {
    AppSettings() {
        dir = std::filesystem::temp_directory_path() /
              ("star-app-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(dir);
        platform::UserDefaults::setStandardUserDefaultsPath(dir / "user-defaults");
        resetServices();
        platform::ServiceConfig::setSharedPath(STAR_SERVICES_CONF);
        platform::LeaderboardService::resetShared(dir / "leaderboards");
        platform::ShareServices::resetShared(dir / "shares");
        platform::LinkOpener::shared().setRecorder([this](const std::string& url) {
            openedURLs.push_back(url);
            return linksOpen;
        });
    }
    ~AppSettings() {
        resetServices();
        platform::ServiceConfig::setSharedPath({});
        platform::UserDefaults::resetStandardUserDefaults();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path dir;
    std::vector<std::string> openedURLs;
    bool linksOpen = true; // false: the desktop cannot open them
};

struct AppRunOptions {
    const char* device = "tablet";
    unsigned seed = 1;
    bool advertising = false;
    // The director draws every frame, changed or not (the game draws only
    // the changed ones).
    bool drawEveryFrame = false;
};

class AppRun {
public:
    AppRun(AppSettings&, const AppRunOptions& options = {})
        : random_(options.seed), randomSource_([this] { return static_cast<long>(random_() & 0x7fffffff); }),
          effectsRandom_(options.seed + 1000),
          effectsSource_([this] { return static_cast<long>(effectsRandom_() & 0x7fffffff); }) {
        // A new run reads the store from its file.
        platform::UserDefaults::resetStandardUserDefaults();
        AppConfig config;
        config.host.backend = "headless";
        config.host.device = platform::findDeviceProfile(options.device);
        config.host.resourceRoot = STAR_GAME_RESOURCES;
        config.advertising = options.advertising;
        std::string error;
        started = app.didFinishLaunchingWithOptions(config, &error);
        EXPECT_TRUE(started) << error;
        if (started) backend = app.host()->headless();
        if (started && options.drawEveryFrame) app.director()->setDrawsEveryFrame(true);
    }

    double now() const { return backend->virtualClock().now(); }
    void runFor(double seconds) { app.host()->loop().runUntil(now() + seconds); }
    std::string state() { return app::describeState(app.director(), app.navController()); }

    // Runs frame by frame until the state begins with `prefix` (at most
    // `limit` seconds of virtual time).
    bool waitForState(const std::string& prefix, double limit = 5) {
        const double end = now() + limit;
        while (now() < end) {
            if (state().rfind(prefix, 0) == 0) return true;
            runFor(1.0 / 30);
        }
        const bool reached = state().rfind(prefix, 0) == 0;
        EXPECT_TRUE(reached) << "waiting for " << prefix << ", the state is " << state();
        return reached;
    }

    // A tap at a point in GL coordinates (points, origin bottom left).
    void tapGL(CGPoint gl) { tapView(gl.x, app.director()->winSize().height - gl.y); }
    // A tap at a point of the view (points, origin top left).
    void tapView(double x, double y) {
        const double t = now() + 0.01;
        backend->scriptTouch(t, platform::TouchPhase::Began, 1, {x, y});
        backend->scriptTouch(t + 0.05, platform::TouchPhase::Ended, 1, {x, y});
        app.host()->loop().runUntil(t + 0.1);
    }
    // A menu button at an offset from the window's centre (GL points).
    void tapCentre(double dy) {
        const CGSize win = app.director()->winSize();
        tapGL(CGPointMake(win.width / 2, win.height / 2 + dy));
    }
    void key(platform::Key key) {
        backend->scriptKey(now() + 0.01, key);
        runFor(0.05);
    }
    void lifeCycle(platform::LifeCycleEvent event) {
        backend->scriptLifeCycle(now() + 0.01, event);
        runFor(0.02);
    }

    // Plays the move the state names: taps its ball, then its landing.
    bool playNamedMove() {
        std::istringstream in(state());
        std::string head;
        in >> head;
        double x1, y1, x2, y2;
        char comma;
        if (head != "capture:turn" || !(in >> x1 >> comma >> y1 >> x2 >> comma >> y2)) return false;
        tapView(x1, y1);
        tapView(x2, y2);
        return true;
    }

    // The drawable now, as a grid of average colours.
    ImageGrid grid(int columns = 24, int rows = 32) {
        const auto pixels = backend->readPixels();
        const platform::PixelSize size = backend->drawableSize();
        return ImageGrid::fromPixels(pixels.data(), size.width, size.height, 4, columns, rows);
    }
    // The drawable against tests/app/reference/<name>.grid. With
    // STAR_UPDATE_REFERENCES=1 the reference is written instead, and the
    // frame is kept as <name>.png in the working folder to be looked at.
    void expectGrid(const std::string& name) {
        const ImageGrid now = grid();
        // Appended piece by piece: gcc 12 sees a false overflow in the
        // chained operator+ on a long literal.
        std::string path = STAR_APP_REFERENCE_DIR;
        path.append("/").append(name).append(".grid");
        if (const char* update = std::getenv("STAR_UPDATE_REFERENCES");
            update && std::string(update) == "1") {
            std::ofstream(path) << now.text();
            savePng(name + ".png");
            return;
        }
        const auto reference = ImageGrid::load(path);
        ASSERT_TRUE(reference) << "no reference " << path;
        const GridDifference d = compareGrids(now, *reference, 24);
        EXPECT_TRUE(d.comparable && d.farCells <= 0.01)
            << name << ": " << d.farCells * 100 << "% of the cells differ, by up to " << d.largest;
    }
    void savePng(const std::string& file);

    AppController app;
    bool started = false;
    platform::HeadlessBackend* backend = nullptr;

private:
    std::mt19937 random_;
    platform::ScopedRandomSource randomSource_;
    std::mt19937 effectsRandom_;
    platform::ScopedEffectsRandomSource effectsSource_;
};

} // namespace startest
