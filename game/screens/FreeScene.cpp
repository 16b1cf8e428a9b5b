// Set-up, input and the pause panel of the Free Mode scene.
#include "game/screens/FreeScene.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "engine/director/CCDirector.h"
#include "engine/nodes/CCSprite.h"
#include "game/model/CheckerPlayerType.h"
#include "game/screens/GameControl.h"
#include "game/screens/SoundEffect.h"
#include "platform/core/Random.h"
#include "platform/core/RunLoop.h"

#include "game/screens/ScreenStyle.h"

namespace {

using screens::kDimOpacity;

} // namespace

RefPtr<CCScene> CheckersFreeScene::scene() {
    return screens::sceneHolding<CheckersFreeScene>();
}
RefPtr<CCScene> CheckersFreeSceneiPhoneBig::scene() {
    return screens::sceneHolding<CheckersFreeSceneiPhoneBig>();
}
RefPtr<CCScene> CheckersFreeSceneiPhone::scene() {
    return screens::sceneHolding<CheckersFreeSceneiPhone>();
}

RefPtr<CCScene> FreeScene::sceneForDevice() {
    GameControl* control = GameControl::sharedGameControl();
    if (control->device() == 1) return CheckersFreeScene::scene();
    if (control->phonetype() == 3) return CheckersFreeSceneiPhoneBig::scene();
    return CheckersFreeSceneiPhone::scene();
}

std::vector<int> FreeScene::regionsForPlayers(int players) {
    if (players == 3) return {1, 4, 5};
    std::vector<int> regions;
    for (int region = 1; region <= std::clamp(players, 0, 6); ++region)
        regions.push_back(region);
    return regions;
}

FreeScene::~FreeScene() {
    if (auto* loop = platform::RunLoop::mainRunLoop()) loop->cancelPreviousPerformRequests(this);
}

void FreeScene::cleanup() {
    // The scene leaves for good: the start of play cannot fire into it, and
    // no glow timer keeps a ball turning.
    left_ = true;
    if (auto* loop = platform::RunLoop::mainRunLoop()) loop->cancelPreviousPerformRequests(this);
    deselectBall();
    if (isAdBannerOn_) ScreenServices::shared().setAdDelegate(nullptr);
    CCLayer::cleanup();
}

bool FreeScene::init() {
    if (!CCLayer::init()) return false;
    // Free Mode draws no random numbers; the seed is set as every playing
    // scene sets it.
    platform::srandom(static_cast<unsigned>(std::time(nullptr)));
    SoundEffect::sharedSoundEffect();
    auto* seats = CheckerPlayerType::sharedCheckerPlayeType();
    control_ = GameControl::sharedGameControl();

    const CGSize win = CCDirector::sharedDirector()->winSize();
    layout_ = CaptureLayout::make(kind_, win, control_->isLongScreen(), control_->phonetype());
    center_ = CGPointMake(win.width * 0.5, win.height * 0.5);
    optionIconPosition_ = kind_ == CaptureLayoutKind::Tablet ? CGPointMake(710, win.height - 194)
                                                             : CGPointMake(290, win.height - 100);

    const int theme = seats->board();
    const char* backgrounds[] = {"background", "backgroundb", "backgroundc"};
    if (auto background = screens::backgroundSprite(
            std::string(backgrounds[theme == 1 || theme == 2 ? theme : 0]) + layout_.imageSuffix + ".jpg")) {
        background->setPosition(center_);
        addChild(background.get());
    }
    setUpBoard();
    totalNumberofPlayer_ = std::clamp(seats->numberOfPlayer(), 2, 6);
    placeBalls();

    isAdBannerOn_ = control_->isAdBannerOn();
    if (isAdBannerOn_) {
        ScreenServices& services = ScreenServices::shared();
        services.setAdDelegate(this);
        services.showBannerAd();
        services.preLoadFullScreenAd();
    }
    setUpInput();
    if (auto* loop = platform::RunLoop::mainRunLoop())
        loop->performAfterDelay(this, startDelay_, [this] {
            if (!left_) startGameLogic();
        });
    return true;
}

