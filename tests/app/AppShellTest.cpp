// The application shell: what start-up sets up per device, the life cycle
// with and without a modal screen over the director, the alert, and the
// keyboard's way back.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

#include "app/services/AlertView.h"
#include "app/services/ModalPresenter.h"
#include "engine/labels/CCLabelTTF.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "game/model/CheckerPlayerType.h"
#include "game/screens/GameControl.h"
#include "game/screens/MainMenu.h"
#include "game/screens/MenuServices.h"
#include "platform/core/SettingsFile.h"
#include "platform/core/ccLog.h"
#include "platform/services/Sharing.h"
#include "tests/app/AppFixture.h"
#include "tests/support/FakeLinkHandler.h"

namespace startest {
namespace {

MainMenu* menuOf(AppController& app) {
    CCScene* scene = app.director()->runningScene();
    return scene && scene->children() ? dynamic_cast<MainMenu*>(scene->children()->objectAtIndex(0))
                                      : nullptr;
}

// Past the language screen of a first start, in `language`.
void chooseLanguage(AppRun& run, int language) {
    ASSERT_TRUE(run.waitForState("menu:language"));
    const double s = GameControl::sharedGameControl()->device() == GameControl::Device::Tablet ? 2 : 1;
    run.tapCentre((50 - 50 * language) * s);
    ASSERT_TRUE(run.waitForState("menu:main"));
}

} // namespace

TEST(AppShell, StartUpSetsTheEngineUpForTheDevice) {
    struct Case {
        const char* device;
        double scale; // retina on phones only
        GameControl::Device gameDevice;
        GameControl::PhoneType phonetype;
        const char* frameSheet; // a frame only that device's sheet has at this size
    };
    using Device = GameControl::Device;
    using PhoneType = GameControl::PhoneType;
    for (const Case& c : {Case{"tablet", 1, Device::Tablet, PhoneType::None, "element-iPad.plist"},
                          Case{"small-phone", 2, Device::Phone, PhoneType::Small, "element.plist"},
                          Case{"phone", 2, Device::Phone, PhoneType::Other, "element.plist"}}) {
        SCOPED_TRACE(c.device);
        AppSettings settings;
        AppRun run(settings, {.device = c.device});
        ASSERT_TRUE(run.started);
        EXPECT_EQ(run.app.director()->contentScaleFactor(), c.scale);
        EXPECT_EQ(GameControl::sharedGameControl()->device(), c.gameDevice);
        EXPECT_EQ(GameControl::sharedGameControl()->phonetype(), c.phonetype);
        EXPECT_NE(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("button.png"), nullptr);
        EXPECT_TRUE(run.backend->isIdleTimerDisabled());
        EXPECT_EQ(run.app.director()->delegate(), run.app.navController());
        EXPECT_EQ(run.app.director()->animationInterval(), 1.0 / 30);
        // The first layout starts the menu; a later one starts no second menu.
        ASSERT_TRUE(run.waitForState("menu:language"));
        CCScene* first = run.app.director()->runningScene();
        run.app.host()->view()->layoutSubviews();
        run.runFor(0.1);
        EXPECT_EQ(run.app.director()->runningScene(), first);
    }
}

TEST(AppShell, WithoutADeviceOptionTheGameRunsAsATablet) {
    struct Case {
        std::vector<const char*> args;
        const char* device;
    };
    for (const Case& c :
         {Case{{"star_capture"}, "tablet"}, Case{{"star_capture", "--backend=headless"}, "tablet"},
          Case{{"star_capture", "--device=phone"}, "phone"},
          Case{{"star_capture", "--device=small-phone"}, "small-phone"}}) {
        const auto options = platform::parseLaunchOptions(static_cast<int>(c.args.size()), c.args.data());
        ASSERT_TRUE(options);
        EXPECT_EQ(gameDevice(*options).name, c.device) << c.args.size();
    }
    // --help says the same.
    EXPECT_NE(platform::launchUsage("star_capture", "", {}, kGameDefaultDevice).find("(default: tablet)"),
              std::string::npos);
}

TEST(AppShell, AStartWithoutResourcesSaysWhatIsMissing) {
    AppSettings settings;
    AppController app;
    AppConfig config;
    config.host.backend = "headless";
    config.host.resourceRoot = settings.dir / "empty";
    std::filesystem::create_directories(config.host.resourceRoot);
    std::string error;
    EXPECT_FALSE(app.didFinishLaunchingWithOptions(config, &error));
    EXPECT_NE(error.find("element"), std::string::npos) << error;
    EXPECT_EQ(AppController::sharedAppController(), nullptr);

    // A sheet that is there but damaged is named as damaged, not as missing
    // (whichever variant of the name the device looks up).
    for (const char* name : {"element.plist", "element-hd.plist", "element-iPad.plist"})
        std::ofstream(config.host.resourceRoot / name) << "<plist><dict><key>frames";
    error.clear();
    AppController again;
    EXPECT_FALSE(again.didFinishLaunchingWithOptions(config, &error));
    EXPECT_EQ(error.find("missing"), std::string::npos) << error;
    EXPECT_NE(error.find((config.host.resourceRoot / "element").string()), std::string::npos) << error;
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

TEST(AppShell, TheLifeCycleDrivesTheDirectorOnlyWhileNoModalScreenCoversIt) {
    AppSettings settings;
    AppRun run(settings);
    chooseLanguage(run, 0);
    CCDirectorDisplayLink* director = run.app.director();
    using E = platform::LifeCycleEvent;

    run.lifeCycle(E::WillResignActive);
    EXPECT_TRUE(director->isPaused());
    run.lifeCycle(E::DidBecomeActive);
    EXPECT_FALSE(director->isPaused());
    run.lifeCycle(E::WillResignActive);
    run.lifeCycle(E::DidEnterBackground);
    EXPECT_FALSE(director->isAnimating());
    EXPECT_FALSE(run.backend->isIdleTimerDisabled());
    run.lifeCycle(E::WillEnterForeground);
    EXPECT_TRUE(director->isAnimating());
    EXPECT_TRUE(run.backend->isIdleTimerDisabled());
    run.lifeCycle(E::DidBecomeActive);
    EXPECT_FALSE(director->isPaused());

    // A modal screen covers the director: nothing is paused or stopped, but
    // the idle timer and the next delta time still follow the events.
    MenuServices::shared().presentAlert("covered", "OK");
    ASSERT_EQ(run.state(), "alert");
    run.lifeCycle(E::WillResignActive);
    EXPECT_FALSE(director->isPaused());
    run.lifeCycle(E::DidEnterBackground);
    EXPECT_TRUE(director->isAnimating());
    EXPECT_FALSE(run.backend->isIdleTimerDisabled());
    run.lifeCycle(E::WillEnterForeground);
    director->setNextDeltaTimeZero(false);
    run.backend->scriptLifeCycle(run.now() + 0.001, E::DidBecomeActive);
    run.app.host()->loop().runUntil(run.now() + 0.002);
    EXPECT_TRUE(director->nextDeltaTimeZero());

    run.lifeCycle(E::SignificantTimeChange);
    run.lifeCycle(E::DidReceiveMemoryWarning);
    run.lifeCycle(E::WillTerminate);
    EXPECT_TRUE(run.app.isTerminated());
    EXPECT_EQ(director->runningScene(), nullptr);
}

TEST(AppShell, ALanguageChosenUnderAnotherCopysLockIsOnDiskWhenTheGameEnds) {
    // The lock's waits on a clock of the test's: the last save comes after
    // the host, and its clock, are gone.
    platform::VirtualClock lockClock;
    using platform::settings_file::StoreLock;
    StoreLock::setClock(&lockClock);
    struct Restore {
        ~Restore() { StoreLock::setClock(nullptr); }
    } restore;
    struct Case {
        const char* end;
        int signal;     // raised while the game runs, the lock let go just before
        bool terminate; // the terminate event, the lock let go just before
        bool letGo;     // false: the other copy never lets go
    };
    const Case cases[] = {
        {"the terminate event", 0, true, true}, {"SIGINT", SIGINT, false, true},
        {"SIGTERM", SIGTERM, false, true},      {"SIGHUP", SIGHUP, false, true},
        {"the program's end", 0, false, true},  {"a lock never let go", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        AppSettings settings;
        const std::filesystem::path file = settings.dir / "user-defaults";
        const auto onDisk = [&file](const char* key) {
            return platform::UserDefaults(file).integerForKey(key);
        };
        int held = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        const auto letGo = [&held] {
            ::close(held);
            held = -1;
        };
        CCLogCapture log;
        std::optional<AppRun> run(std::in_place, settings);
        chooseLanguage(*run, 2);
        // The main loop's tries meet the lock too: nothing is written yet.
        run->runFor(3 * platform::UserDefaults::kRetryInterval);
        ASSERT_EQ(onDisk("Lang"), 0);
        const double before = lockClock.now();

        // No turn of the main loop between letting go and the end: only the
        // end can have written it.
        if (c.terminate) {
            if (c.letGo) letGo();
            run->app.applicationWillTerminate();
            if (c.letGo) {
                EXPECT_EQ(onDisk("Lang"), 2) << "not written as the game terminates";
            }
        } else if (c.signal) {
            int refreshes = 0;
            run->app.run({.eachRefresh = [&](unsigned long) {
                if (++refreshes > 1) return run->app.host()->stop(); // the signal was missed
                letGo();
                ::raise(c.signal);
            }});
            EXPECT_EQ(refreshes, 1) << "the signal did not end the run";
        } else {
            letGo();
        }
        run.reset();
        if (c.letGo) {
            EXPECT_EQ(onDisk("Lang"), 2);
            EXPECT_EQ(onDisk("Startup"), 1);
            EXPECT_EQ(log.count(CCLogItem::USER_DEFAULTS_NOT_SAVED), 0u);
        } else {
            // The end waited as a save waits, once, and said so once.
            EXPECT_EQ(onDisk("Lang"), 0);
            EXPECT_EQ(lockClock.now() - before, StoreLock::kWaitLimit);
            EXPECT_EQ(log.count(CCLogItem::USER_DEFAULTS_NOT_SAVED), 1u);
            letGo();
        }
    }
}

TEST(AppShell, TheLeaderboardAsksToSignInWithAnAlertThatHoldsTheMenu) {
    AppSettings settings;
    // The platform never answers the sign-in: the player stays signed out.
    platform::LeaderboardService::shared().script().signIn = platform::LeaderboardService::SignIn::Nothing;
    AppRun run(settings);
    chooseLanguage(run, 1);
    MainMenu* menu = menuOf(run.app);
    ASSERT_NE(menu, nullptr);

    run.tapCentre(-100); // 排行榜 (LeaderBoard)
    ASSERT_EQ(run.state(), "alert");
    auto* alert = dynamic_cast<AlertView*>(ModalPresenter::shared().presentedModal());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), "請首先登入遊戲中心");
    EXPECT_EQ(alert->messageLabel()->string(), "請首先登入遊戲中心");
    EXPECT_EQ(alert->actionTitle(), "確定");
    run.runFor(0.5);
    run.expectGrid("sign-in-alert");

    // Touches below the alert reach nothing: "Start" stays where it is.
    run.tapCentre(100);
    EXPECT_EQ(menu->screen(), MainMenu::Screen::Main);
    // Its button closes it; so does Escape.
    const CGPoint ok = alert->actionButton()->convertToWorldSpaceAR(CGPointZero);
    run.tapGL(ok);
    EXPECT_EQ(run.state(), "menu:main");
    MenuServices::shared().presentAlert("again", "OK");
    run.key(platform::Key::Back);
    EXPECT_EQ(run.state(), "menu:main");
    run.tapCentre(100);
    EXPECT_EQ(run.state(), "menu:play");
}

TEST(AppShell, EscapeGoesBackOneScreenInTheMenu) {
    AppSettings settings;
    AppRun run(settings);
    // A first start has nothing behind its language screen.
    ASSERT_TRUE(run.waitForState("menu:language"));
    run.key(platform::Key::Back);
    EXPECT_EQ(run.state(), "menu:language");
    chooseLanguage(run, 0);
    run.tapCentre(100); // Start
    run.tapCentre(0);   // Free Mode
    ASSERT_EQ(run.state(), "menu:free-count");
    for (const char* expected : {"menu:play", "menu:main", "menu:main"}) {
        run.key(platform::Key::Back);
        EXPECT_EQ(run.state(), expected);
    }
    run.tapCentre(0); // Option
    ASSERT_EQ(run.state(), "menu:options");
    run.key(platform::Key::Back);
    EXPECT_EQ(run.state(), "menu:main");

    // The theme and language screens have no Return button: back goes to the
    // options, and the theme and the language stay as they were.
    const int theme = CheckerPlayerType::sharedCheckerPlayeType()->boardType();
    const double s = 2;    // the tablet's scale
    run.tapCentre(0);      // Option
    run.tapCentre(50 * s); // Theme Setting
    ASSERT_EQ(run.state(), "menu:theme");
    run.key(platform::Key::Back);
    EXPECT_EQ(run.state(), "menu:options");
    EXPECT_EQ(CheckerPlayerType::sharedCheckerPlayeType()->boardType(), theme);
    run.tapCentre(0); // Language
    ASSERT_EQ(run.state(), "menu:language");
    run.key(platform::Key::Back);
    EXPECT_EQ(run.state(), "menu:options");
    EXPECT_EQ(GameControl::sharedGameControl()->language(), 0);
    ASSERT_NE(menuOf(run.app), nullptr);
    EXPECT_NE(menuOf(run.app)->backgroundLayer(), nullptr);
    run.key(platform::Key::Back);
    EXPECT_EQ(run.state(), "menu:main");
}

TEST(AppShell, TheDesktopsPlayerIsSignedInFromTheStartAndASignedOutOneIsAskedTo) {
    using platform::LeaderboardService;
    struct Case {
        const char* name;
        LeaderboardService::SignIn signIn;
        bool signOutAtStart; // the test signs the player out before the menu appears
        bool board;          // LeaderBoard at once opens the board, not the sign-in alert
        bool signedInLater;  // after the menu's own sign-in request
    };
    const Case cases[] = {
        {"the desktop's player", LeaderboardService::SignIn::Immediately, false, true, true},
        {"signed out by the test", LeaderboardService::SignIn::Immediately, true, false, true},
        {"a sign-in that never answers", LeaderboardService::SignIn::Nothing, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        LeaderboardService::shared().script().signIn = c.signIn;
        AppRun run(settings);
        if (c.signOutAtStart) LeaderboardService::shared().signOut();
        chooseLanguage(run, 0);
        ASSERT_LT(run.now(), 1.0) << "the menu's sign-in request came first";
        run.tapCentre(-100); // LeaderBoard, right after the menu appears
        CCNode* shown = ModalPresenter::shared().presentedModal();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(dynamic_cast<AlertView*>(shown) == nullptr, c.board);
        // The menu's request still runs, and finds the player as the case has it.
        run.key(platform::Key::Back);
        run.runFor(1.5);
        EXPECT_EQ(MenuServices::shared().isLocalplayerAvailable(), c.signedInLater);
        EXPECT_EQ(ModalPresenter::shared().presentedModal(), nullptr);
    }
}

TEST(AppShell, ALinkThatTheDesktopFailsToOpenIsToldOnceItsHandlerEnds) {
    const double s = 2; // the tablet's scale
    struct Case {
        const char* answer; // the handler's exit status
        // A screen of the services opened while the handler runs, or none; the
        // player closes it (Back) after the handler has ended.
        const char* screenUp;
        std::function<void(AppRun&)> openScreen;
        bool alert;
        // What the alert says: in the language chosen while the handler ran.
        const char* message = "The page could not be opened.";
        std::function<void(AppRun&)> meanwhile = {};
    };
    const auto toSimplifiedChinese = [](AppRun& run) {
        run.tapCentre(0); // Option
        run.tapCentre(0); // Language
        chooseLanguage(run, 2);
    };
    const Case cases[] = {
        {"0", nullptr, {}, false},
        {"1", nullptr, {}, true},
        {"1", "leaderboards", [](AppRun& run) { run.tapCentre(-100); }, true},
        {"1", "a share sheet", [](AppRun&) { SocialShare::shared()->sendMessageUsing(0); }, true},
        {"0", "leaderboards", [](AppRun& run) { run.tapCentre(-100); }, false},
        {"1", nullptr, {}, true, "无法打开网页。", toSimplifiedChinese},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("exit ") + c.answer + " over " + (c.screenUp ? c.screenUp : "the menu") +
                     ", " + c.message);
        AppSettings settings;
        platform::LinkOpener::shared().setRecorder({}); // the desktop's handler, a stand-in
        FakeLinkHandler handler(true);
        AppRun run(settings);
        chooseLanguage(run, 0);
        run.tapCentre(-100 * s); // More Games
        // The game goes on while the handler runs.
        run.runFor(3.0); // and the player is signed in for the leaderboards
        EXPECT_EQ(run.state(), "menu:main");
        EXPECT_EQ(platform::LinkOpener::shared().runningCount(), 1u);
        if (c.meanwhile) c.meanwhile(run);
        CCNode* screen = nullptr;
        if (c.openScreen) {
            c.openScreen(run);
            screen = ModalPresenter::shared().presentedModal();
            ASSERT_NE(screen, nullptr);
            ASSERT_EQ(dynamic_cast<AlertView*>(screen), nullptr);
        }
        ASSERT_TRUE(handler.answerFromTest(c.answer));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (platform::LinkOpener::shared().runningCount() > 0 &&
               std::chrono::steady_clock::now() < deadline)
            run.runFor(platform::LinkOpener::kLongestPoll);
        ASSERT_EQ(platform::LinkOpener::shared().runningCount(), 0u);
        run.runFor(1.0);
        EXPECT_EQ(handler.argument(), std::string(menulinks::kMoreGames) + "|1");
        if (screen) {
            // Nothing goes over the screen the player has up: the news waits
            // for it, and comes as soon as it closes.
            EXPECT_EQ(ModalPresenter::shared().presentedModal(), screen);
            EXPECT_EQ(AlertView::waitingCount(), c.alert ? 1u : 0u);
            run.key(platform::Key::Back);
            run.runFor(AlertView::kWaitRetry);
        }
        if (!c.alert) {
            EXPECT_EQ(run.state(), "menu:main");
            continue;
        }
        ASSERT_EQ(run.state(), "alert");
        auto* alert = dynamic_cast<AlertView*>(ModalPresenter::shared().presentedModal());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->message(), c.message);
        // Told once.
        run.tapGL(alert->actionButton()->convertToWorldSpaceAR(CGPointZero));
        run.runFor(1.0);
        EXPECT_EQ(run.state(), "menu:main");
        EXPECT_EQ(AlertView::waitingCount(), 0u);
    }
}

