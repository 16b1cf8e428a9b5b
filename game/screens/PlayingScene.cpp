// The set-up, the pause panel and the leaving of both playing scenes.
#include "game/screens/PlayingScene.h"

#include <ctime>

#include "engine/director/CCDirector.h"
#include "engine/menus/CCMenu.h"
#include "engine/nodes/CCSprite.h"
#include "game/model/CheckerPlayerType.h"
#include "game/screens/Button.h"
#include "game/screens/GameControl.h"
#include "game/screens/ScreenStyle.h"
#include "game/screens/SoundEffect.h"
#include "platform/core/Random.h"
#include "platform/core/RunLoop.h"

// Cancels run-loop requests registered with this scene as target, as `cleanup` also does, so a
// scene destroyed without cleanup still drops them.
PlayingScene::~PlayingScene() {
    if (auto* loop = platform::RunLoop::mainRunLoop()) loop->cancelPreviousPerformRequests(this);
}

void PlayingScene::cleanup() {
    // The scene leaves the screen for good: its pending steps go with it, and
    // no ball is left selected (the glow timer holds its ball).
    left_ = true;
    // Pending game steps are cancelled so none runs on a scene that has left.
    steps_.cancelAll();
    if (auto* loop = platform::RunLoop::mainRunLoop()) loop->cancelPreviousPerformRequests(this);
    // `deselectBall` releases the retained selection first; the loop then unselects every ball in
    // case another still shows selected.
    deselectBall();
    for (auto& [key, ball] : balls_)
        ball->unselected();
    // The delegate is cleared only when `startAdvertising` installed this scene as it.
    if (isAdBannerOn_) ScreenServices::shared().setAdDelegate(nullptr);
    CCLayer::cleanup();
}

// Order: settings, seeding, layout from window and device, background, then the board. The pause
// button and advertising are not set up here.
bool PlayingScene::init() {
    if (!CCLayer::init()) return false;
    control_ = GameControl::sharedGameControl();
    // Free Mode draws no random numbers; it seeds as every playing scene does.
    // The effects' sequence is seeded alike but is a sequence of its own.
    const auto seed = static_cast<unsigned>(std::time(nullptr));
    platform::srandom(seed);
    // Both sequences start from the same time-based seed.
    platform::effectsSrandom(seed);
    SoundEffect::sharedSoundEffect();

    const CGSize win = CCDirector::sharedDirector()->winSize();
    // `kind_` selects the layout, so it must already hold its value when `init` runs.
    layout_ = CaptureLayout::make(kind_, win, control_->isLongScreen(), control_->phonetype());
    center_ = CGPointMake(win.width * 0.5, win.height * 0.5);
    optionIconPosition_ = layout_.pauseButton;

    // Reads `board()`, the value stored when the game was started from the menu; any theme other
    // than 1 or 2 uses "background".
    const int theme = CheckerPlayerType::sharedCheckerPlayeType()->board();
    const char* backgrounds[] = {"background", "backgroundb", "backgroundc"};
    if (auto background = screens::backgroundSprite(
            std::string(backgrounds[theme == 1 || theme == 2 ? theme : 0]) + layout_.imageSuffix + ".jpg")) {
        background->setPosition(center_);
        addChild(background.get());
    }
    setUpBoard();
    return true;
}

void PlayingScene::setUpBoard() {
    board_.holes.reserve(model::kCellCount);
    for (int i = 0; i < model::kCellCount; ++i) {
        const auto cell = model::cellAt(i);
        // The hole's screen position comes from the cell as row y + z - 18 and column x - 1. The
        // state is initialised from the same cell, so board and state cover the same cells.
        board_.add(this, cell, holePosition(cell.y + cell.z - 18, cell.x - 1));
        currentState_.initBoardX(cell.x, cell.y, cell.z);
    }
}

void PlayingScene::startAdvertising() {
    // The flag is copied once; later changes to the setting do not alter this scene's cleanup or
    // leaving.
    isAdBannerOn_ = control_->isAdBannerOn();
    if (isAdBannerOn_) {
        ScreenServices& services = ScreenServices::shared();
        services.setAdDelegate(this);
        services.showBannerAd();
        services.preLoadFullScreenAd();
    }
}

Element* PlayingScene::holeForKey(const CellKey& key) const {
    return board_.holeForKey(key);
}

Element* PlayingScene::nearestHole(CGPoint point, float* distance) const {
    return board_.nearestHole(point, distance);
}

void PlayingScene::enableHumanTouch() {
    // A human turn always restarts from touch stage 0.
    currentTouchStage_ = 0;
    setHumanInput(true);
}

void PlayingScene::selectBall(PlayerBall* ball) {
    // The ball is retained so it stays alive while selected; sound 0 marks the selection.
    currentSelectedBall_ = RefPtr<PlayerBall>::retain(ball);
    ball->selected();
    SoundEffect::sharedSoundEffect()->playSound(0);
}

void PlayingScene::deselectBall() {
    if (currentSelectedBall_) currentSelectedBall_->unselected();
    currentSelectedBall_ = nullptr;
}

// ---- pause button and panels --------------------------------------------------------------

void PlayingScene::createEndGameMenu() {
    // The pause button is made only once.
    if (optionMenu_) return;
    auto normal = screens::frameSprite("option-icon.png");
    auto pressed = screens::frameSprite("option-icon.png");
    // Same frame for both states; the pressed sprite is greyed.
    pressed->setColor({150, 150, 150});
    auto item = CCMenuItemSprite::itemWithNormalSprite(normal.get(), pressed.get(),
                                                       [this](CCObject*) { openPausePanel(); });
    optionMenu_ = item.get();
    auto menu = CCMenu::menuWithItems({item.get()});
    menu->setPosition(optionIconPosition_);
    // Z order 30 keeps the button above the board and below panels at 100.
    addChild(menu.get(), 30);
}

