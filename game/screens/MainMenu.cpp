// The main menu: creation, background, main screen, the way to play, the
// player counts and the start of a game.
#include "game/screens/MainMenu.h"

#include "engine/director/CCDirector.h"
#include "engine/labels/CCLabelTTF.h"
#include "engine/nodes/CCSprite.h"
#include "game/model/CheckerPlayerType.h"
#include "game/screens/BoardViews.h"
#include "game/screens/Button.h"
#include "game/screens/CaptureScene.h"
#include "game/screens/FreeScene.h"
#include "game/screens/GameControl.h"
#include "game/screens/MenuServices.h"
#include "game/screens/SoundEffect.h"
#include "platform/core/RunLoop.h"

#include "game/screens/ScreenStyle.h"

namespace {

using screens::kReturn;

// Seconds before the leaderboard sign-in step (SmallDelay) runs; `init` schedules it through
// `after`.
constexpr double kSignInDelay = 1.0;
// Seconds before the advertising step (Delay) runs, so it fires before the sign-in step.
constexpr double kAdvertisingDelay = 0.75;

// English, traditional Chinese, simplified Chinese.
constexpr const char* kStart[] = {"Start", "開始", "开始"};
constexpr const char* kOption[] = {"Option", "選項", "选项"};
constexpr const char* kLeaderBoard[] = {"LeaderBoard", "排行榜", "排行榜"};
constexpr const char* kVideo[] = {"Video Trailer", "視頻預告片", "视频预告片"};
constexpr const char* kMoreGames[] = {"More Games", "更多遊戲", "更多游戏"};
constexpr const char* kReview[] = {"Review", "遊戲評分", "游戏评分"};
constexpr const char* kCaptureMode[] = {"Capture Mode", "食棋模式", "食棋模式"};
constexpr const char* kFreeMode[] = {"Free Mode", "自由模式", "自由模式"};
constexpr const char* kQuestion[] = {"How many players?", "有多少人玩?", "有多少人玩？"};
// Shown by `showLeaderBoard` when the services report no signed-in player.
constexpr const char* kSignIn[] = {"Please login Gamecenter first", "請首先登入遊戲中心",
                                   "请首先登入游戏中心"};
constexpr const char* kOK[] = {"OK", "確定", "确定"};
// Shown by the link buttons when a page cannot be opened, worded in the language current at that
// moment.
constexpr const char* kLinkFailed[] = {"The page could not be opened.", "無法開啟網頁。", "无法打开网页。"};

// A text of the interface in `language`; English for a value outside the three.
const char* inLanguage(const char* const (&texts)[3], int language) {
    // Any out-of-range language falls back to index 0. For example, 5 or -1 both pick the English
    // text, so a stored value beyond the three never reads past the array.
    return texts[language >= 0 && language <= 2 ? language : 0];
}

} // namespace

// The scene is returned even when the menu could not be made; it is then empty.
RefPtr<CCScene> MainMenu::scene() {
    auto scene = CCScene::node();
    if (auto menu = MainMenu::node()) scene->addChild(menu.get());
    return scene;
}

// The window size and shared settings are read before anything is built, because layout, scale and
// texts depend on them. Both timed steps are scheduled, and either the language screen (first
// start) or the background with the main screen is built.
bool MainMenu::init() {
    if (!CCLayer::init()) return false;
    screenSize_ = CCDirector::sharedDirector()->winSize();
    centerPoint_ = CGPointMake(screenSize_.width / 2, screenSize_.height / 2);
    initPlayer_ = CheckerPlayerType::sharedCheckerPlayeType();
    control_ = GameControl::sharedGameControl();
    // Tablets double every scaled offset and font size; for example, a 50-point button offset
    // becomes 100.
    scale_ = control_->device() == GameControl::Device::Tablet ? 2 : 1;
    after(kSignInDelay, &MainMenu::SmallDelay);
    // Called only for its side effect; the result is not kept.
    SoundEffect::sharedSoundEffect();
    if (control_->isFirstStart())
        languageSelect();
    else
        createBackgroundLayer();
    after(kAdvertisingDelay, &MainMenu::Delay);
    return true;
}

