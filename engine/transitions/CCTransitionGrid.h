#pragma once
// Transitions that work on pictures of the scenes or on their grids: the
// cross fade blends two snapshots.

#include "engine/transitions/CCTransition.h"

class CCActionInterval;

// The incoming scene's snapshot shows through the outgoing one's as it fades.
class CCTransitionCrossFade : public CCTransitionScene {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionCrossFade)
    // Only the snapshots (a child) are drawn.
    void draw() override {}
    void onEnter() override;
    void onExit() override;
};
