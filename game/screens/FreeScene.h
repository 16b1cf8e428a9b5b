#pragma once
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

#include <vector>

#include "engine/menus/CCMenu.h"
#include "game/model/Ring.h"
#include "game/screens/Button.h"
#include "game/screens/CursorInput.h"
#include "game/screens/PlayingScene.h"

class FreeScene : public PlayingScene {
public:
    // A scene for the device's layout (GameControl).
    static RefPtr<CCScene> sceneForDevice();
    // The star points (`HoleRegion`s) that hold the balls of `players`
    // players: 1, 4 and 5 for three, every point from 1 up to the count
    // otherwise.
    static std::vector<int> regionsForPlayers(int players);

    bool init() override;

    void startGameLogic();
    void ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& event) override;
    // Applies the chosen hole (currentSelectedElement): select, move or
    // select another ball.
    void elementSelected();

    // ---- what tests and the shell read ----
    bool isStarted() const noexcept { return optionMenu_ != nullptr; }

protected:
    FreeScene(CaptureLayoutKind kind, double startDelay) : PlayingScene(kind), startDelay_(startDelay) {}
    CGPoint holePosition(int col, int row) const override;
    // The small phone's cursor input, set up at the end of init.
    virtual void setUpInput() {}

private:
    void placeBalls();

    double startDelay_;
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
