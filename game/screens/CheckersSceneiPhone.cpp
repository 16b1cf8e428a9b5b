#include "game/screens/CheckersSceneiPhone.h"

#include <cmath>

#include "engine/actions/CCAction.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/director/CCDirector.h"
#include "engine/menus/CCMenu.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCSprite.h"
#include "game/screens/GameControl.h"

namespace {

constexpr double kCursorSeconds = 0.2;
constexpr long kRingMoveTag = 7;

// Arrow n points along MoveDirection n × 60; positions around the centre
// hole's height cy.
constexpr CGPoint kArrowOffsets[6] = {{295, 0}, {228, -117}, {92, -117}, {25, 0}, {92, 117}, {228, 117}};

float distanceBetween(CGPoint a, CGPoint b) {
    const float dx = static_cast<float>(a.x - b.x);
    const float dy = static_cast<float>(a.y - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

bool CheckersSceneiPhone::init() {
    if (!CaptureScene::init()) return false;
    const double cy = holeForKey("9-9-9")->position().y;
    buttonLayer_ = CCLayer::node();
    for (int n = 0; n < 6; ++n) {
        auto arrow = ArrowButton::arrow(n);
        arrow->button()->setPosition(CGPointMake(kArrowOffsets[n].x, cy + kArrowOffsets[n].y));
        buttonLayer_->addChild(arrow->button());
        buttons_.push_back(std::move(arrow));
    }
    ring_ = screens::frameSprite("ring.png");
    auto fadeIn = CCFadeIn::actionWithDuration(0.5);
    auto fadeOut = CCFadeOut::actionWithDuration(1.0);
    ring_->runAction(
        CCRepeatForever::actionWithAction(CCSequence::actionOne(fadeIn.get(), fadeOut.get()).get()).get());
    ring_->setPosition(holeForKey(currentRing_.index())->position());
    buttonLayer_->addChild(ring_.get(), 4);

    const std::string frame = "select-" + std::to_string(control_->language()) + ".png";
    auto normal = screens::frameSprite(frame);
    auto pressed = screens::frameSprite(frame);
    pressed->setColor({150, 150, 150});
    auto item = CCMenuItemSprite::itemWithNormalSprite(normal.get(), pressed.get(),
                                                       [this](CCObject*) { selectPressed(); });
    auto menu = CCMenu::menuWithItems({item.get()});
    menu->setPosition(kSelectHidden);
    selectMenu_ = menu.get();
    buttonLayer_->addChild(menu.get());
    buttonLayerisShow_ = false;
    addChild(buttonLayer_.get());
    return true;
}

void CheckersSceneiPhone::selectPressed() {
    // Between turns (after a step, after the next-player button) the scene
    // takes no input, and neither does its select button.
    if (!isTouchEnabled()) return;
    currentSelectedElement_ = holeForKey(currentRing_.index());
    elementSelected();
}

void CheckersSceneiPhone::showInputButton() {
    selectMenu_->stopAllActions();
    selectMenu_->runAction(CCMoveTo::actionWithDuration(kCursorSeconds, kSelectShown).get());
    buttonLayerisShow_ = true;
}

void CheckersSceneiPhone::hideInputButton() {
    selectMenu_->stopAllActions();
    selectMenu_->runAction(CCMoveTo::actionWithDuration(kCursorSeconds, kSelectHidden).get());
    buttonLayerisShow_ = false;
}

void CheckersSceneiPhone::turnStarted(bool human) {
    if (human && !buttonLayerisShow_)
        showInputButton();
    else if (!human && buttonLayerisShow_)
        hideInputButton();
}

void CheckersSceneiPhone::pauseOpened() {
    currentButtonstate_ = buttonLayerisShow_;
    if (buttonLayerisShow_) hideInputButton();
}

void CheckersSceneiPhone::pauseReturned() {
    if (currentButtonstate_ && !buttonLayerisShow_) showInputButton();
}

void CheckersSceneiPhone::setHumanInput(bool on) {
    // An arrow held while input goes off would never see its touch end.
    if (!on) releaseArrow();
    CaptureScene::setHumanInput(on);
}

void CheckersSceneiPhone::putRingOn(Element* hole) {
    ring_->stopActionByTag(kRingMoveTag);
    ring_->setPosition(hole->position());
    currentRing_.movetoX(hole->x(), hole->y(), hole->z());
}

void CheckersSceneiPhone::releaseArrow() {
    if (currentPressedButton_) currentPressedButton_->unselected();
    currentPressedButton_ = nullptr;
}

void CheckersSceneiPhone::ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    CCTouch* touch = anyTouch(touches);
    if (!touch) return;
    const CGPoint point = CCDirector::sharedDirector()->convertTouchToGL(touch);
    ArrowButton* arrow = nullptr;
    float arrowDistance = 0;
    for (const auto& candidate : buttons_) {
        const float d = distanceBetween(candidate->button()->position(), point);
        if (!arrow || d < arrowDistance) {
            arrow = candidate.get();
            arrowDistance = d;
        }
    }
    float holeDistance = 0;
    Element* hole = nearestHole(point, &holeDistance);
    releaseArrow();
    if (hole && holeDistance <= arrowDistance) {
        if (holeDistance < kReach) putRingOn(hole);
        return;
    }
    if (!arrow || arrowDistance >= kReach) return;
    currentPressedButton_ = arrow;
    arrow->selected();
    const int direction = arrow->number() * 60;
    Element* target = holeForKey(currentRing_.testMoveDirection(direction));
    if (!target) return; // the edge of the board
    ring_->stopActionByTag(kRingMoveTag);
    auto move = CCMoveTo::actionWithDuration(kCursorSeconds, target->position());
    move->setTag(kRingMoveTag);
    ring_->runAction(move.get());
    currentRing_.moveDirection(direction);
}

void CheckersSceneiPhone::ccTouchesMoved(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    CCTouch* touch = anyTouch(touches);
    if (!touch) return;
    float distance = 0;
    Element* hole = nearestHole(CCDirector::sharedDirector()->convertTouchToGL(touch), &distance);
    if (hole && distance < kReach) putRingOn(hole);
}

void CheckersSceneiPhone::ccTouchesEnded(const CCTouchSet& /*touches*/, const CCTouchEvent& /*event*/) {
    releaseArrow();
}

void CheckersSceneiPhone::ccTouchesCancelled(const CCTouchSet& /*touches*/, const CCTouchEvent& /*event*/) {
    releaseArrow();
}
