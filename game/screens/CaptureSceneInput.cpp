// Touch input, the next-player and pause buttons and the panels of the
// Capture Mode scene.
#include <cmath>

#include "engine/actions/CCActionInterval.h"
#include "engine/director/CCDirector.h"
#include "engine/labels/CCLabelTTF.h"
#include "engine/menus/CCMenu.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "game/screens/Button.h"
#include "game/screens/CaptureScene.h"
#include "game/screens/GameControl.h"
#include "game/screens/SoundEffect.h"

#include "game/screens/ScreenStyle.h"

namespace {

using screens::kDimOpacity;
using screens::kSlideSeconds;

struct WinnerWords {
    const char* draw;
    const char* heading;
    const char* computer;
    const char* player;
    const char* ok;
};

// The languages map as in `wordsFor`: 1 and 2 pick their own word sets, and anything else falls
// back to English.
WinnerWords winnerWordsFor(int language) {
    switch (language) {
    case 1:
        return {"平手", "優勝者是", "電腦", "玩家", "確定"};
    case 2:
        return {"平手", "优胜者是", "电脑", "玩家", "确定"};
    default:
        return {"NO Winner!", "Winner is", "Computer", "Player", "OK"};
    }
}

} // namespace

// ---- choosing a hole ----------------------------------------------------------------------

void CaptureScene::ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    CCTouch* touch = anyTouch(touches);
    // The small-phone layout uses its cursor instead, so touches are ignored here.
    if (!touch || layout_.cursorInput) return;
    float distance = 0;
    Element* hole = nearestHole(convertTouchToNodeSpace(touch), &distance);
    // A touch counts only within two row spacings of the nearest hole: 97 points on a tablet and
    // 41.56 on phones.
    if (!hole || distance >= 2 * layout_.offsetY) return;
    currentSelectedElement_ = hole;
    elementSelected();
}

void CaptureScene::elementSelected() {
    Element* hole = currentSelectedElement_;
    if (!hole || gameOver_) return;
    hole->isTouch();
    const CellKey key = hole->index();
    // A hole offers a ball only when the model has one there and `balls_` holds its view.
    const auto ballOn = [&]() -> PlayerBall* {
        // Only a ball of the model can be chosen, and only through its view.
        if (currentState_.getBoardState(key) == 0) return nullptr;
        const auto found = balls_.find(key);
        return found == balls_.end() ? nullptr : found->second.get();
    };

    // Stage 0 picks a ball. A tap on an empty hole, or any tap while a ball is already selected,
    // does nothing.
    if (currentTouchStage_ == 0) {
        PlayerBall* ball = ballOn();
        if (currentSelectedBall_ || !ball) return;
        selectBall(ball);
        currentTouchStage_ = 1;
        return;
    }
    PlayerBall* mover = currentSelectedBall_.get();
    if (!mover) return;
    // The first jump of a turn moves to stage 2, arms the next-player button once and slides its
    // layer in. Later jumps only move the ball and capture.
    if (auto jumped = currentState_.ballMoveFrom(mover->index(), key)) {
        moveBallView(mover, hole);
        if (currentTouchStage_ == 1) {
            currentTouchStage_ = 2;
            nextPlayerArmed_ = true;
            completedLayer_->runAction(
                CCMoveBy::actionWithDuration(kSlideSeconds, CGPointMake(layout_.nextPlayerSlide, 0)).get());
        }
        captured(*jumped);
        return;
    }
    // In stage 2 only jumps count, so walks and other taps are ignored.
    if (currentTouchStage_ != 1) return; // after a capture only captures count
    // A walk ends the human turn at once: input is switched off and the turn passes after 0.5 s.
    if (currentState_.ballWalkForm(mover->index(), key)) {
        moveBallView(mover, hole);
        SoundEffect::sharedSoundEffect()->playSound(1);
        deselectBall();
        setHumanInput(false);
        after(kTurnChangeDelay, &CaptureScene::nextPlayer);
        return;
    }
    // A tap that is neither a jump nor a walk drops the selection. It then picks the ball on the
    // tapped hole, if any, or returns to stage 0.
    deselectBall();
    if (PlayerBall* ball = ballOn()) {
        selectBall(ball);
    } else {
        currentTouchStage_ = 0;
    }
}

