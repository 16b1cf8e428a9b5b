/*
 * Builds and drives the ring cursor. build makes one layer holding six arrow buttons, the pulsing
 * ring sprite and the select menu, and it must run before any touch call, since those calls use
 * ring_ and buttons_. touchBegan either jumps the ring to the nearest hole or steps it one hole
 * along the nearest arrow. touchMoved carries it from hole to hole during a drag. currentRing_ is
 * the cursor's board position and ring_ is its picture, and every move updates both.
 */
#include "game/screens/CursorInput.h"

#include <string>

#include "engine/actions/CCAction.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/menus/CCMenuItem.h"

namespace screens {

namespace {

constexpr double kCursorSeconds = 0.2;
// Marks only the ring's slide, so stopActionByTag cancels a slide without stopping the endless
// fade.
constexpr long kRingMoveTag = 7;

// Arrow n points along MoveDirection n × 60; positions around the centre
// hole's height cy.
constexpr CGPoint kArrowOffsets[6] = {{295, 0}, {228, -117}, {92, -117}, {25, 0}, {92, 117}, {228, 117}};

} // namespace

void CursorInput::build(const HoleBoard& board, int language, CGPoint selectAt,
                        std::function<void()> pressed) {
    // The "9-9-9" hole is dereferenced unchecked, so the board must contain it.
    const double cy = board.holeForKey("9-9-9")->position().y;
    layer_ = CCLayer::node();
    for (int n = 0; n < 6; ++n) {
        auto arrow = ArrowButton::arrow(n);
        // For example, arrow 1 lands at x 228, 117 points below the centre hole's height.
        arrow->button()->setPosition(CGPointMake(kArrowOffsets[n].x, cy + kArrowOffsets[n].y));
        layer_->addChild(arrow->button());
        buttons_.push_back(std::move(arrow));
    }
    ring_ = frameSprite("ring.png");
    auto fadeIn = CCFadeIn::actionWithDuration(0.5);
    auto fadeOut = CCFadeOut::actionWithDuration(1.0);
    // Fades in for 0.5 s and out for 1.0 s, so the ring pulses on a 1.5 s cycle.
    ring_->runAction(
        CCRepeatForever::actionWithAction(CCSequence::actionOne(fadeIn.get(), fadeOut.get()).get()).get());
    ring_->setPosition(board.holeForKey(currentRing_.index())->position());
    layer_->addChild(ring_.get(), 4);

    const std::string frame = "select-" + std::to_string(language) + ".png";
    auto normal = frameSprite(frame);
    auto highlighted = frameSprite(frame);
    highlighted->setColor({150, 150, 150});
    auto item = CCMenuItemSprite::itemWithNormalSprite(
        normal.get(), highlighted.get(), [pressed = std::move(pressed)](CCObject*) { pressed(); });
    auto menu = CCMenu::menuWithItems({item.get()});
    menu->setPosition(selectAt);
    selectMenu_ = menu.get();
    layer_->addChild(menu.get());
}

void CursorInput::putRingOn(Element* hole) {
    // A slide still in flight would otherwise carry the ring off the hole just set.
    ring_->stopActionByTag(kRingMoveTag);
    ring_->setPosition(hole->position());
    currentRing_.movetoX(hole->x(), hole->y(), hole->z());
}

void CursorInput::releaseArrow() {
    if (currentPressedButton_) currentPressedButton_->unselected();
    currentPressedButton_ = nullptr;
}

void CursorInput::touchBegan(const HoleBoard& board, CGPoint point) {
    ArrowButton* arrow = nullptr;
    float arrowDistance = 0;
    for (const auto& candidate : buttons_) {
        const float d = distanceBetween(candidate->button()->position(), point);
        // The first arrow is always taken, and on a tie the earlier arrow is kept.
        if (!arrow || d < arrowDistance) {
            arrow = candidate.get();
            arrowDistance = d;
        }
    }
    float holeDistance = 0;
    Element* hole = board.nearestHole(point, &holeDistance);
    // The old press is cleared even when this touch hits nothing.
    releaseArrow();
    // The hole wins ties, and a nearer hole out of reach ends the touch. With a hole 60 away and
    // an arrow 70 away, nothing moves and no arrow lights.
    if (hole && holeDistance <= arrowDistance) {
        if (holeDistance < kReach) putRingOn(hole);
        return;
    }
    if (!arrow || arrowDistance >= kReach) return;
    currentPressedButton_ = arrow;
    arrow->selected();
    // For example, arrow 2 steps along 120.
    const int direction = arrow->number() * 60;
    Element* target = board.holeForKey(currentRing_.testMoveDirection(direction));
    // At the edge the arrow stays lit, but the ring does not move.
    if (!target) return; // the edge of the board
    ring_->stopActionByTag(kRingMoveTag);
    auto move = CCMoveTo::actionWithDuration(kCursorSeconds, target->position());
    move->setTag(kRingMoveTag);
    ring_->runAction(move.get());
    // The model moves at once, while the sprite catches up over 0.2 s.
    currentRing_.moveDirection(direction);
}

void CursorInput::touchMoved(const HoleBoard& board, CGPoint point) {
    float distance = 0;
    Element* hole = board.nearestHole(point, &distance);
    // A drag ignores arrows and only snaps to holes within reach.
    if (hole && distance < kReach) putRingOn(hole);
}

} // namespace screens
