// Set-up and the flow of turns of the Capture Mode scene.
#include "game/screens/CaptureScene.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "engine/actions/CCActionInterval.h"
#include "engine/director/CCDirector.h"
#include "engine/labels/CCLabelTTF.h"
#include "engine/menus/CCMenu.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "game/model/AIGameLogic.h"
#include "game/model/CheckerPlayerType.h"
#include "game/model/Deal.h"
#include "game/screens/CheckersSceneiPhone.h"
#include "game/screens/GameControl.h"
#include "game/screens/SoundEffect.h"
#include "platform/core/Random.h"

namespace {

// These are seconds: the start of play after creation, the gap between computer landings, and the
// time from a capture to the removal of the jumped ball.
constexpr double kStartDelay = 1.5;
constexpr double kAIMoveDelay = 1.0;
constexpr double kRemovalDelay = 0.25;

struct Words {
    const char* computer;
    const char* player;
    const char* turn;
};

// The computer's word carries no colon of its own: the score adds one, the
// same way for a computer seat and a human seat, before and after a capture.
Words wordsFor(int language) {
    // Language 1 and language 2 each pick their own word set; any other value falls back to the
    // English words.
    switch (language) {
    case 1:
        return {"電腦", "玩家", "回合"};
    case 2:
        return {"电脑", "玩家", "回合"};
    default:
        return {"Computer", "Player", "Turn"};
    }
}

} // namespace

RefPtr<CCScene> CheckersScene::scene() {
    return screens::sceneHolding<CheckersScene>();
}
RefPtr<CCScene> CheckersSceneiPhoneBig::scene() {
    return screens::sceneHolding<CheckersSceneiPhoneBig>();
}
RefPtr<CCScene> CheckersSceneiPhone::scene() {
    return screens::sceneHolding<CheckersSceneiPhone>();
}

// The device type is checked first. Among phones, only the small type gets the cursor scene, and
// every other phone gets the big-phone scene.
RefPtr<CCScene> CaptureScene::sceneForDevice() {
    GameControl* control = GameControl::sharedGameControl();
    if (control->device() == GameControl::Device::Tablet) return CheckersScene::scene();
    if (control->phonetype() == GameControl::PhoneType::Small) return CheckersSceneiPhone::scene();
    return CheckersSceneiPhoneBig::scene();
}

// Once the scene has left, nothing more is scheduled. Each step keeps a raw `this`, so it depends
// on `steps_` cancelling its calls when the scene goes.
void CaptureScene::after(double delay, void (CaptureScene::*step)()) {
    if (left_) return;
    steps_.after(delay, [this, step] { (this->*step)(); });
}

bool CaptureScene::init() {
    if (!PlayingScene::init()) return false;
    auto* seats = CheckerPlayerType::sharedCheckerPlayeType();
    const int theme = seats->board();
    // The balls are dealt before the labels are made, so the model already holds every ball when
    // play is set up.
    dealBalls();

    completedLayer_ = CCLayer::node();
    // Language 0 uses the plain frame and every other language uses the "-c" frame.
    const std::string nextFrame = control_->language() == 0 ? "nextPlayer.png" : "nextPlayer-c.png";
    auto normal = screens::frameSprite(nextFrame);
    auto pressed = screens::frameSprite(nextFrame);
    pressed->setColor({150, 150, 150});
    auto next = CCMenuItemSprite::itemWithNormalSprite(normal.get(), pressed.get(),
                                                       [this](CCObject*) { moveCompleted(); });
    nextPlayerItem_ = next.get();
    auto nextMenu = CCMenu::menuWithItems({next.get()});
    // The menu sits off screen inside `completedLayer_`; the layer slides the button in and out,
    // not the menu itself.
    nextMenu->setPosition(layout_.nextPlayerMenu);
    completedLayer_->addChild(nextMenu.get());
    addChild(completedLayer_.get());

    // Theme 1 gives black text, theme 2 white, and anything else cyan.
    fontColor_ = theme == 1   ? ccColor3B{0, 0, 0}
                 : theme == 2 ? ccColor3B{255, 255, 255}
                              : ccColor3B{0, 255, 255};
    const Words words = wordsFor(control_->language());
    playerName_ = {words.computer, words.player};
    labelName_ = {words.turn, ""};

    // Clamping to 1–6 keeps every seat index inside the six-entry arrays and keeps the modulo in
    // `nextPlayer` from dividing by zero.
    totalNumberofPlayer_ = std::clamp(seats->numberOfPlayer(), 1, 6);
    currentAILevel_ = seats->AILevel();
    currentPlayer_ = 0;
    setUpLabels();

    startAdvertising();
    after(kStartDelay, &CaptureScene::startGameLogic);
    return true;
}

