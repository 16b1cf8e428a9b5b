/*
 * Puts a CursorInput on the Capture Mode scene for the small phone. init builds the cursor layer
 * with the select button parked out of view. Touches are passed to the cursor, and a select press
 * hands the ring's hole to elementSelected. The button slides in when a human turn starts and out
 * when another kind of turn starts. buttonLayerisShow_ tracks where it was last sent, and
 * currentButtonstate_ records that state across a pause.
 */
#include "game/screens/CheckersSceneiPhone.h"

#include "engine/actions/CCActionInterval.h"
#include "game/screens/GameControl.h"

#include "game/screens/ScreenStyle.h"

namespace {

using screens::kSlideSeconds;

} // namespace

bool CheckersSceneiPhone::init() {
    if (!CaptureScene::init()) return false;
    // The select button is built at kSelectHidden, so the flag below must start false to match it.
    cursor_.build(holeBoard(), control_->language(), kSelectHidden, [this] { selectPressed(); });
    buttonLayerisShow_ = false;
    addChild(cursor_.layer());
    return true;
}

void CheckersSceneiPhone::selectPressed() {
    // Between turns (after a step, after the next-player button) the scene
    // takes no input, and neither does its select button.
    if (!isTouchEnabled()) return;
    currentSelectedElement_ = holeForKey(cursor_.currentRing().index());
    elementSelected();
}

void CheckersSceneiPhone::showInputButton() {
    // Stops any slide still running, so the latest show or hide decides where the button ends up.
    cursor_.selectMenu()->stopAllActions();
    cursor_.selectMenu()->runAction(CCMoveTo::actionWithDuration(kSlideSeconds, kSelectShown).get());
    buttonLayerisShow_ = true;
}

void CheckersSceneiPhone::hideInputButton() {
    cursor_.selectMenu()->stopAllActions();
    cursor_.selectMenu()->runAction(CCMoveTo::actionWithDuration(kSlideSeconds, kSelectHidden).get());
    buttonLayerisShow_ = false;
}

void CheckersSceneiPhone::turnStarted(bool human) {
    // The button slides only when its state must change, so two human turns in a row do not
    // restart the slide.
    if (human && !buttonLayerisShow_)
        showInputButton();
    else if (!human && buttonLayerisShow_)
        hideInputButton();
}

void CheckersSceneiPhone::pauseOpened() {
    CaptureScene::pauseOpened();
    // Saved before hiding, because hideInputButton clears buttonLayerisShow_ and the saved state
    // would then always read false.
    currentButtonstate_ = buttonLayerisShow_;
    if (buttonLayerisShow_) hideInputButton();
}

void CheckersSceneiPhone::pauseReturned() {
    CaptureScene::pauseReturned();
    // Rechecks buttonLayerisShow_ so a button already in view is not slid again.
    if (currentButtonstate_ && !buttonLayerisShow_) showInputButton();
}

void CheckersSceneiPhone::setHumanInput(bool on) {
    // An arrow held while input goes off would never see its touch end.
    if (!on) cursor_.releaseArrow();
    // The arrow is released before the base class turns input off.
    CaptureScene::setHumanInput(on);
}

void CheckersSceneiPhone::ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    if (CCTouch* touch = anyTouch(touches)) cursor_.touchBegan(holeBoard(), convertTouchToNodeSpace(touch));
}

void CheckersSceneiPhone::ccTouchesMoved(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    if (CCTouch* touch = anyTouch(touches)) cursor_.touchMoved(holeBoard(), convertTouchToNodeSpace(touch));
}

void CheckersSceneiPhone::ccTouchesEnded(const CCTouchSet& /*touches*/, const CCTouchEvent& /*event*/) {
    // Ending and cancelling a touch both just drop the pressed arrow, because the ring already
    // moved when the touch began.
    cursor_.releaseArrow();
}

void CheckersSceneiPhone::ccTouchesCancelled(const CCTouchSet& /*touches*/, const CCTouchEvent& /*event*/) {
    cursor_.releaseArrow();
}
