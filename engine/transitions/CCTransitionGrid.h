#pragma once
// Transitions that work on pictures of the scenes or on their grids: the
// cross fade blends two snapshots; the tile and split transitions break the
// outgoing scene (or the transition) into a grid and take it apart.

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

// The outgoing scene's tiles go off in a fixed random order (seed 0, so
// every run alike), showing the incoming scene beneath.
class CCTransitionTurnOffTiles : public CCTransitionScene {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionTurnOffTiles)
    void sceneOrder() override;
    void onEnter() override;
    virtual RefPtr<CCActionInterval> easeActionWithAction(CCActionInterval* action);
};

// Three columns of the outgoing scene slide off, up and down in turn, and
// the incoming scene's slide back in.
class CCTransitionSplitCols : public CCTransitionScene {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionSplitCols)
    void onEnter() override;
    virtual RefPtr<CCActionInterval> action();
    virtual RefPtr<CCActionInterval> easeActionWithAction(CCActionInterval* action);
};

// The same with three rows sliding sideways.
class CCTransitionSplitRows : public CCTransitionSplitCols {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionSplitRows)
    RefPtr<CCActionInterval> action() override;
};

// The outgoing scene's tiles shrink away from the bottom left corner towards
// the top right (BL: the other way; Up, Down: by rows).
class CCTransitionFadeTR : public CCTransitionScene {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionFadeTR)
    void sceneOrder() override;
    void onEnter() override;
    // The tiles action of the transition's duration over a grid of `size`.
    virtual RefPtr<CCActionInterval> actionWithSize(CGSize size);
    virtual RefPtr<CCActionInterval> easeActionWithAction(CCActionInterval* action);
};

class CCTransitionFadeBL : public CCTransitionFadeTR {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionFadeBL)
    RefPtr<CCActionInterval> actionWithSize(CGSize size) override;
};

class CCTransitionFadeUp : public CCTransitionFadeTR {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionFadeUp)
    RefPtr<CCActionInterval> actionWithSize(CGSize size) override;
};

class CCTransitionFadeDown : public CCTransitionFadeTR {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionFadeDown)
    RefPtr<CCActionInterval> actionWithSize(CGSize size) override;
};

namespace engine::transition {
// The tile grid of the tile transitions: 12 rows, and columns in the
// window's proportion (the ratio in single precision, times 12, truncated).
CGSize tileGridSize(CGSize winSize) noexcept;
} // namespace engine::transition
