// The small phone's cursor input of the Free Mode scene.
#include <cmath>

#include "engine/actions/CCAction.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/director/CCDirector.h"
#include "engine/nodes/CCSprite.h"
#include "game/screens/FreeScene.h"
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

void CheckersFreeSceneiPhone::setUpInput() {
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
    menu->setPosition(kSelectPosition);
    selectMenu_ = menu.get();
    buttonLayer_->addChild(menu.get());
    // Below the holes (5) and the balls (10): they draw over the cursor.
    addChild(buttonLayer_.get(), 0);
}

void CheckersFreeSceneiPhone::selectPressed() {
    // Nothing moves under the pause panel, nor before play has started.
    if (isPause() || !isStarted()) return;
    currentSelectedElement_ = holeForKey(currentRing_.index());
    elementSelected();
}

void CheckersFreeSceneiPhone::putRingOn(Element* hole) {
    ring_->stopActionByTag(kRingMoveTag);
    ring_->setPosition(hole->position());
    currentRing_.movetoX(hole->x(), hole->y(), hole->z());
}

void CheckersFreeSceneiPhone::releaseArrow() {
    if (currentPressedButton_) currentPressedButton_->unselected();
    currentPressedButton_ = nullptr;
}

void CheckersFreeSceneiPhone::ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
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

void CheckersFreeSceneiPhone::ccTouchesMoved(const CCTouchSet& touches, const CCTouchEvent& /*event*/) {
    CCTouch* touch = anyTouch(touches);
    if (!touch) return;
    float distance = 0;
    Element* hole = nearestHole(CCDirector::sharedDirector()->convertTouchToGL(touch), &distance);
    if (hole && distance < kReach) putRingOn(hole);
}

void CheckersFreeSceneiPhone::ccTouchesEnded(const CCTouchSet& /*touches*/, const CCTouchEvent& /*event*/) {
    releaseArrow();
}

void CheckersFreeSceneiPhone::ccTouchesCancelled(const CCTouchSet& /*touches*/,
                                                 const CCTouchEvent& /*event*/) {
    releaseArrow();
}
