#pragma once
// The Capture Mode playing scene: the board of 121 hole views, the random
// deal of 60 balls, the seats' turns by touch or by the computer, the removal
// of captured balls, the pause, winner and end panels.
//
// It stands on the playing scenes' base (PlayingScene.h: holes, balls, pause
// panel, advertising, back key). Three classes, one per layout, share this
// class: `CheckersScene` (tablet), `CheckersSceneiPhoneBig` (other phones)
// and `CheckersSceneiPhone` (the small phone, with a ring cursor, six arrows
// and a select button). The main menu
// fills in the set-up and opens the scene for the device:
//
//     auto* seats = CheckerPlayerType::sharedCheckerPlayeType();
//     seats->setNumberOfPlayer(2);         // one player against the computer:
//     seats->setPlayer(0, 1);              //   seat 1 human,
//     seats->setPlayer(1, 2);              //   seat 2 the computer
//     seats->setAILevel(3);
//     seats->setBoard(seats->boardType());
//     director->replaceScene(CaptureScene::sceneForDevice().get());
//
// The board model decides every rule; the views follow it. All timed steps of
// the game are delayed calls on the main run loop (the director's pause does
// not hold them back), owned by the scene and cancelled when it is cleaned up
// or goes, so nothing fires into a scene that has left the screen:
//   start of play 1.5 s after creation; a computer landing every 1.0 s; the
//   removal of a jumped ball 0.25 s after its capture; the change of turn
//   0.5 s after a turn ends, retried every 0.5 s while the pause panel is open.
//
// The ball dictionary always equals the model: a capture takes the jumped
// ball out of it at once, and its view stays on the board until its removal
// step 0.25 s later plays the effects and scores the capturing seat.

#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/labels/CCLabelTTF.h"
#include "engine/menus/CCMenuItem.h"
#include "game/screens/PlayingScene.h"

class CaptureScene : public PlayingScene {
public:
    // A scene for the device's layout (GameControl): tablet, small phone or
    // other phone.
    static RefPtr<CCScene> sceneForDevice();

    // The whole set-up; schedules the start of play after 1.5 s.
    bool init() override;

    // ---- turn flow ----
    void startGameLogic();
    void enableAITOuch();
    void AIMove();
    void nextPlayer();
    void displayWinner();
    // ---- input and panels ----
    void ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& event) override;
    // Applies the stage rules of a human turn to a chosen hole.
    void elementSelected();
    // The next-player button: ends a human capture turn, once.
    void moveCompleted();

    // ---- what tests and the shell read ----
    int currentPlayer() const noexcept { return currentPlayer_; }
    int playerScore(int seat) const { return playerScore_.at(static_cast<std::size_t>(seat)); }
    int playerType(int seat) const { return playerType_.at(static_cast<std::size_t>(seat)); }
    bool isGameOver() const noexcept override { return gameOver_; }
    // Removals of jumped balls not yet played.
    int pendingRemovals() const noexcept { return pendingRemovals_; }
    CCLabelTTF* currentPlayerLabel() const noexcept { return currentPlayerLabel_.get(); }
    CCLabelTTF* scoreLabel(int seat) const {
        return playerScoreBoard_.at(static_cast<std::size_t>(seat)).get();
    }
    CCLayer* completedLayer() const noexcept { return completedLayer_.get(); }
    CCMenuItemSprite* nextPlayerItem() const noexcept { return nextPlayerItem_; }
    // The seat that won, or -1 for a draw (after the end of the game).
    int winner() const noexcept { return winner_; }

protected:
    explicit CaptureScene(CaptureLayoutKind kind) : PlayingScene(kind) {}
    // The small phone's select button follows the turns.
    virtual void turnStarted(bool /*human*/) {}
    // The next-player button rests under the pause panel.
    void pauseOpened() override;
    void pauseReturned() override;
    bool panelsOfferSharing() const override { return true; }
    CGPoint holePosition(int col, int row) const override;

private:
    // A seat's player type when the computer plays it.
    static constexpr int kComputer = 2;
    // The pause between a finished move and the next player's turn.
    static constexpr double kTurnChangeDelay = 0.5;

    void after(double delay, void (CaptureScene::*step)());
    void dealBalls();
    void setUpLabels();
    void setTurnLabel();
    std::string scoreText(int seat) const;
    void startTurn();
    void moveBallView(PlayerBall* ball, Element* hole);
    void captured(const CellKey& jumped);
    void removeMiddleBall(RefPtr<PlayerBall> ball, int seat);
    void endGame();

    RefPtr<CCLayer> completedLayer_;
    CCMenuItemSprite* nextPlayerItem_ = nullptr; // a child of completedLayer_
    RefPtr<CCLabelTTF> currentPlayerLabel_;
    std::vector<RefPtr<CCLabelTTF>> playerScoreBoard_;
    std::array<int, 6> playerScore_{};
    std::array<int, 6> playerType_{};
    int currentPlayer_ = 0;
    int currentAILevel_ = 0;
    MovePath AIPath_;
    std::string fontName_ = "Helvetica";
    ccColor3B fontColor_{0, 255, 255};
    std::array<std::string, 2> playerName_;
    std::array<std::string, 2> labelName_;

    // Armed by the first capture of a human turn, spent by the next-player
    // button: the button acts once per turn.
    bool nextPlayerArmed_ = false;
    bool gameOver_ = false;
    int pendingRemovals_ = 0;
    int winner_ = -1;
};

class CheckersScene : public CaptureScene {
public:
    static RefPtr<CCScene> scene();
    static RefPtr<CheckersScene> node() { return makeInit<CheckersScene>(&CheckersScene::init); }
    CheckersScene() : CaptureScene(CaptureLayoutKind::Tablet) {}

protected:
    RefPtr<CCScene> makeSameScene() const override { return scene(); }
};

class CheckersSceneiPhoneBig : public CaptureScene {
public:
    static RefPtr<CCScene> scene();
    static RefPtr<CheckersSceneiPhoneBig> node() {
        return makeInit<CheckersSceneiPhoneBig>(&CheckersSceneiPhoneBig::init);
    }
    CheckersSceneiPhoneBig() : CaptureScene(CaptureLayoutKind::PhoneBig) {}

protected:
    RefPtr<CCScene> makeSameScene() const override { return scene(); }
};
