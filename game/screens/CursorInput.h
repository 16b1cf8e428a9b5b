#pragma once
// The small phone's ring cursor, shared by its Capture Mode and Free Mode
// scenes: six arrows around the centre hole, the ring on the chosen hole and
// the select button, all in one layer the scene adds. A touch moves the ring
// onto the nearest hole or one step along the nearest arrow, whichever is
// nearer and within reach; a drag carries it from hole to hole.

#include <functional>
#include <vector>

#include "engine/menus/CCMenu.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCSprite.h"
#include "game/model/Ring.h"
#include "game/screens/Button.h"
#include "game/screens/SceneSupport.h"

namespace screens {

class CursorInput {
public:
    // How near a touch must be to a hole or an arrow to count.
    static constexpr float kReach = 50;

    // Builds the layer: the arrows placed around the centre hole's height,
    // the ring (z-order 4) on the cursor's hole, and the select button in the
    // language's picture at `selectAt`, calling `pressed`.
    void build(const HoleBoard& board, int language, CGPoint selectAt, std::function<void()> pressed);

    void touchBegan(const HoleBoard& board, CGPoint point);
    void touchMoved(const HoleBoard& board, CGPoint point);
    // Un-highlights the pressed arrow, if any (the touch ended, or input
    // went off under it).
    void releaseArrow();

    CCLayer* layer() const noexcept { return layer_.get(); }
    const Ring& currentRing() const noexcept { return currentRing_; }
    CCSprite* ring() const noexcept { return ring_.get(); }
    const std::vector<RefPtr<ArrowButton>>& buttons() const noexcept { return buttons_; }
    ArrowButton* currentPressedButton() const noexcept { return currentPressedButton_; }
    CCMenu* selectMenu() const noexcept { return selectMenu_; }

private:
    void putRingOn(Element* hole);

    RefPtr<CCLayer> layer_;
    std::vector<RefPtr<ArrowButton>> buttons_;
    ArrowButton* currentPressedButton_ = nullptr; // one of buttons_
    RefPtr<CCSprite> ring_;
    Ring currentRing_;
    CCMenu* selectMenu_ = nullptr; // a child of layer_
};

} // namespace screens