// Schedules a member function on the main run loop. With no run loop the step is skipped without
// notice.
void MainMenu::after(double delay, void (MainMenu::*step)()) {
    auto* loop = platform::RunLoop::mainRunLoop();
    if (!loop) return;
    // The pending call keeps the menu alive until it has run.
    loop->performAfterDelay(this, delay,
                            [self = RefPtr<MainMenu>::retain(this), step] { (self.get()->*step)(); });
}

// Runs 1.0 s after `init`; what sign-in does is up to the installed services, and the defaults do
// nothing.
void MainMenu::SmallDelay() {
    MenuServices::shared().authenticateLocalPlayer();
}

// Re-reads the advertising configuration on each run and stores it in the shared `GameControl`,
// where the video button and the playing scenes read it. The main screen built by `init` reads
// that flag before this step has run.
void MainMenu::Delay() {
    MenuServices& services = MenuServices::shared();
    control_->setIsAdBannerOn(services.advertisingConfigured());
    if (!control_->isAdBannerOn()) return;
    // `adManager_` belongs to this menu instance, so each new menu starts advertising once again.
    // A full-screen ad is offered on every run.
    if (!adManager_) {
        adManager_ = true;
        services.startAdvertising();
    }
    showFullScreenAd();
}

// Nothing happens unless the services report a full-screen ad ready.
void MainMenu::showFullScreenAd() {
    MenuServices& services = MenuServices::shared();
    if (services.isFullScreenAdAvailable()) services.showFullScreenAd();
}

// Looks up the language at call time, so screens built after a language change use the new texts.
const char* MainMenu::text(const char* const (&texts)[3]) const {
    return inLanguage(texts, control_->language());
}

// A stored theme outside 0..2 falls back to 0; for example, theme 1 on a tablet gives
// "back1-hd.jpg".
std::string MainMenu::backgroundName() const {
    int theme = initPlayer_->boardType();
    if (theme < 0 || theme > 2) theme = 0;
    return "back" + std::to_string(theme) +
           (control_->device() == GameControl::Device::Tablet ? "-hd.jpg" : ".jpg");
}

// The theme is not clamped here; callers pass 0..2 or the stored board type, for example
// "board2.png" on a phone.
std::string MainMenu::getBoardName(int theme) const {
    return "board" + std::to_string(theme) +
           (control_->device() == GameControl::Device::Tablet ? "-hd.png" : ".png");
}

// The layer is attached only when a background exists. Either way it becomes the recorded
// sub-screen, replacing the previous record.
CCLayer* MainMenu::newScreen(Screen screen) {
    auto layer = CCLayer::node();
    if (backgroundLayer_) backgroundLayer_->addChild(layer.get());
    screen_ = screen;
    screenLayer_ = layer.get();
    return layer.get();
}

// The record is cleared only if this layer is the one showing. Callers build the next screen
// first, so that screen is already recorded and stays. A layer already detached is not removed
// again.
void MainMenu::leave(CCLayer* screen) {
    if (screen == screenLayer_) {
        screenLayer_ = nullptr;
        screen_ = Screen::None;
    }
    if (screen && screen->parent()) screen->removeFromParentAndCleanup(true);
}

// The font size scales from 18, so it is 36 on tablets; the click handler ignores its sender and
// just runs `tap`.
void MainMenu::addButton(CCLayer* layer, const std::string& label, double dy, std::function<void()> tap) {
    auto button = Button::node();
    button->setFontSize(18 * scale_);
    button->onClickImage("button.png", label, [tap = std::move(tap)](CCObject*) { tap(); });
    button->setPosition(CGPointMake(centerPoint_.x, centerPoint_.y + dy));
    layer->addChild(button.get());
}

void MainMenu::addLabel(CCLayer* layer, const std::string& label, double size, double dy, ccColor3B color) {
    auto text = CCLabelTTF::labelWithString(label, "Helvetica", size);
    text->setColor(color);
    text->setPosition(CGPointMake(centerPoint_.x, centerPoint_.y + dy));
    layer->addChild(text.get());
}

// ---- background and main screen ---------------------------------------------------------

