#pragma once
// The game's home screen: a layer, alone in its scene, that builds a themed
// background with the title and then one sub-screen at a time on it: the
// main screen, the choice of the way to play, the player-count screens that
// start a game, the options, the theme screen and the language screen (the
// first screen of a first start).
//
// Every sub-screen is a layer on the background layer (the language screen
// stands on the menu itself, with no background). Leaving a sub-screen
// builds the next one first, then removes the old one with cleanup. Texts
// follow the interface language; images follow the stored board theme.
//
// Each menu asks for the leaderboard sign-in after 1.0 s and runs the
// advertising step after 0.75 s; both are delayed calls on the main run loop
// that keep the menu alive until they fire, even when a game has replaced
// it by then. Main thread only.

#include <functional>
#include <string>

#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"

class CheckerPlayerType;
class GameControl;

class MainMenu : public CCLayer {
public:
    // Which sub-screen shows (for the shell and tests).
    enum class Screen { None, Main, Play, CaptureCount, FreeCount, Options, Theme, Language };

    // A new scene holding a new menu as its only child.
    static RefPtr<CCScene> scene();
    CC_CONSTRUCTOR(MainMenu, node)
    bool init() override;

    // The two timed steps.
    void SmallDelay();
    void Delay();
    void showFullScreenAd();

    void createBackgroundLayer();
    void createMainLayer();
    void createPlayLayer();
    void createCaputureModeLayer();
    void createFreeModeLayer();
    void setCaptureModeNumberOfPlayer(int count);
    void setFreeModeNumberOfPlayer(int count);
    void showLeaderBoard();
    // The theme thumbnail's file: "board%i.png", "board%i-hd.png" on tablets.
    std::string getBoardName(int theme) const;

    // Options, theme and language screens.
    void createOptionLayer();
    void createBoardSelectLayer();
    void languageSelect();

    // ---- what the shell and tests read ----
    CCLayer* backgroundLayer() const noexcept { return backgroundLayer_; }
    // The sub-screen that shows, and its layer.
    Screen screen() const noexcept { return screen_; }
    CCLayer* screenLayer() const noexcept { return screenLayer_; }
    CGPoint centerPoint() const noexcept { return centerPoint_; }
    int scale() const noexcept { return scale_; }
    // "Back" from the keyboard: the sub-screen's own Return; from the
    // options the main screen, and from the theme and language screens
    // (which have no Return) the options, with nothing chosen. False where
    // there is no way back (the main screen, a first start's language screen).
    bool goBack();

private:
    // A sub-screen layer on the background, recorded as the one showing.
    CCLayer* newScreen(Screen screen);
    // Removes a sub-screen the menu no longer shows.
    void leave(CCLayer* screen);
    // A text button on "button.png" at (centre x, centre y + dy).
    void addButton(CCLayer* layer, const std::string& text, double dy, std::function<void()> tap);
    void addLabel(CCLayer* layer, const std::string& text, double size, double dy, ccColor3B color);
    std::string backgroundName() const;
    const char* text(const char* const (&texts)[3]) const;
    void after(double delay, void (MainMenu::*step)());

    CGPoint centerPoint_;
    CGSize screenSize_;
    int scale_ = 1;
    CheckerPlayerType* initPlayer_ = nullptr;
    GameControl* control_ = nullptr;
    CCLayer* backgroundLayer_ = nullptr; // a child while set
    CCLayer* screenLayer_ = nullptr;     // the showing sub-screen, a child of the background or the menu
    Screen screen_ = Screen::None;
    bool adManager_ = false; // the advertising manager is in use
};