TEST(AppShell, TheServicesReachTheLeaderboardAndLinkOpenerFromTheNavigationController) {
    AppSettings settings;
    AppRun run(settings);
    chooseLanguage(run, 0);
    run.runFor(3.0); // the menu asks for the sign-in after a delay; the answer comes on the main loop
    ASSERT_TRUE(MenuServices::shared().isLocalplayerAvailable());

    run.tapCentre(-100); // LeaderBoard
    MyNavigationController* nav = run.app.navController();
    ModalScreen* shown = nav->visibleModalScreen();
    ASSERT_NE(shown, nullptr);
    CCNode* board = ModalPresenter::shared().presentedModal();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(dynamic_cast<AlertView*>(board), nullptr); // the board, not the sign-in alert
    EXPECT_EQ(board->parent(), shown);
    // The director is covered: no second screen goes over the board.
    auto other = CCLayer::node();
    EXPECT_FALSE(ModalPresenter::shared().presentModal(other.get()));
    EXPECT_EQ(nav->modalCount(), 1u);

    run.key(platform::Key::Back);
    EXPECT_TRUE(nav->isDirectorVisible());
    EXPECT_EQ(ModalPresenter::shared().presentedModal(), nullptr);

    MenuServices::shared().openURL(menulinks::kMoreGames, {});
    MenuServices::shared().openURL("javascript:alert(1)", {}); // not a web address: refused
    EXPECT_EQ(settings.openedURLs, std::vector<std::string>{menulinks::kMoreGames});
}

