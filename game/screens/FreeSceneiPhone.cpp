// The small phone's cursor input of the Free Mode scene.
#include "game/screens/FreeScene.h"
#include "game/screens/GameControl.h"

void CheckersFreeSceneiPhone::setUpInput() {
    cursor_.build(holeBoard(), control_->language(), kSelectPosition, [this] { selectPressed(); });
    // Below the holes (5) and the balls (10): they draw over the cursor.
    addChild(cursor_.layer(), 0);
}

void CheckersFreeSceneiPhone::selectPressed() {
    // Nothing moves under the pause panel, nor before play has started.
    if (isPause() || !isStarted()) return;
    currentSelectedElement_ = holeForKey(cursor_.currentRing().index());
    elementSelected();
}

void CheckersFreeSceneiPhone::ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    if (CCTouch* touch = anyTouch(touches)) cursor_.touchBegan(holeBoard(), convertTouchToNodeSpace(touch));
}

void CheckersFreeSceneiPhone::ccTouchesMoved(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    if (CCTouch* touch = anyTouch(touches)) cursor_.touchMoved(holeBoard(), convertTouchToNodeSpace(touch));
}

void CheckersFreeSceneiPhone::ccTouchesEnded(const CCTouchSet& /*touches*/, const CCTouchEvent& /*event*/) {
    cursor_.releaseArrow();
}

void CheckersFreeSceneiPhone::ccTouchesCancelled(const CCTouchSet& /*touches*/,
                                                 const CCTouchEvent& /*event*/) {
    cursor_.releaseArrow();
}