// For example, on a tablet, column −2 and row 3 give centre.x − 56 and base + 145.5, which is
// 282.5 when base is 137.
CGPoint CaptureScene::holePosition(int col, int row) const {
    // The products are single precision, as the layout was measured.
    return CGPointMake(center_.x + static_cast<double>(layout_.offsetX * static_cast<float>(col)),
                       layout_.base + static_cast<double>(layout_.offsetY * static_cast<float>(row)));
}

void CaptureScene::dealBalls() {
    // The pool holds 60 balls in colour order, so indexes 0–9 are colour 1, 10–19 are colour 2,
    // and so on.
    std::vector<RefPtr<PlayerBall>> pool;
    for (int color = 1; color <= 6; ++color)
        for (int n = 0; n < 10; ++n) {
            auto ball = PlayerBall::ball();
            ball->setColor(color);
            pool.push_back(std::move(ball));
        }
    // Each dealt ball is erased from the pool, so later indexes count in the shrunk pool. Two
    // deals with `poolIndex` 0 take the first and then the second colour-1 ball.
    for (const DealtBall& dealt : dealCaptureModeBalls()) {
        const auto at = pool.begin() + dealt.poolIndex;
        RefPtr<PlayerBall> ball = *at;
        pool.erase(at);
        Element* hole = holeForKey(dealt.key);
        ball->setIndex(dealt.key);
        auto sprite = ball->drawBallAt(hole->position());
        addChild(sprite.get(), 10);
        ball->addEffect();
        // The model and `balls_` are filled together, ball by ball, so they agree from the first
        // frame.
        currentState_.setBroad(dealt.key, ball->color());
        balls_[dealt.key] = std::move(ball);
    }
}

void CaptureScene::setUpLabels() {
    const CGSize win = CCDirector::sharedDirector()->winSize();
    for (int i = 0; i < totalNumberofPlayer_; ++i) {
        playerScore_[i] = 0;
        playerType_[i] = CheckerPlayerType::sharedCheckerPlayeType()->typeOfPlayer(i);
        auto label = CCLabelTTF::labelWithString(scoreText(i), fontName_, layout_.labelFontSize);
        label->setColor(fontColor_);
        label->setPosition(
            CGPointMake(layout_.scoreX[i % 2],
                        win.height - layout_.scoreTop - layout_.scoreRowStep * static_cast<float>(i / 2)));
        addChild(label.get());
        playerScoreBoard_.push_back(std::move(label));
    }
    currentPlayerLabel_ = CCLabelTTF::labelWithString("", fontName_, layout_.labelFontSize);
    currentPlayerLabel_->setColor(fontColor_);
    currentPlayerLabel_->setPosition(layout_.turnLabel);
    addChild(currentPlayerLabel_.get());
}

std::string CaptureScene::scoreText(int seat) const {
    const int score = playerScore_[seat];
    // A computer seat reads "Computer : 4", and a human in seat index 2 with no captures reads
    // "Player-3 : 0".
    if (playerType_[seat] == kComputer) return playerName_[0] + " : " + std::to_string(score);
    return playerName_[1] + "-" + std::to_string(seat + 1) + " : " + std::to_string(score);
}

void CaptureScene::setTurnLabel() {
    if (playerType_[currentPlayer_] == kComputer)
        currentPlayerLabel_->setString(playerName_[0] + " " + labelName_[0]);
    else
        currentPlayerLabel_->setString(playerName_[1] + "-" + std::to_string(currentPlayer_ + 1) + " " +
                                       labelName_[0]);
}

// ---- turns -------------------------------------------------------------------------------

void CaptureScene::startGameLogic() {
    // The selection is cleared before the first turn starts; the end-game menu is built after it.
    currentSelectedBall_ = nullptr;
    currentSelectedElement_ = nullptr;
    startTurn();
    createEndGameMenu();
}

void CaptureScene::startTurn() {
    setTurnLabel();
    // Any player type other than `kComputer` plays by touch.
    const bool human = playerType_[currentPlayer_] != kComputer;
    if (human)
        enableHumanTouch();
    else
        enableAITOuch();
    turnStarted(human);
}

void CaptureScene::enableAITOuch() {
    // The computer plans on its own copy of the board index; no plan becomes an empty path.
    std::optional<MovePath> path = AIGameLogic(currentState_.boardIndex()).bestStepWithLevel(currentAILevel_);
    AIPath_ = path ? std::move(*path) : MovePath{};
    // A path names its ball last and at least one landing before it; anything
    // less (no move at all) passes the turn, and the change of turn then
    // finds that no capture is left.
    PlayerBall* ball = nullptr;
    if (AIPath_.size() >= 2) {
        const auto found = balls_.find(AIPath_.back().index());
        if (found != balls_.end()) ball = found->second.get();
    }
    if (!ball) {
        AIPath_.clear();
        after(kTurnChangeDelay, &CaptureScene::nextPlayer);
        return;
    }
    // The ball is selected and then popped off the path, so `back()` is the first landing hole.
    selectBall(ball);
    AIPath_.pop_back();
    after(kAIMoveDelay, &CaptureScene::AIMove);
}