void CaptureScene::moveCompleted() {
    // The guard is cleared before any work is done, so a second press in the same turn does
    // nothing.
    if (!nextPlayerArmed_ || isPause_ || gameOver_) return;
    nextPlayerArmed_ = false;
    setHumanInput(false);
    deselectBall();
    // The layer slides back by the opposite amount, returning it to its off-screen start.
    completedLayer_->runAction(
        CCMoveBy::actionWithDuration(kSlideSeconds, CGPointMake(-layout_.nextPlayerSlide, 0)).get());
    after(kTurnChangeDelay, &CaptureScene::nextPlayer);
}

// ---- the pause panel --------------------------------------------------------------------

void CaptureScene::pauseOpened() {
    // While the pause panel is open, the next-player button takes no presses.
    if (nextPlayerItem_) nextPlayerItem_->setIsEnabled(false);
}

void CaptureScene::pauseReturned() {
    if (nextPlayerItem_) nextPlayerItem_->setIsEnabled(true);
}

// ---- the winner panel --------------------------------------------------------------------

void CaptureScene::displayWinner() {
    setHumanInput(false);
    // `best` starts at −1, so the first seat always leads. Scores of 3, 5, 5 leave two leaders, so
    // `winner_` becomes −1 (a draw).
    int best = -1;
    int bestCount = 0;
    for (int i = 0; i < totalNumberofPlayer_; ++i) {
        if (playerScore_[i] > best) {
            best = playerScore_[i];
            bestCount = 1;
            winner_ = i;
        } else if (playerScore_[i] == best) {
            ++bestCount;
        }
    }
    if (bestCount != 1) winner_ = -1;

    const WinnerWords words = winnerWordsFor(control_->language());
    auto panel = CCLayer::node();
    // The dimmer is added only if its image loads.
    if (auto dim = CCSprite::spriteWithFile("blackColor" + layout_.imageSuffix + ".png")) {
        dim->setOpacity(kDimOpacity);
        dim->setPosition(center_);
        panel->addChild(dim.get());
    }
    // Every label and the OK button on the panel are placed relative to this hole's position.
    const CGPoint middle = holeForKey("9-9-9")->position();
    if (winner_ < 0) {
        auto draw = CCLabelTTF::labelWithString(words.draw, "Helvetica", layout_.drawSize);
        draw->setColor({0, 240, 240});
        draw->setPosition(middle);
        panel->addChild(draw.get());
    } else {
        auto heading = CCLabelTTF::labelWithString(words.heading, "Helvetica", layout_.headingSize);
        heading->setColor({230, 255, 0});
        heading->setPosition(CGPointMake(middle.x, middle.y + layout_.headingOffset));
        panel->addChild(heading.get());
        const std::string name = playerType_[winner_] == kComputer
                                     ? std::string(words.computer)
                                     : std::string(words.player) + "-" + std::to_string(winner_ + 1);
        auto nameLabel = CCLabelTTF::labelWithString(name, "Helvetica", layout_.nameSize);
        nameLabel->setPosition(middle);
        panel->addChild(nameLabel.get());
    }
    CCLayer* panelLayer = panel.get();
    auto ok = Button::node();
    ok->setFontSize(layout_.panelFontSize);
    ok->setColor({200, 230, 240});
    // The callback keeps a raw pointer to the panel and removes it after `gameEnd`.
    ok->onClickImage("button.png", words.ok, [this, panelLayer](CCObject*) {
        gameEnd(false);
        panelLayer->removeFromParentAndCleanup(true);
    });
    ok->setPosition(CGPointMake(middle.x, middle.y - layout_.okOffset));
    panel->addChild(ok.get());
    // At z 100, the panel draws above the balls, which are at z 10.
    panel_ = panelLayer;
    addChild(panelLayer, 100);

    // Only seat 1's score is reported, and only when there are at least two seats and seat 2 is
    // the computer.
    if (totalNumberofPlayer_ > 1 && playerType_[1] == kComputer)
        ScreenServices::shared().reportOnePlayerScore(playerScore_[0]);
}
