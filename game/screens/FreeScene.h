#pragma once

#include <functional>
// The Free Mode playing scene: each of two to six players has ten balls on a
// star point, and any ball may be moved to any empty hole, with no turns,
// captures, scores or end. A tap on a ball selects it (glow and the select
// sound); a tap on an empty hole moves the selected ball there (no sound); a
// tap on another ball selects that one instead.
//
// Three classes, one per layout, share this base: `CheckersFreeScene`
// (tablet), `CheckersFreeSceneiPhoneBig` (other phones) and
// `CheckersFreeSceneiPhone` (the small phone: a ring cursor moved by six
// arrows, a touch or a drag, and a select button that applies the hole under
// it). The main menu sets the number of players and the theme
// (CheckerPlayerType) and opens the scene for the device:
//
//     seats->setNumberOfPlayer(4);
//     seats->setBoard(seats->boardType());
//     director->replaceScene(FreeScene::sceneForDevice().get());
//
// Input starts after a short delay (0.2 s; 0.5 s on the small phone), a
// delayed call on the main run loop owned by the scene and cancelled when the
// scene is cleaned up. The option icon opens the pause panel: "Main Menu",
// "Restart" (same players and theme), the sound switch and "Return".

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/menus/CCMenu.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"
#include "game/model/GameState.h"
#include "game/model/Ring.h"
#include "game/screens/BoardViews.h"
#include "game/screens/Button.h"
#include "game/screens/CaptureLayout.h"
#include "game/screens/CursorInput.h"
#include "game/screens/SceneSupport.h"
#include "game/screens/ScreenServices.h"

class GameControl;

class FreeScene : public CCLayer, public AdManagerDelegate {
public:
    // A scene for the device's layout (GameControl).
    static RefPtr<CCScene> sceneForDevice();
    // The star points (`HoleRegion`s) that hold the balls of `players`
    // players: 1, 4 and 5 for three, every point from 1 up to the count
    // otherwise.
    static std::vector<int> regionsForPlayers(int players);

    ~FreeScene() override;
    bool init() override;
    void cleanup() override;

    void startGameLogic();
    void enableHumanTouch();
    void createEndGameMenu();
    void optionMenuDisable();
    // The pause panel (the Free scenes only open it with true).
    void gameEnd(bool pause);
    void ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& event) override;
    // Applies the chosen hole (currentSelectedElement): select, move or
    // select another ball.
    void elementSelected();

    void AdBannerWillPresentFullScreen() override;
    void AdBannerDidDismissFullScreen() override;

    // ---- what tests and the shell read ----
    const CaptureLayout& layout() const noexcept { return layout_; }
    const GameState& currentState() const noexcept { return currentState_; }
    const std::vector<RefPtr<Element>>& holes() const noexcept { return board_.holes; }
    Element* holeForKey(const CellKey& key) const;
    const std::unordered_map<CellKey, RefPtr<PlayerBall>>& balls() const noexcept { return balls_; }
    PlayerBall* currentSelectedBall() const noexcept { return currentSelectedBall_.get(); }
    Element* currentSelectedElement() const noexcept { return currentSelectedElement_; }
    int currentTouchStage() const noexcept { return currentTouchStage_; }
    int totalNumberofPlayer() const noexcept { return totalNumberofPlayer_; }
    bool isPause() const noexcept { return isPause_; }
    bool isStarted() const noexcept { return optionMenu_ != nullptr; }
    CCMenuItemSprite* optionMenu() const noexcept { return optionMenu_; }
    CCLayer* panel() const noexcept { return panel_; }
    CGPoint optionIconPosition() const noexcept { return optionIconPosition_; }
    // Opens the pause panel as the option icon does; false when it cannot
    // (not started yet, or already open).
    bool openPausePanel();
    // "Return" of the pause panel; false when the panel is not open.
    bool closePausePanel();
    // The hole nearest to a point in GL coordinates, strictly nearer
    // replacing, and its distance (single precision).
    Element* nearestHole(CGPoint point, float* distance) const;