void FreeScene::setUpBoard() {
    board_.holes.reserve(model::kCellCount);
    for (int i = 0; i < model::kCellCount; ++i) {
        const auto cell = model::cellAt(i);
        const int col = cell.y + cell.z - 18;
        const int row = cell.x - 1;
        // Single precision, as the layout was measured.
        const CGPoint at =
            CGPointMake(center_.x + static_cast<double>(layout_.offsetX * static_cast<float>(col)),
                        static_cast<double>(layout_.offsetY * static_cast<float>(row) +
                                            static_cast<float>(layout_.base)));
        board_.add(this, cell, at);
        currentState_.initBoardX(cell.x, cell.y, cell.z);
    }
}

void FreeScene::placeBalls() {
    const std::vector<int> regions = regionsForPlayers(totalNumberofPlayer_);
    for (const auto& hole : board_.holes) {
        const int region = hole->color();
        if (std::find(regions.begin(), regions.end(), region) == regions.end()) continue;
        auto ball = PlayerBall::ball();
        ball->setIndex(hole->index());
        auto sprite = ball->ballAt(region, hole->position());
        addChild(sprite.get(), 10);
        ball->addEffect();
        currentState_.setBroad(hole->index(), region);
        balls_[hole->index()] = std::move(ball);
    }
}

Element* FreeScene::holeForKey(const CellKey& key) const {
    return board_.holeForKey(key);
}

void FreeScene::startGameLogic() {
    currentSelectedBall_ = nullptr;
    currentSelectedElement_ = nullptr;
    enableHumanTouch();
    createEndGameMenu();
}

void FreeScene::enableHumanTouch() {
    currentTouchStage_ = 0;
    setTouchEnabled(true);
}

// ---- choosing and applying a hole -------------------------------------------------------

Element* FreeScene::nearestHole(CGPoint point, float* distance) const {
    return board_.nearestHole(point, distance);
}

void FreeScene::ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    CCTouch* touch = anyTouch(touches);
    if (!touch) return;
    float distance = 0;
    Element* hole = nearestHole(convertTouchToNodeSpace(touch), &distance);
    if (!hole || distance >= 2 * layout_.offsetY) return;
    currentSelectedElement_ = hole;
    elementSelected();
}

void FreeScene::elementSelected() {
    Element* hole = currentSelectedElement_;
    if (!hole) return;
    hole->isTouch();
    const CellKey key = hole->index();
    const auto ballOn = [&]() -> PlayerBall* {
        if (currentState_.getBoardState(key) == 0) return nullptr;
        const auto found = balls_.find(key);
        return found == balls_.end() ? nullptr : found->second.get();
    };
    if (currentTouchStage_ == 0) {
        PlayerBall* ball = ballOn();
        if (currentSelectedBall_ || !ball) return;
        selectBall(ball);
        currentTouchStage_ = 1;
        return;
    }
    PlayerBall* mover = currentSelectedBall_.get();
    if (!mover) {
        currentTouchStage_ = 0;
        return;
    }
    const CellKey from = mover->index();
    if (currentState_.canMoveFrom(from, key)) {
        RefPtr<PlayerBall> keep = currentSelectedBall_;
        balls_[key] = keep;
        balls_.erase(from);
        mover->setIndex(key);
        mover->moveTo(hole->position());
        currentTouchStage_ = 0;
        deselectBall();
        return;
    }
    deselectBall();
    if (PlayerBall* ball = ballOn()) {
        selectBall(ball);
    } else {
        currentTouchStage_ = 0;
    }
}

void FreeScene::selectBall(PlayerBall* ball) {
    currentSelectedBall_ = RefPtr<PlayerBall>::retain(ball);
    ball->selected();
    SoundEffect::sharedSoundEffect()->playSound(0);
}

void FreeScene::deselectBall() {
    if (currentSelectedBall_) currentSelectedBall_->unselected();
    currentSelectedBall_ = nullptr;
}

// ---- option icon and pause panel --------------------------------------------------------