void MainMenu::createBackgroundLayer() {
    // The background becomes the menu's child and the parent of every later sub-screen. The raw
    // pointer stays valid while the menu holds it as a child.
    auto background = CCLayer::node();
    backgroundLayer_ = background.get();
    addChild(background.get());
    const bool tablet = control_->device() == GameControl::Device::Tablet;
    if (auto image = screens::backgroundSprite(backgroundName())) {
        image->setPosition(centerPoint_);
        background->addChild(image.get());
    }
    // The title image follows the raw language index, for example "title-2.png" on a phone; unlike
    // the texts, this index is not clamped.
    const std::string title = "title-" + std::to_string(control_->language()) + (tablet ? "-hd.png" : ".png");
    if (auto image = CCSprite::spriteWithFile(title)) {
        // Tablet positions are fixed coordinates; on phones the title sits 40 points below the top
        // edge.
        image->setPosition(tablet ? CGPointMake(centerPoint_.x, 924)
                                  : CGPointMake(centerPoint_.x, screenSize_.height - 40));
        background->addChild(image.get());
    }
    if (auto thumbnail = CCSprite::spriteWithFile(getBoardName(initPlayer_->boardType()))) {
        thumbnail->setPosition(tablet ? CGPointMake(630, 200) : CGPointMake(265, 60));
        background->addChild(thumbnail.get());
    }
    // Every new background comes with the main screen; callers wanting another screen build it
    // afterwards and leave this one, as `goBack` does.
    createMainLayer();
}

// Buttons step down from the centre in scaled 50-point steps. With advertising on, the top three
// move up 50 to make room for the video button. On a phone with ads: Start +100, Option +50,
// LeaderBoard 0, Video -50, More Games -100, Review -150.
void MainMenu::createMainLayer() {
    CCLayer* layer = newScreen(Screen::Main);
    const double s = scale_;
    const bool video = control_->isAdBannerOn();
    MenuServices& services = MenuServices::shared();
    double y = video ? 100 * s : 50 * s;
    // Each navigation builds the next screen before leaving this one, so `screenLayer_` ends on
    // the new screen.
    addButton(layer, text(kStart), y, [this, layer] {
        createPlayLayer();
        leave(layer);
    });
    y -= 50 * s;
    addButton(layer, text(kOption), y, [this, layer] {
        createOptionLayer();
        leave(layer);
    });
    y -= 50 * s;
    addButton(layer, text(kLeaderBoard), y, [this] { showLeaderBoard(); });
    if (video) {
        addButton(layer, text(kVideo), -50 * s, [this] {
            // The flag is checked again at tap time, since the advertising step may have turned it
            // off after the button was made.
            if (control_->isAdBannerOn()) MenuServices::shared().playVideo();
        });
    }
    // A link the desktop cannot open is told to the player, not only logged.
    // The desktop may say so after the menu has gone (a game started while
    // the browser opened) or after the player chose another language, so
    // the alert holds nothing of the menu and is worded as it shows.
    auto couldNotOpen = [] {
        const int language = GameControl::sharedGameControl()->language();
        MenuServices::shared().presentAlert(inLanguage(kLinkFailed, language), inLanguage(kOK, language));
    };
    addButton(layer, text(kMoreGames), -100 * s, [couldNotOpen] {
        // Both failure paths give the same alert: an immediate false return, or a later callback
        // from the services.
        if (!MenuServices::shared().openURL(menulinks::kMoreGames, couldNotOpen)) couldNotOpen();
    });
    addButton(layer, text(kReview), -150 * s, [couldNotOpen] {
        MenuServices& menuServices = MenuServices::shared();
        // The in-app prompt is used where the platform has one; only otherwise is the store page
        // opened.
        if (menuServices.canRequestReview())
            menuServices.requestReview();
        else if (!menuServices.openURL(menulinks::kWriteReview, couldNotOpen))
            couldNotOpen();
    });
    // Placed at a fixed, unscaled corner; with the default services no button is made.
    if (auto facebook = services.makeFacebookButton(couldNotOpen)) {
        facebook->setPosition(CGPointMake(30, 30));
        layer->addChild(facebook.get());
    }
}

void MainMenu::showLeaderBoard() {
    MenuServices& services = MenuServices::shared();
    if (services.isLocalplayerAvailable())
        services.showLeaderBoard();
    else
        services.presentAlert(text(kSignIn), text(kOK));
}

// ---- way to play and player counts ------------------------------------------------------