protected:
    FreeScene(CaptureLayoutKind kind, double startDelay) : kind_(kind), startDelay_(startDelay) {}
    const screens::HoleBoard& holeBoard() const noexcept { return board_; }
    virtual RefPtr<CCScene> makeSameScene() const = 0;
    // The small phone's cursor input, set up at the end of init.
    virtual void setUpInput() {}

    Element* currentSelectedElement_ = nullptr;
    GameControl* control_ = nullptr;

private:
    void setUpBoard();
    void placeBalls();
    void selectBall(PlayerBall* ball);
    void deselectBall();
    void leaveFor(const std::function<RefPtr<CCScene>()>& makeNext);
    void closePanel(CCLayer* panel);

    CaptureLayoutKind kind_;
    double startDelay_;
    CaptureLayout layout_;
    bool isAdBannerOn_ = false;
    GameState currentState_;
    screens::HoleBoard board_;
    std::unordered_map<CellKey, RefPtr<PlayerBall>> balls_;
    CGPoint center_;
    CGPoint optionIconPosition_;
    int currentTouchStage_ = 0;
    RefPtr<PlayerBall> currentSelectedBall_;
    int totalNumberofPlayer_ = 0;
    CCMenuItemSprite* optionMenu_ = nullptr; // a child of its menu
    bool currentTouchState_ = false;
    bool isPause_ = false;
    bool left_ = false;
    CCLayer* panel_ = nullptr; // a child while open
};

class CheckersFreeScene : public FreeScene {
public:
    static RefPtr<CCScene> scene();
    static RefPtr<CheckersFreeScene> node() { return makeInit<CheckersFreeScene>(&CheckersFreeScene::init); }
    CheckersFreeScene() : FreeScene(CaptureLayoutKind::Tablet, 0.2) {}

protected:
    RefPtr<CCScene> makeSameScene() const override { return scene(); }
};

class CheckersFreeSceneiPhoneBig : public FreeScene {
public:
    static RefPtr<CCScene> scene();
    static RefPtr<CheckersFreeSceneiPhoneBig> node() {
        return makeInit<CheckersFreeSceneiPhoneBig>(&CheckersFreeSceneiPhoneBig::init);
    }
    CheckersFreeSceneiPhoneBig() : FreeScene(CaptureLayoutKind::PhoneBig, 0.2) {}

protected:
    RefPtr<CCScene> makeSameScene() const override { return scene(); }
};

// The small phone: the hole is chosen with a ring cursor. The select button
// applies the hole under the cursor; it is ignored while the pause panel is
// open, so nothing moves under the panel.
class CheckersFreeSceneiPhone : public FreeScene {
public:
    static RefPtr<CCScene> scene();
    static RefPtr<CheckersFreeSceneiPhone> node() {
        return makeInit<CheckersFreeSceneiPhone>(&CheckersFreeSceneiPhone::init);
    }
    CheckersFreeSceneiPhone() : FreeScene(CaptureLayoutKind::PhoneSmall, 0.5) {}

    void ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& event) override;
    void ccTouchesMoved(const CCTouchSet& touches, const CCTouchEvent& event) override;
    void ccTouchesEnded(const CCTouchSet& touches, const CCTouchEvent& event) override;
    void ccTouchesCancelled(const CCTouchSet& touches, const CCTouchEvent& event) override;
    void selectPressed();

    const Ring& currentRing() const noexcept { return cursor_.currentRing(); }
    CCSprite* ring() const noexcept { return cursor_.ring(); }
    const std::vector<RefPtr<ArrowButton>>& buttons() const noexcept { return cursor_.buttons(); }
    ArrowButton* currentPressedButton() const noexcept { return cursor_.currentPressedButton(); }
    static constexpr CGPoint kSelectPosition{270, 80};
    static constexpr float kReach = screens::CursorInput::kReach;

protected:
    RefPtr<CCScene> makeSameScene() const override { return scene(); }
    void setUpInput() override;

private:
    screens::CursorInput cursor_;
};
