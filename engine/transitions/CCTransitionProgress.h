#pragma once
// Transitions that wipe a snapshot of one scene away (or in) through a
// progress timer, and the page turn that curls the outgoing scene off (or
// the incoming one back on) with the page-turn grid effect.

#include "engine/transitions/CCTransition.h"

class CCActionInterval;
class CCRenderTexture;

// The tag of the progress timer a progress transition adds to itself.
inline constexpr long kSceneRadial = 0xC001;

class CCTransitionProgress : public CCTransitionScene {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionProgress)
    // Under the snapshot: the incoming scene is drawn first.
    void sceneOrder() override;
    void onEnter() override;
    void onExit() override;

protected:
    // Which scene to photograph and the sweep: the outgoing one, 100 to 0.
    virtual void setupTransition();
    // The node that shows the snapshot; none in the base.
    virtual RefPtr<CCNode> progressTimerNodeWithRenderTexture(CCRenderTexture* texture);

    float to_ = 0, from_ = 0;
    // The scene photographed (one of the two the transition holds).
    CCScene* sceneToBeModified_ = nullptr;
};

#define CC_TRANSITION_PROGRESS_CLASS(T)                                                                      \
    class T : public CCTransitionProgress {                                                                  \
    public:                                                                                                  \
        CC_TRANSITION_CONSTRUCTOR(T)                                                                         \
                                                                                                             \
    protected:                                                                                               \
        RefPtr<CCNode> progressTimerNodeWithRenderTexture(CCRenderTexture* texture) override;                \
    };

// A pie of the outgoing scene sweeps away counter-clockwise (CW: clockwise).
CC_TRANSITION_PROGRESS_CLASS(CCTransitionProgressRadialCCW)
CC_TRANSITION_PROGRESS_CLASS(CCTransitionProgressRadialCW)
// The outgoing scene shrinks towards its right edge (Vertical: its bottom edge).
CC_TRANSITION_PROGRESS_CLASS(CCTransitionProgressHorizontal)
CC_TRANSITION_PROGRESS_CLASS(CCTransitionProgressVertical)
// The outgoing scene shrinks towards the centre.
CC_TRANSITION_PROGRESS_CLASS(CCTransitionProgressOutIn)
#undef CC_TRANSITION_PROGRESS_CLASS

// The incoming scene grows from the centre over the outgoing one.
class CCTransitionProgressInOut : public CCTransitionProgress {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionProgressInOut)

protected:
    void setupTransition() override;
    RefPtr<CCNode> progressTimerNodeWithRenderTexture(CCRenderTexture* texture) override;
};

class CCTransitionPageTurn : public CCTransitionScene {
public:
    using CCTransitionScene::initWithDuration;
    static RefPtr<CCTransitionPageTurn> transitionWithDuration(double duration, CCScene* scene,
                                                               bool backwards);
    virtual bool initWithDuration(double duration, CCScene* scene, bool backwards);

    // Backwards, the incoming page comes down on top.
    void sceneOrder() override;
    void onEnter() override;
    // The page turn over a grid of `size`, reversed in time when backwards.
    virtual RefPtr<CCActionInterval> actionWithSize(CGSize size);

    bool back() const noexcept { return back_; }

private:
    bool back_ = false;
};
