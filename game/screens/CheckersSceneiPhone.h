#pragma once
// The Capture Mode scene of the small phone (a window side of exactly 480
// points). A ring cursor marks the chosen hole; six arrows, a touch on a hole
// or a drag move it, and the select button applies the turn's rules to the
// hole under it. The select button is in view only during human turns and is
// ignored while the scene takes no input, so no press between turns can leave
// a selection behind.

#include <vector>

#include "game/screens/CaptureScene.h"
#include "game/screens/CursorInput.h"

class CCMenu;

class CheckersSceneiPhone : public CaptureScene {
public:
    static RefPtr<CCScene> scene();
    static RefPtr<CheckersSceneiPhone> node() {
        return makeInit<CheckersSceneiPhone>(&CheckersSceneiPhone::init);
    }
    CheckersSceneiPhone() : CaptureScene(CaptureLayoutKind::PhoneSmall) {}
    bool init() override;

    void ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& event) override;
    void ccTouchesMoved(const CCTouchSet& touches, const CCTouchEvent& event) override;
    void ccTouchesEnded(const CCTouchSet& touches, const CCTouchEvent& event) override;
    void ccTouchesCancelled(const CCTouchSet& touches, const CCTouchEvent& event) override;
    // The select button: the turn's rules on the hole under the cursor.
    void selectPressed();
    void showInputButton();
    void hideInputButton();

    const Ring& currentRing() const noexcept { return cursor_.currentRing(); }
    CCSprite* ring() const noexcept { return cursor_.ring(); }
    const std::vector<RefPtr<ArrowButton>>& buttons() const noexcept { return cursor_.buttons(); }
    ArrowButton* currentPressedButton() const noexcept { return cursor_.currentPressedButton(); }
    bool buttonLayerisShow() const noexcept { return buttonLayerisShow_; }
    CCMenu* selectMenu() const noexcept { return cursor_.selectMenu(); }
    // Where the select button stands in view and out of view.
    static constexpr CGPoint kSelectShown{270, 80};
    static constexpr CGPoint kSelectHidden{360, 80};
    // How near a touch must be to a hole or an arrow to count.
    static constexpr float kReach = screens::CursorInput::kReach;

protected:
    RefPtr<CCScene> makeSameScene() const override { return scene(); }
    void turnStarted(bool human) override;
    void pauseOpened() override;
    void pauseReturned() override;
    void setHumanInput(bool on) override;

private:
    screens::CursorInput cursor_;
    bool buttonLayerisShow_ = false;
    bool currentButtonstate_ = false;
};