void CaptureScene::AIMove() {
    // A step that fires after its path was cleared, or after the ball was deselected, does
    // nothing.
    if (AIPath_.empty() || !currentSelectedBall_) return;
    Element* hole = holeForKey(AIPath_.back().index());
    AIPath_.pop_back();
    bool landed = false;
    if (hole) {
        hole->isTouch();
        currentSelectedElement_ = hole;
        PlayerBall* ball = currentSelectedBall_.get();
        // A jump is tried before a walk. A jump moves the view, schedules the capture and, if
        // landings remain, schedules the next one; a walk plays its sound and deselects the ball.
        if (auto jumped = currentState_.ballMoveFrom(ball->index(), hole->index())) {
            moveBallView(ball, hole);
            captured(*jumped);
            landed = true;
            if (!AIPath_.empty()) after(kAIMoveDelay, &CaptureScene::AIMove);
        } else if (currentState_.ballWalkForm(ball->index(), hole->index())) {
            moveBallView(ball, hole);
            SoundEffect::sharedSoundEffect()->playSound(1);
            deselectBall();
            landed = true;
        }
    }
    // A landing the rules refuse ends the turn rather than leave it hanging.
    if (!landed) AIPath_.clear();
    // An emptied path means the computer's turn is over: the ball is released and the turn passes
    // after 0.5 s.
    if (AIPath_.empty()) {
        deselectBall();
        after(kTurnChangeDelay, &CaptureScene::nextPlayer);
    }
}

void CaptureScene::moveBallView(PlayerBall* ball, Element* hole) {
    // The ball is retained before its map entry is erased, because that entry may be its only
    // owner.
    RefPtr<PlayerBall> keep = RefPtr<PlayerBall>::retain(ball);
    balls_.erase(ball->index());
    ball->setIndex(hole->index());
    ball->moveTo(hole->position());
    balls_[hole->index()] = std::move(keep);
}

void CaptureScene::captured(const CellKey& jumped) {
    const auto found = balls_.find(jumped);
    if (found == balls_.end()) return;
    // Each capture removes the ball it jumped, once, for the seat that made it.
    RefPtr<PlayerBall> ball = found->second;
    balls_.erase(found);
    // The seat is captured now, so the capture scores for the seat that made it even if the turn
    // changes within the 0.25 s.
    const int seat = currentPlayer_;
    ++pendingRemovals_;
    steps_.after(kRemovalDelay, [this, ball, seat] {
        --pendingRemovals_;
        removeMiddleBall(ball, seat);
    });
}

void CaptureScene::removeMiddleBall(RefPtr<PlayerBall> ball, int seat) {
    // A ball that is null or already removed is skipped, so a capture never scores twice.
    if (!ball || ball->isRemoved()) return;
    ++playerScore_[seat];
    playerScoreBoard_[seat]->setString(scoreText(seat));
    SoundEffect::sharedSoundEffect()->playSound(2);
    if (ball == currentSelectedBall_) deselectBall();
    ball->ballRemove();
    // The map entry is erased only if it still holds this ball, since another ball may now sit at
    // that index.
    const auto found = balls_.find(ball->index());
    if (found != balls_.end() && found->second == ball) balls_.erase(found);
}

void CaptureScene::nextPlayer() {
    if (gameOver_) return;
    // While the pause panel is open, the change of turn retries every 0.5 s instead of running.
    if (isPause_) {
        after(kTurnChangeDelay, &CaptureScene::nextPlayer);
        return;
    }
    // With one ball left, that ball scores for the current seat before the game ends.
    if (balls_.size() == 1) {
        // The last ball scores for the seat that has just played.
        removeMiddleBall(balls_.begin()->second, currentPlayer_);
        endGame();
        return;
    }
    // Otherwise, the game also ends when the board allows no further capture.
    if (AIGameLogic(currentState_.boardIndex()).isNoMoreCanBeCapture()) {
        endGame();
        return;
    }
    // Seats wrap around: with three seats, seat index 2 passes to 0.
    currentPlayer_ = (currentPlayer_ + 1) % totalNumberofPlayer_;
    startTurn();
}

void CaptureScene::endGame() {
    // `gameOver_` is set first, so any change of turn still scheduled returns at once.
    gameOver_ = true;
    setHumanInput(false);
    turnStarted(false);
    optionMenuDisable();
    displayWinner();
}