bool PlayingScene::openPausePanel() {
    // Refused without a pause button, while it is disabled, when already paused or after game
    // over; the false return tells `goBack` nothing happened.
    if (!optionMenu_ || !optionMenu_->isEnabled() || isPause_ || isGameOver()) return false;
    // Saves whether touch was on, so closing restores the same input state.
    currentTouchState_ = isTouchEnabled();
    setHumanInput(false);
    optionMenuDisable();
    isPause_ = true;
    pauseOpened();
    // The pause panel is the end panel built with `pause` set to true.
    gameEnd(true);
    return true;
}

bool PlayingScene::closePausePanel() {
    if (!isPause_ || !panel_) return false;
    isPause_ = false;
    setHumanInput(currentTouchState_);
    if (optionMenu_) optionMenu_->setIsEnabled(true);
    // Removes the extra banner that `gameEnd` showed with the panel.
    if (isAdBannerOn_) ScreenServices::shared().removeOtherBannerAd();
    pauseReturned();
    closePanel(panel_);
    return true;
}

bool PlayingScene::goBack() {
    // Back toggles the pause panel: it opens when playing and closes when paused.
    return isPause_ ? closePausePanel() : openPausePanel();
}

void PlayingScene::optionMenuDisable() {
    if (optionMenu_) optionMenu_->setIsEnabled(false);
}

void PlayingScene::closePanel(CCLayer* panel) {
    // `panel_` is forgotten only when it points at this panel, so removing a replaced panel leaves
    // its successor recorded.
    if (panel_ == panel) panel_ = nullptr;
    panel->removeFromParentAndCleanup(true);
}

void PlayingScene::leaveFor(const std::function<RefPtr<CCScene>()>& makeNext) {
    // The banner goes before the next scene is made: a new game asks for its
    // own banner while it is built, and removing ours afterwards would take
    // that one away.
    if (isAdBannerOn_) {
        ScreenServices::shared().setAdDelegate(nullptr);
        ScreenServices::shared().removeBannerAd();
    }
    deselectBall();
    // With a null next scene the director keeps the current scene, but the banner and selection
    // are already gone.
    if (RefPtr<CCScene> scene = makeNext()) CCDirector::sharedDirector()->replaceScene(scene.get());
}

void PlayingScene::gameEnd(bool pause) {
    auto panel = CCLayer::node();
    if (auto dim = CCSprite::spriteWithFile("blackColor" + layout_.imageSuffix + ".png")) {
        dim->setOpacity(screens::kDimOpacity);
        dim->setPosition(center_);
        panel->addChild(dim.get());
    }
    const screens::PanelWords words = screens::panelWordsFor(control_->language());
    CCLayer* panelLayer = panel.get();
    // Captures by reference; used only during this call.
    auto makeButton = [&](const char* text, float dy, CCMenuItemBlock block) {
        auto button = Button::node();
        button->setFontSize(layout_.panelFontSize);
        button->onClickImage("button.png", text, std::move(block));
        button->setPosition(CGPointMake(center_.x, center_.y + dy));
        panelLayer->addChild(button.get());
    };
    auto addShare = [&](float dy) {
        if (!panelsOfferSharing()) return;
        if (auto share = ScreenServices::shared().makeShareButton()) {
            share->setPosition(CGPointMake(center_.x, center_.y + dy));
            panelLayer->addChild(share.get());
        }
    };
    // Main Menu sits at a different height on the pause panel than on the end panel.
    makeButton(words.mainMenu, pause ? layout_.pauseButtonsY[0] : layout_.endMainMenuY,
               [this](CCObject*) { leaveFor([] { return ScreenServices::shared().mainMenuScene(); }); });
    if (pause) {
        makeButton(words.restart, layout_.pauseButtonsY[1],
                   [this](CCObject*) { leaveFor([this] { return makeSameScene(); }); });
        const bool off = SoundEffect::sharedSoundEffect()->isSoundEffectOff();
        makeButton(off ? words.soundOff : words.soundOn, layout_.pauseButtonsY[2],
                   [this, panelLayer](CCObject*) {
                       SoundEffect* sound = SoundEffect::sharedSoundEffect();
                       sound->setIsSoundEffectOff(!sound->isSoundEffectOff());
                       // Rebuilds the panel with the new sound label first, which sets `panel_` to
                       // the new panel; then the old panel is removed, and `closePanel` leaves
                       // `panel_` alone since it no longer matches.
                       gameEnd(true);
                       closePanel(panelLayer);
                   });
        makeButton(words.back, layout_.pauseButtonsY[3], [this](CCObject*) { closePausePanel(); });
        addShare(layout_.pauseShareY);
    } else {
        addShare(layout_.endShareY);
    }
    if (isAdBannerOn_) {
        ScreenServices::shared().loadFullScreenAd();
        ScreenServices::shared().showOtherBannerAd();
    }
    panel_ = panelLayer;
    // Z order 100 puts the panel above the pause button at 30.
    addChild(panelLayer, 100);
}

void PlayingScene::AdBannerWillPresentFullScreen() {
    // The director is paused while an ad covers the screen and resumed when the ad is dismissed.
    CCDirector::sharedDirector()->pause();
}
void PlayingScene::AdBannerDidDismissFullScreen() {
    CCDirector::sharedDirector()->resume();
}
