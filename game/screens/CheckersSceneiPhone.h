#pragma once
// The Capture Mode scene of the small phone (a window side of exactly 480
// points). A ring cursor marks the chosen hole; six arrows, a touch on a hole
// or a drag move it, and the select button applies the turn's rules to the
// hole under it. The select button is in view only during human turns and is
// ignored while the scene takes no input, so no press between turns can leave
// a selection behind.

#include <vector>

#include "game/model/Ring.h"
#include "game/screens/Button.h"
#include "game/screens/CaptureScene.h"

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

    const Ring& currentRing() const noexcept { return currentRing_; }
    CCSprite* ring() const noexcept { return ring_.get(); }
    const std::vector<RefPtr<ArrowButton>>& buttons() const noexcept { return buttons_; }
    ArrowButton* currentPressedButton() const noexcept { return currentPressedButton_; }
    bool buttonLayerisShow() const noexcept { return buttonLayerisShow_; }
    CCMenu* selectMenu() const noexcept { return selectMenu_; }
    // Where the select button stands in view and out of view.
    static constexpr CGPoint kSelectShown{270, 80};
    static constexpr CGPoint kSelectHidden{360, 80};
    // How near a touch must be to a hole or an arrow to count.
    static constexpr float kReach = 50;

protected:
    RefPtr<CCScene> makeSameScene() const override { return scene(); }
    void turnStarted(bool human) override;
    void pauseOpened() override;
    void pauseReturned() override;
    void setHumanInput(bool on) override;

private:
    void putRingOn(Element* hole);
    void releaseArrow();

    std::vector<RefPtr<ArrowButton>> buttons_;
    ArrowButton* currentPressedButton_ = nullptr; // one of buttons_
    RefPtr<CCSprite> ring_;
    Ring currentRing_;
    RefPtr<CCLayer> buttonLayer_;
    bool buttonLayerisShow_ = false;
    CCMenu* selectMenu_ = nullptr; // a child of buttonLayer_
    bool currentButtonstate_ = false;
};