// The texts of every label under a node.
static void collectTexts(CCNode* node, std::vector<std::string>* out) {
    if (auto* label = dynamic_cast<CCLabelTTF*>(node)) out->push_back(label->string().value_or(""));
    for (std::size_t i = 0; node->children() && i < node->children()->count(); ++i)
        collectTexts(dynamic_cast<CCNode*>(node->children()->objectAtIndex(i)), out);
}

TEST(AppShell, TheLeaderboardSpeaksTheGamesLanguageAndCoversTheMenu) {
    AppSettings settings;
    AppRun run(settings);
    chooseLanguage(run, 2);
    run.runFor(3.0); // signed in
    ASSERT_TRUE(MenuServices::shared().isLocalplayerAvailable());
    run.tapCentre(-100); // LeaderBoard
    CCNode* board = ModalPresenter::shared().presentedModal();
    ASSERT_NE(board, nullptr);
    std::vector<std::string> texts;
    collectTexts(board, &texts);
    for (const char* expected : {"排行榜", "总分", "最高分", "尚无分数", "完成"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    for (const std::string& text : texts)
        EXPECT_TRUE(std::none_of(text.begin(), text.end(), [](unsigned char c) {
            return std::isalpha(c) != 0;
        })) << text;

    // Where the menu's Start button lies (and no text of the board), the
    // board's own colour shows, as it does where the menu has no button.
    run.runFor(0.1);
    const std::vector<std::uint8_t> frame = run.backend->readPixels();
    const auto size = run.backend->drawableSize();
    const CGSize win = run.app.director()->winSize();
    auto pixel = [&](double x, double y) { // GL points; the tablet draws a pixel a point
        const std::size_t row = static_cast<std::size_t>(size.height - 1 - y);
        const std::size_t at = (row * size.width + static_cast<std::size_t>(x)) * 4;
        return std::array<int, 3>{frame[at], frame[at + 1], frame[at + 2]};
    };
    const double startY = win.height / 2 + 100;
    const auto bare = pixel(10, startY), overButton = pixel(win.width / 2 - 140, startY);
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(std::abs(bare[c] - overButton[c]), 2) << "channel " << c;
}

} // namespace startest

namespace startest {
namespace {

// From the main menu of a run with advertising until the consent flow and the
// tracking prompt have answered and the ad networks are set up.
void runUntilAdvertisingStarts(AppRun& run) {
    run.runFor(1.0); // the menu starts advertising after a delay
    for (int i = 0; i < 6 && !AdManager::sharedAdManager()->admob(); ++i) {
        platform::TrackingAuthorization::shared().waitForAnswers();
        run.runFor(1.0 / 30);
    }
}

// Holds the tracking prompt's answers on their thread until released (or the
// gate goes), so an answer can be made to arrive after the application ended.
// A gate left shut fails the test after a minute instead of hanging it.
class TrackingGate {
public:
    TrackingGate() {
        platform::TrackingAuthorization::shared().setAnswerGate([opened = opened_] {
            if (opened.wait_for(std::chrono::minutes(1)) != std::future_status::ready)
                ADD_FAILURE() << "the tracking gate was not opened within a minute";
        });
    }
    ~TrackingGate() { open(); }
    void open() {
        if (!isOpen_) promise_.set_value();
        isOpen_ = true;
    }

private:
    std::promise<void> promise_;
    std::shared_future<void> opened_ = promise_.get_future().share();
    bool isOpen_ = false;
};

} // namespace

TEST(AppShell, TheBannerLeavesWithTheApplicationWhileTheEngineIsStillThere) {
    AppSettings settings;
    std::optional<AppRun> run(std::in_place, settings, AppRunOptions{.advertising = true});
    chooseLanguage(*run, 0);
    runUntilAdvertisingStarts(*run);
    ASSERT_NE(AdManager::sharedAdManager()->admob(), nullptr);
    // A one-player game: its scene asks for the banner while it is being
    // made, before it runs, and the banner still shows once it does.
    run->tapCentre(100); // Start
    ASSERT_TRUE(run->waitForState("menu:play"));
    run->tapCentre(100); // Capture Mode
    ASSERT_TRUE(run->waitForState("menu:capture-count"));
    run->tapCentre(160); // 1
    ASSERT_TRUE(run->waitForState("capture:turn"));
    ASSERT_NE(AdManager::sharedAdManager()->admob()->banner(), nullptr);
    const RefPtr<CCNode> banner = RefPtr<CCNode>::retain(AdManager::sharedAdManager()->admob()->banner());
    ASSERT_NE(banner->parent(), nullptr);
    EXPECT_TRUE(banner->isRunning());

    run.reset();
    // Nothing of the services holds it for the static destructors, after GL.
    EXPECT_EQ(banner->parent(), nullptr);
    EXPECT_EQ(banner->retainCount(), 1);
}

TEST(AppShell, ARestartedGameKeepsItsBanner) {
    AppSettings settings;
    AppRun run(settings, AppRunOptions{.advertising = true});
    chooseLanguage(run, 0);
    runUntilAdvertisingStarts(run);
    run.tapCentre(100); // Start
    ASSERT_TRUE(run.waitForState("menu:play"));
    run.tapCentre(100); // Capture Mode
    ASSERT_TRUE(run.waitForState("menu:capture-count"));
    run.tapCentre(160); // 1
    ASSERT_TRUE(run.waitForState("capture:turn"));
    run.key(platform::Key::Back); // the pause panel
    ASSERT_TRUE(run.waitForState("capture:pause"));
    // The new game asks for its banner while it is made; the old game's
    // removal must come first, or the new game starts without one.
    run.tapCentre(30); // "Restart"
    ASSERT_TRUE(run.waitForState("capture:turn"));
    CCNode* banner = AdManager::sharedAdManager()->admob()->banner();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isRunning());
}

TEST(AppShell, ATrackingAnswerArrivingAfterTheEndStartsNothing) {
    AppSettings settings;
    TrackingGate gate;
    std::optional<AppRun> run(std::in_place, settings, AppRunOptions{.advertising = true});
    chooseLanguage(*run, 0);
    for (int i = 0; i < 60 && platform::TrackingAuthorization::shared().requestCount() == 0; ++i)
        run->runFor(1.0 / 30);
    EXPECT_EQ(platform::TrackingAuthorization::shared().requestCount(), 1);

    run.reset(); // the application ends; the main loop goes with the engine
    gate.open();
    platform::TrackingAuthorization::shared().waitForAnswers();
    // The answer found no service: no ad network was set up from its thread.
    EXPECT_EQ(platform::AdNetworkService::shared().startCount(), 0);
    EXPECT_EQ(platform::MediationService::shared().initCount(), 0);
}

// The back key on a service's screen gives the service the answer of the
// screen's own close or cancel button, not just a dismissed screen.
TEST(AppShell, BackOnAServiceScreenAnswersLikeItsCancelButton) {
    struct Recorder : SocialShareDelegate {
        void messageSent() override { sent++; }
        void messageCancel() override { cancelled++; }
        int sent = 0, cancelled = 0;
    };
    struct Case {
        const char* screen;
        std::function<void()> script;      // before the run
        std::function<void(AppRun&)> show; // after the menu is up
        std::function<bool()> answered;    // the service heard the cancel
    };
    Recorder recorder;
    const Case cases[] = {
        {"consent form",
         [] {
             platform::ConsentService::shared().script().formStatus = platform::kFormAvailable;
             platform::ConsentService::shared().script().consentStatus = platform::kConsentRequired;
         },
         [](AppRun& run) { run.runFor(1.0); }, // advertising starts the consent flow, which shows the form
         // The flow went on past the form: the tracking prompt is asked.
         [] { return platform::TrackingAuthorization::shared().requestCount() == 1; }},
        {"full-screen ad", [] {},
         [](AppRun& run) {
             runUntilAdvertisingStarts(run);
             AdmobAdapter* admob = AdManager::sharedAdManager()->admob();
             ASSERT_NE(admob, nullptr);
             admob->loadFullScreenAd();
             run.runFor(0.1);
             admob->showFullScreenAd();
         },
         [] { return !AdManager::sharedAdManager()->admob()->isFullScreenAdAvailable(); }},
        {"share sheet", [] {},
         [&recorder](AppRun&) {
             SocialShare::shared()->setDelegate(&recorder);
             SocialShare::shared()->sendMessageUsing(0);
         },
         [&recorder] { return recorder.cancelled == 1 && recorder.sent == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        AppSettings settings;
        c.script();
        AppRun run(settings, {.advertising = true});
        chooseLanguage(run, 0);
        c.show(run);
        MyNavigationController* nav = run.app.navController();
        ASSERT_NE(ModalPresenter::shared().presentedModal(), nullptr);
        ASSERT_FALSE(nav->isDirectorVisible());

        run.key(platform::Key::Back);
        EXPECT_TRUE(nav->isDirectorVisible());
        EXPECT_EQ(ModalPresenter::shared().presentedModal(), nullptr);
        platform::TrackingAuthorization::shared().waitForAnswers();
        EXPECT_TRUE(c.answered());
        SocialShare::shared()->setDelegate(nullptr);
    }
}

// Whatever is on screen when the window comes back (an alert or a service
// screen that came while it was away, one that was up all along or went
// meanwhile, over the menu or a game's pause panel), it is drawn, the
// host's run goes on, and once the screen is closed the director has caught
// up with the life cycle it was not sent meanwhile: running, not paused,
// and the game answers. Nothing is drawn while the window is away unless a
// screen covered the director as it went.
TEST(AppShell, WhateverCameOrWentWhileTheWindowWasAwayIsDrawnAndTheGameGoesOn) {
    using E = platform::LifeCycleEvent;
    const auto linkFailure = [](AppRun&) {
        // What the menu does when the desktop's link handler fails later.
        MenuServices::shared().presentAlert("The page could not be opened.", "OK");
    };
    const auto shareSheet = [](AppRun&) { SocialShare::shared()->sendMessageUsing(0); };
    const auto leaderboard = [](AppRun&) { MenuServices::shared().showLeaderBoard(); };
    const auto adLoaded = [](AppRun& run) {
        runUntilAdvertisingStarts(run);
        ASSERT_NE(AdManager::sharedAdManager()->admob(), nullptr);
        AdManager::sharedAdManager()->admob()->loadFullScreenAd();
        run.runFor(0.1);
    };
    const auto fullScreenAd = [](AppRun&) { AdManager::sharedAdManager()->admob()->showFullScreenAd(); };
    const auto closeScreen = [](AppRun&) {
        ModalPresenter::shared().dismissModal(ModalPresenter::shared().presentedModal());
    };
    const auto start = [](AppRun& run) { run.tapCentre(100); };
    const auto pausedGame = [](AppRun& run) {
        run.tapCentre(100); // Start
        ASSERT_TRUE(run.waitForState("menu:play"));
        run.tapCentre(100); // Capture Mode
        ASSERT_TRUE(run.waitForState("menu:capture-count"));
        run.tapCentre(160); // 1: against the computer
        ASSERT_TRUE(run.waitForState("capture:turn"));
        run.key(platform::Key::Back);
        ASSERT_EQ(run.state(), "capture:pause");
    };
    const auto back = [](AppRun& run) { run.key(platform::Key::Back); };
    struct Case {
        const char* what;
        bool minimised;                      // false: only the focus went
        std::function<void(AppRun&)> before; // with the window there
        std::function<void(AppRun&)> away;   // while it is away
        bool drawsWhileAway;                 // a screen covered the director as the window went
        bool screenBack;                     // a modal screen is up as the window comes back
        const char* grid = nullptr;          // the frame as the window comes back
        const char* closed = "menu:main";    // the screen closed with Enter
        std::function<void(AppRun&)> answer = {};
        const char* answered = "menu:play";
        bool advertising = false;
    };
    const Case cases[] = {
        {"an alert came", true, {}, linkFailure, false, true, "link-failed-alert", "menu:main", start},
        {"a share sheet came", true, {}, shareSheet, false, true, nullptr, "menu:main", start},
        {"a leaderboard came", true, {}, leaderboard, false, true, nullptr, "menu:main", start},
        {"a full-screen ad came", true, adLoaded, fullScreenAd, false, true, nullptr, "menu:main", start,
         "menu:play", true},
        {"an alert came over the pause panel", true, pausedGame, linkFailure, false, true, nullptr,
         "capture:pause", back, "capture:turn"},
        {"an alert up all along", true, linkFailure, {}, true, true, nullptr, "menu:main", start},
        {"an alert went", true, linkFailure, closeScreen, false, false, nullptr, "menu:main", start},
        {"an alert came, the focus away", false, {}, linkFailure, false, true, nullptr, "menu:main", start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppSettings settings;
        AppRun run(settings, {.advertising = c.advertising});
        chooseLanguage(run, 0);
        run.runFor(3.0); // signed in, for the leaderboard
        CCDirectorDisplayLink* director = run.app.director();
        if (c.before) c.before(run);

        run.lifeCycle(E::WillResignActive);
        if (c.minimised) run.lifeCycle(E::DidEnterBackground);
        if (c.away) c.away(run);
        run.runFor(0.5);
        if (c.minimised) {
            EXPECT_EQ(director->isAnimating(), c.drawsWhileAway);
        }

        const std::uint64_t drawn = director->drawnFrames();
        if (c.minimised) run.lifeCycle(E::WillEnterForeground);
        run.lifeCycle(E::DidBecomeActive);
        run.runFor(0.2);
        ASSERT_EQ(run.state() == "alert", c.screenBack) << run.state();
        if (c.minimised && !c.drawsWhileAway) {
            EXPECT_GT(director->drawnFrames(), drawn) << "drawn as it came back";
        }
        if (c.grid) run.expectGrid(c.grid);
        // The host's own run, which ends where nothing could start frames
        // again, goes on to its budget.
        {
            CCLogCapture log;
            const unsigned long budget = director->totalFrames() + 15;
            EXPECT_EQ(run.app.run({.frames = budget}), budget);
            EXPECT_EQ(log.count(CCLogItem::HOST_RUN_NO_FRAMES) + log.count(CCLogItem::HOST_RUN_IDLE), 0u);
        }

        if (c.screenBack) run.key(platform::Key::Select);
        EXPECT_EQ(run.state(), c.closed);
        EXPECT_TRUE(director->isAnimating());
        EXPECT_FALSE(director->isPaused());
        c.answer(run);
        EXPECT_TRUE(run.waitForState(c.answered));
    }
}

} // namespace startest

namespace startest {
namespace {

// The drawable's pixels (RGBA) in `box` (GL points; the tablet draws a pixel a
// point), row by row from the bottom.
std::vector<std::uint8_t> pixelsIn(AppRun& run, CGRect box) {
    const std::vector<std::uint8_t> frame = run.backend->readPixels();
    const auto size = run.backend->drawableSize();
    std::vector<std::uint8_t> out;
    for (int y = static_cast<int>(box.origin.y); y < static_cast<int>(box.origin.y + box.size.height); ++y) {
        const std::size_t row = static_cast<std::size_t>(size.height) - 1 - static_cast<std::size_t>(y);
        for (int x = static_cast<int>(box.origin.x); x < static_cast<int>(box.origin.x + box.size.width);
             ++x) {
            const std::size_t at =
                (row * static_cast<std::size_t>(size.width) + static_cast<std::size_t>(x)) * 4;
            out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(at),
                       frame.begin() + static_cast<std::ptrdiff_t>(at + 3));
        }
    }
    return out;
}

} // namespace

TEST(AppShell, EveryAlertIsTheOneOpaquePanelAndHidesTheMenuUnderIt) {
    const double s = 2; // the tablet's scale
    struct Case {
        const char* kind;
        int language;
        std::function<void(AppRun&)> trigger; // from the main screen, advertising on
        const char* message;
        const char* ok;
    };
    const Case cases[] = {
        {"sign-in", 0, [](AppRun& run) { run.tapCentre(0); }, "Please login Gamecenter first", "OK"},
        {"sign-in", 1, [](AppRun& run) { run.tapCentre(0); }, "請首先登入遊戲中心", "確定"},
        {"more games link", 2, [s](AppRun& run) { run.tapCentre(-100 * s); }, "无法打开网页。", "确定"},
        {"review link", 0, [s](AppRun& run) { run.tapCentre(-150 * s); }, "The page could not be opened.",
         "OK"},
        {"social page link", 1, [](AppRun& run) { run.tapGL(CGPointMake(30, 30)); }, "無法開啟網頁。",
         "確定"},
        {"no video", 0, [s](AppRun& run) { run.tapCentre(-50 * s); }, "No Video is available", "OK"},
        {"no video", 2, [s](AppRun& run) { run.tapCentre(-50 * s); }, "目前没有视频可看", "确定"},
    };
    std::optional<CGRect> firstCard;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " in language " + std::to_string(c.language));
        AppSettings settings;
        settings.linksOpen = false;
        platform::LeaderboardService::shared().script().signIn =
            platform::LeaderboardService::SignIn::Nothing;
        AppRun run(settings, {.advertising = true, .drawEveryFrame = true});
        ASSERT_TRUE(run.waitForState("menu:language"));
        run.runFor(1.0); // advertising is on: the main screen gets its "Video Trailer"
        chooseLanguage(run, c.language);
        c.trigger(run);
        ASSERT_EQ(run.state(), "alert");
        auto* alert = dynamic_cast<AlertView*>(ModalPresenter::shared().presentedModal());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->messageLabel()->string(), c.message);
        EXPECT_EQ(alert->actionTitle(), c.ok);
        const CGRect card = alert->cardRect();
        if (!firstCard) firstCard = card;
        EXPECT_TRUE(CGRectEqualToRect(card, *firstCard));
        run.runFor(0.1);

        // Whatever lies under the card, none of it shows through: with the
        // menu hidden the card's pixels stay the same, under its text and
        // its button too.
        const CGRect inside =
            CGRectMake(card.origin.x + 1, card.origin.y + 1, card.size.width - 2, card.size.height - 2);
        const std::vector<std::uint8_t> overMenu = pixelsIn(run, inside);
        EXPECT_NEAR(overMenu[0], AlertView::kCardColor.r, 8);
        EXPECT_NEAR(overMenu[2], AlertView::kCardColor.b, 8);
        run.app.director()->runningScene()->setVisible(false);
        run.runFor(0.1);
        const std::vector<std::uint8_t> overNothing = pixelsIn(run, inside);
        run.app.director()->runningScene()->setVisible(true);
        ASSERT_EQ(overMenu.size(), overNothing.size());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < overMenu.size(); ++i)
            differ += overMenu[i] != overNothing[i];
        EXPECT_EQ(differ, 0u) << "of " << overMenu.size() << " channel values";

        // Its button closes it.
        run.tapGL(alert->actionButton()->convertToWorldSpaceAR(CGPointZero));
        EXPECT_EQ(run.state(), "menu:main");
    }
}

} // namespace startest