void MainMenu::createPlayLayer() {
    // Three buttons at scaled offsets +50, 0 and -50.
    CCLayer* layer = newScreen(Screen::Play);
    const double s = scale_;
    addButton(layer, text(kCaptureMode), 50 * s, [this, layer] {
        createCaputureModeLayer();
        leave(layer);
    });
    addButton(layer, text(kFreeMode), 0, [this, layer] {
        createFreeModeLayer();
        leave(layer);
    });
    addButton(layer, text(kReturn), -50 * s, [this, layer] {
        createMainLayer();
        leave(layer);
    });
}

namespace {
// Black for theme 1, white for theme 2, light grey for any other value.
ccColor3B countTitleColour(int theme) {
    return theme == 1 ? ccColor3B{0, 0, 0} : theme == 2 ? ccColor3B{255, 255, 255} : ccColor3B{200, 200, 200};
}
} // namespace

// Seven slots: counts 1 to 6, then Return, each 45 scaled points below the last. On a phone, j = 0
// sits at 70 and Return (j = 6) at -20 + (90 - 270) = -200; on a tablet they sit at 160 and -380.
void MainMenu::createCaputureModeLayer() {
    CCLayer* layer = newScreen(Screen::CaptureCount);
    const double s = scale_;
    const ccColor3B colour = countTitleColour(initPlayer_->boardType());
    addLabel(layer, text(kCaptureMode), 30 * s, 150 * s, colour);
    addLabel(layer, text(kQuestion), 20 * s, 120 * s, colour);
    for (int j = 0; j < 7; ++j) {
        // The -20 is not scaled; only the 45-point spacing is.
        const double dy = -20 + s * (90 - 45 * j);
        if (j < 6) {
            const int count = j + 1;
            addButton(layer, std::to_string(count), dy, [this, layer, count] {
                setCaptureModeNumberOfPlayer(count);
                leave(layer);
            });
        } else {
            addButton(layer, text(kReturn), dy, [this, layer] {
                createPlayLayer();
                leave(layer);
            });
        }
    }
}

// Five counts, 2 to 6, then Return, with the same spacing as the capture screen; Return (j = 5)
// lands at -20 + (90 - 225) = -155 on a phone.
void MainMenu::createFreeModeLayer() {
    CCLayer* layer = newScreen(Screen::FreeCount);
    const double s = scale_;
    const ccColor3B colour = countTitleColour(initPlayer_->boardType());
    addLabel(layer, text(kFreeMode), 30 * s, 150 * s, colour);
    addLabel(layer, text(kQuestion), 20 * s, 120 * s, colour);
    for (int j = 0; j < 6; ++j) {
        const double dy = -20 + s * (90 - 45 * j);
        if (j < 5) {
            const int count = j + 2;
            addButton(layer, std::to_string(count), dy, [this, layer, count] {
                setFreeModeNumberOfPlayer(count);
                leave(layer);
            });
        } else {
            addButton(layer, text(kReturn), dy, [this, layer] {
                createPlayLayer();
                leave(layer);
            });
        }
    }
}

void MainMenu::setCaptureModeNumberOfPlayer(int count) {
    // Every capture game gets AI level 3, whatever the count.
    initPlayer_->setAILevel(3);
    // Copies the chosen theme into the board value that the playing scene reads through `board()`.
    initPlayer_->setBoard(initPlayer_->boardType());
    // One player means a two-seat game: seat 0 gets type 1 and seat 1 gets type 2.
    if (count == 1) {
        initPlayer_->setNumberOfPlayer(2);
        initPlayer_->setPlayer(0, 1);
        initPlayer_->setPlayer(1, 2);
    } else {
        // Every seat human, whatever a one-player game left in the second.
        initPlayer_->setNumberOfPlayer(count);
        for (int seat = 0; seat < count; ++seat)
            initPlayer_->setPlayer(seat, 1);
    }
    // Replacing the scene ends the menu on screen; its pending delayed steps still keep it alive
    // until they run.
    CCDirector::sharedDirector()->replaceScene(CaptureScene::sceneForDevice().get());
}

void MainMenu::setFreeModeNumberOfPlayer(int count) {
    // Free Mode sets neither seat types nor an AI level; whatever was stored remains.
    initPlayer_->setNumberOfPlayer(count);
    initPlayer_->setBoard(initPlayer_->boardType());
    CCDirector::sharedDirector()->replaceScene(FreeScene::sceneForDevice().get());
}
