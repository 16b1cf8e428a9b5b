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

// Each scene() wraps a newly made node of its class through sceneHolding.
RefPtr<CCScene> CheckersFreeScene::scene() {
    return screens::sceneHolding<CheckersFreeScene>();
}
RefPtr<CCScene> CheckersFreeSceneiPhoneBig::scene() {
    return screens::sceneHolding<CheckersFreeSceneiPhoneBig>();
}
RefPtr<CCScene> CheckersFreeSceneiPhone::scene() {
    return screens::sceneHolding<CheckersFreeSceneiPhone>();
}

// Tablets are checked first. On a phone, PhoneType::Other gets the big layout and any other type
// gets the small one.
RefPtr<CCScene> FreeScene::sceneForDevice() {
    GameControl* control = GameControl::sharedGameControl();
    if (control->device() == GameControl::Device::Tablet) return CheckersFreeScene::scene();
    if (control->phonetype() == GameControl::PhoneType::Other) return CheckersFreeSceneiPhoneBig::scene();
    return CheckersFreeSceneiPhone::scene();
}

// Three players get {1, 4, 5}. Any other count gives 1 up to the count clamped to 0..6, so 2 gives
// {1, 2}, 8 gives 1..6, and 0 or less gives none.
std::vector<int> FreeScene::regionsForPlayers(int players) {
    if (players == 3) return {1, 4, 5};
    std::vector<int> regions;
    for (int region = 1; region <= std::clamp(players, 0, 6); ++region)
        regions.push_back(region);
    return regions;
}

bool FreeScene::init() {
    if (!PlayingScene::init()) return false;
    auto* seats = CheckerPlayerType::sharedCheckerPlayeType();
    // Unlike Capture Mode's pause button, the icon ignores the tall-screen
    // shift of the other phones.
    const CGSize win = CCDirector::sharedDirector()->winSize();
    // The tablet icon sits at (710, height − 194) and the phone icon at (290, height − 100).
    optionIconPosition_ = kind_ == CaptureLayoutKind::Tablet ? CGPointMake(710, win.height - 194)
                                                             : CGPointMake(290, win.height - 100);
    // A stored count outside 2..6 is clamped, so a count of 1 still fills two points.
    totalNumberofPlayer_ = std::clamp(seats->numberOfPlayer(), 2, 6);
    placeBalls();

    startAdvertising();
    setUpInput();
    // left_ is checked because the scene may be left before the delay runs.
    steps_.after(startDelay_, [this] {
        if (!left_) startGameLogic();
    });
    return true;
}

CGPoint FreeScene::holePosition(int col, int row) const {
    // Single precision, as the layout was measured; unlike Capture Mode, the
    // row's height is added to the base in single precision too.
    return CGPointMake(
        center_.x + static_cast<double>(layout_.offsetX * static_cast<float>(col)),
        static_cast<double>(layout_.offsetY * static_cast<float>(row) + static_cast<float>(layout_.base)));
}

void FreeScene::placeBalls() {
    const std::vector<int> regions = regionsForPlayers(totalNumberofPlayer_);
    // Each hole on a chosen point gets a ball at z-order 10, which is recorded in currentState_
    // and in balls_ under the hole's key.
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

void FreeScene::startGameLogic() {
    // Any selection made before the start is cleared.
    currentSelectedBall_ = nullptr;
    currentSelectedElement_ = nullptr;
    enableHumanTouch();
    createEndGameMenu();
}

// ---- choosing and applying a hole -------------------------------------------------------

void FreeScene::ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    CCTouch* touch = anyTouch(touches);
    if (!touch) return;
    float distance = 0;
    Element* hole = nearestHole(convertTouchToNodeSpace(touch), &distance);
    // A touch counts only within twice the row spacing. With offsetY 30, a touch must land under
    // 60 points from a hole.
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
        // A hole holds a ball only if the state marks it non-zero and balls_ has an entry for it.
        if (currentState_.getBoardState(key) == 0) return nullptr;
        const auto found = balls_.find(key);
        return found == balls_.end() ? nullptr : found->second.get();
    };
    // In stage 0 a tap on an empty hole does nothing, and a tap on a ball selects it.
    if (currentTouchStage_ == 0) {
        PlayerBall* ball = ballOn();
        if (currentSelectedBall_ || !ball) return;
        selectBall(ball);
        currentTouchStage_ = 1;
        return;
    }
    PlayerBall* mover = currentSelectedBall_.get();
    // Stage 1 with no selected ball falls back to stage 0.
    if (!mover) {
        currentTouchStage_ = 0;
        return;
    }
    const CellKey from = mover->index();
    if (currentState_.canMoveFrom(from, key)) {
        // keep holds the ball while its old entry is erased, so the erase does not drop the last
        // reference before the move.
        RefPtr<PlayerBall> keep = currentSelectedBall_;
        balls_[key] = keep;
        balls_.erase(from);
        mover->setIndex(key);
        mover->moveTo(hole->position());
        currentTouchStage_ = 0;
        deselectBall();
        return;
    }
    // Any other tap drops the selection. A tap on a ball selects it and stays in stage 1, and a
    // tap on an empty hole returns to stage 0.
    deselectBall();
    if (PlayerBall* ball = ballOn()) {
        selectBall(ball);
    } else {
        currentTouchStage_ = 0;
    }
}