void FreeScene::createEndGameMenu() {
    if (optionMenu_) return;
    auto normal = screens::frameSprite("option-icon.png");
    auto pressed = screens::frameSprite("option-icon.png");
    pressed->setColor({150, 150, 150});
    auto item = CCMenuItemSprite::itemWithNormalSprite(normal.get(), pressed.get(),
                                                       [this](CCObject*) { openPausePanel(); });
    optionMenu_ = item.get();
    auto menu = CCMenu::menuWithItems({item.get()});
    menu->setPosition(optionIconPosition_);
    addChild(menu.get(), 30);
}

bool FreeScene::openPausePanel() {
    if (!optionMenu_ || isPause_) return false;
    currentTouchState_ = isTouchEnabled();
    setTouchEnabled(false);
    optionMenuDisable();
    isPause_ = true;
    gameEnd(true);
    return true;
}

bool FreeScene::closePausePanel() {
    if (!isPause_ || !panel_) return false;
    setTouchEnabled(currentTouchState_);
    if (optionMenu_) optionMenu_->setIsEnabled(true);
    isPause_ = false;
    if (isAdBannerOn_) ScreenServices::shared().removeOtherBannerAd();
    closePanel(panel_);
    return true;
}

void FreeScene::optionMenuDisable() {
    if (optionMenu_) optionMenu_->setIsEnabled(false);
}

void FreeScene::closePanel(CCLayer* panel) {
    if (panel_ == panel) panel_ = nullptr;
    panel->removeFromParentAndCleanup(true);
}

void FreeScene::leaveFor(const std::function<RefPtr<CCScene>()>& makeNext) {
    // The banner goes before the next scene is made: a new game asks for its
    // own banner while it is built, and removing ours afterwards would take
    // that one away.
    if (isAdBannerOn_) {
        ScreenServices::shared().setAdDelegate(nullptr);
        ScreenServices::shared().removeBannerAd();
    }
    deselectBall();
    if (RefPtr<CCScene> scene = makeNext()) CCDirector::sharedDirector()->replaceScene(scene.get());
}

void FreeScene::gameEnd(bool /*pause*/) {
    auto panel = CCLayer::node();
    if (auto dim = CCSprite::spriteWithFile("blackColor" + layout_.imageSuffix + ".png")) {
        dim->setOpacity(kDimOpacity);
        dim->setPosition(center_);
        panel->addChild(dim.get());
    }
    const screens::PanelWords words = screens::panelWordsFor(control_->language());
    CCLayer* panelLayer = panel.get();
    auto makeButton = [&](const char* text, float dy, CCMenuItemBlock block) {
        auto button = Button::node();
        button->setFontSize(layout_.panelFontSize);
        button->onClickImage("button.png", text, std::move(block));
        button->setPosition(CGPointMake(center_.x, center_.y + dy));
        panelLayer->addChild(button.get());
    };
    makeButton(words.mainMenu, layout_.pauseButtonsY[0],
               [this](CCObject*) { leaveFor([] { return ScreenServices::shared().mainMenuScene(); }); });
    makeButton(words.restart, layout_.pauseButtonsY[1],
               [this](CCObject*) { leaveFor([this] { return makeSameScene(); }); });
    const bool off = SoundEffect::sharedSoundEffect()->isSoundEffectOff();
    makeButton(off ? words.soundOff : words.soundOn, layout_.pauseButtonsY[2], [this, panelLayer](CCObject*) {
        SoundEffect* sound = SoundEffect::sharedSoundEffect();
        sound->setIsSoundEffectOff(!sound->isSoundEffectOff());
        gameEnd(true);
        closePanel(panelLayer);
    });
    makeButton(words.back, layout_.pauseButtonsY[3], [this](CCObject*) { closePausePanel(); });
    if (isAdBannerOn_) {
        ScreenServices::shared().loadFullScreenAd();
        ScreenServices::shared().showOtherBannerAd();
    }
    panel_ = panelLayer;
    addChild(panelLayer, 100);
}

void FreeScene::AdBannerWillPresentFullScreen() {
    CCDirector::sharedDirector()->pause();
}
void FreeScene::AdBannerDidDismissFullScreen() {
    CCDirector::sharedDirector()->resume();
}
