#pragma once
// What the Capture Mode and Free Mode playing scenes share: the board of 121
// hole views and the ball views kept in step with the model, the selected
// ball, the pause button and its panel, leaving for another scene, the
// advertising calls and the keyboard's back key.
//
//     class CaptureScene : public PlayingScene { ... };   // turns, scores, end
//     class FreeScene : public PlayingScene { ... };      // any ball anywhere
//
// `init` does the set-up both modes share (settings, seed, layout,
// background, holes); each mode then deals its balls and schedules its start
// of play. The pause button shows once play has started
// (`createEndGameMenu`); it, "Return" and the back key open and close the
// one pause panel through `openPausePanel` and `closePausePanel`, and the
// hooks `pauseOpened` and `pauseReturned` let a scene switch its own buttons
// with it.
//
// Every delayed step of play goes through `steps_` (see TimedSteps.h): a
// call on the main run loop owned by the scene that waits while the director
// is paused, cancelled in `cleanup` and the destructor, so nothing fires
// into a scene that has left the screen; lambdas capture the scene as a
// plain pointer for that reason.

#include <functional>
#include <unordered_map>
#include <vector>

#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"
#include "game/model/GameState.h"
#include "game/screens/BoardViews.h"
#include "game/screens/CaptureLayout.h"
#include "game/screens/SceneSupport.h"
#include "game/screens/ScreenServices.h"
#include "game/screens/TimedSteps.h"

class GameControl;

class PlayingScene : public CCLayer, public AdManagerDelegate {
public:
    ~PlayingScene() override;
    // The shared set-up: settings, the random seed, the layout, the
    // background and the holes.
    bool init() override;
    void cleanup() override;

    // Touch stage 0 and the human seat's input on.
    void enableHumanTouch();
    void createEndGameMenu();
    void optionMenuDisable();
    // The pause panel (true) or the end panel after a Capture Mode game
    // (false).
    void gameEnd(bool pause);
    // Opens the pause panel as the pause button does; false when it cannot
    // (play not started, the panel open, the game over).
    bool openPausePanel();
    // "Return" of the pause panel; false when the panel is not open.
    bool closePausePanel();
    // The keyboard's back key: opens the pause panel, or closes it as its
    // "Return" does; false when neither happens.
    bool goBack();

    void AdBannerWillPresentFullScreen() override;
    void AdBannerDidDismissFullScreen() override;

    // ---- what tests and the shell read ----
    const CaptureLayout& layout() const noexcept { return layout_; }
    const GameState& currentState() const noexcept { return currentState_; }
    // Hole views in the board's enumeration order (row x from 1 to 17, y rising).
    const std::vector<RefPtr<Element>>& holes() const noexcept { return board_.holes; }
    Element* holeForKey(const CellKey& key) const;
    const std::unordered_map<CellKey, RefPtr<PlayerBall>>& balls() const noexcept { return balls_; }
    PlayerBall* currentSelectedBall() const noexcept { return currentSelectedBall_.get(); }
    Element* currentSelectedElement() const noexcept { return currentSelectedElement_; }
    int currentTouchStage() const noexcept { return currentTouchStage_; }
    int totalNumberofPlayer() const noexcept { return totalNumberofPlayer_; }
    bool isPause() const noexcept { return isPause_; }
    // Capture Mode games end; Free Mode games never do.
    virtual bool isGameOver() const noexcept { return false; }
    CCMenuItemSprite* optionMenu() const noexcept { return optionMenu_; }
    CGPoint optionIconPosition() const noexcept { return optionIconPosition_; }
    // The open panel (pause, winner or end), or nullptr.
    CCLayer* panel() const noexcept { return panel_; }
    // The hole nearest to a point in GL coordinates, strictly nearer
    // replacing, and its distance (single precision).
    Element* nearestHole(CGPoint point, float* distance) const;

protected:
    explicit PlayingScene(CaptureLayoutKind kind) : kind_(kind) {}
    const screens::HoleBoard& holeBoard() const noexcept { return board_; }
    // A new scene of the same class ("Restart").
    virtual RefPtr<CCScene> makeSameScene() const = 0;
    // Where the hole of column `col` (y + z − 18) and row `row` (x − 1)
    // stands; the two modes round the sum of the row's height differently.
    virtual CGPoint holePosition(int col, int row) const = 0;
    // Touch input on or off for the human seat.
    virtual void setHumanInput(bool on) { setTouchEnabled(on); }
    // Told after the pause panel's state has changed, before it is built
    // and before it is removed.
    virtual void pauseOpened() {}
    virtual void pauseReturned() {}
    // Whether the panels carry the share button.
    virtual bool panelsOfferSharing() const { return false; }

    // The banner, the full-screen ad's preparation and this scene as the ad
    // delegate, when advertising is on.
    void startAdvertising();
    void selectBall(PlayerBall* ball);
    void deselectBall();
    void closePanel(CCLayer* panel);
    void leaveFor(const std::function<RefPtr<CCScene>()>& makeNext);

    CaptureLayoutKind kind_;
    CaptureLayout layout_;
    GameControl* control_ = nullptr;
    bool isAdBannerOn_ = false;
    GameState currentState_;
    screens::HoleBoard board_;
    std::unordered_map<CellKey, RefPtr<PlayerBall>> balls_;
    CGPoint center_;
    CGPoint optionIconPosition_;
    int currentTouchStage_ = 0;
    Element* currentSelectedElement_ = nullptr;
    RefPtr<PlayerBall> currentSelectedBall_;
    int totalNumberofPlayer_ = 0;
    CCMenuItemSprite* optionMenu_ = nullptr; // a child of its menu
    bool currentTouchState_ = false;
    bool isPause_ = false;
    bool left_ = false;        // cleaned up: no step runs any more
    CCLayer* panel_ = nullptr; // a child while open
    screens::TimedSteps steps_{this};

private:
    void setUpBoard();
};
