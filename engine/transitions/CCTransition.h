#pragma once
// Scene transitions: a scene that stands in for two others while one
// replaces the other. It holds the outgoing scene (the director's running
// scene when the transition is made) and the incoming one, draws both,
// animates them with ordinary actions, and when they end asks the director
// to replace it by the incoming scene. The director lets a transition enter
// and leave the two scenes itself; touches are not dispatched meanwhile.
//
//     director->replaceScene(CCTransitionFade::transitionWithDuration(0.5, next.get()).get());
//
// Every variant's last action calls `finish`, which restores both scenes
// and switches on the next scheduler tick.

#include <cstdint>

#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCScene.h"

class CCFiniteTimeAction;
class CCActionInterval;

// Declares a transition class's own constructor, returning its own type.
#define CC_TRANSITION_CONSTRUCTOR(T)                                                                         \
    static RefPtr<T> transitionWithDuration(double duration, CCScene* scene) {                               \
        auto transition = makeRef<T>();                                                                      \
        return transition->initWithDuration(duration, scene) ? transition : nullptr;                         \
    }

// The tag of the colour layer of the fade and cross-fade transitions.
inline constexpr long kSceneFade = 0xFADEFADE;

class CCTransitionScene : public CCScene {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionScene)
    // Keeps `scene` and the director's running scene (an empty stand-in when
    // none runs yet). A null scene, or the running scene itself, throws
    // CCException("CCTransitionScene", ...).
    virtual bool initWithDuration(double duration, CCScene* scene);

    bool isTransition() const override { return true; }
    // Which scene is drawn on top; the incoming one in the base.
    virtual void sceneOrder();
    // Both scenes, in `inSceneOnTop` order.
    void draw() override;
    // Restores both scenes (the outgoing one hidden) and switches on the next tick.
    void finish();
    void hideOutShowIn();
    void onEnter() override;
    void onExit() override;
    // Also cleans up the outgoing scene when the director's switch to this
    // transition said so.
    void cleanup() override;

    CCScene* inScene() const noexcept { return inScene_.get(); }
    CCScene* outScene() const noexcept { return outScene_.get(); }
    double duration() const noexcept { return duration_; }
    bool isInSceneOnTop() const noexcept { return inSceneOnTop_; }

protected:
    ~CCTransitionScene() override;
    // The scheduled switch to the incoming scene.
    void setNewScene(double dt);
    // The call of `finish` that ends every variant's actions.
    RefPtr<CCFiniteTimeAction> finishAction();
    // The director's window size in points.
    static CGSize winSize();

    RefPtr<CCScene> inScene_;
    RefPtr<CCScene> outScene_;
    double duration_ = 0;
    bool inSceneOnTop_ = true;
    bool sendCleanupToScene_ = false;
};

// Which way the flips turn: 0 left (or up) over, 1 right (or down) over.
enum CCTransitionOrientation : std::int32_t {
    kCCTransitionOrientationLeftOver = 0,
    kCCTransitionOrientationRightOver = 1,
    kCCTransitionOrientationUpOver = 0,
    kCCTransitionOrientationDownOver = 1,
};

#define CC_TRANSITION_ORIENTED_CONSTRUCTOR(T)                                                                \
    CC_TRANSITION_CONSTRUCTOR(T)                                                                             \
    static RefPtr<T> transitionWithDuration(double duration, CCScene* scene, std::int32_t orientation) {     \
        auto transition = makeRef<T>();                                                                      \
        return transition->initWithDuration(duration, scene, orientation) ? transition : nullptr;            \
    }

class CCTransitionSceneOriented : public CCTransitionScene {
public:
    using CCTransitionScene::initWithDuration;
    CC_TRANSITION_ORIENTED_CONSTRUCTOR(CCTransitionSceneOriented)
    virtual bool initWithDuration(double duration, CCScene* scene, std::int32_t orientation);

    std::int32_t orientation() const noexcept { return orientation_; }

protected:
    std::int32_t orientation_ = 0;
};

// ---- moving and zooming ------------------------------------------------------------------

// The outgoing scene spins and shrinks away, the incoming one spins and grows in.
class CCTransitionRotoZoom : public CCTransitionScene {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionRotoZoom)
    void onEnter() override;
};

// The outgoing scene shrinks and jumps off to the left, the incoming one jumps in and grows.
class CCTransitionJumpZoom : public CCTransitionScene {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionJumpZoom)
    void onEnter() override;
};

// The incoming scene moves in over the outgoing one from the left.
class CCTransitionMoveInL : public CCTransitionScene {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionMoveInL)
    void onEnter() override;
    virtual void initScenes();
    virtual RefPtr<CCActionInterval> action();
    virtual RefPtr<CCActionInterval> easeActionWithAction(CCActionInterval* action);
};

class CCTransitionMoveInR : public CCTransitionMoveInL {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionMoveInR)
    void initScenes() override;
};

class CCTransitionMoveInT : public CCTransitionMoveInL {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionMoveInT)
    void initScenes() override;
};

class CCTransitionMoveInB : public CCTransitionMoveInL {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionMoveInB)
    void initScenes() override;
};

// Both scenes slide together, the incoming one from the left. The scenes
// overlap by half a point so no seam shows between them.
class CCTransitionSlideInL : public CCTransitionScene {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionSlideInL)
    void sceneOrder() override;
    void onEnter() override;
    virtual void initScenes();
    virtual RefPtr<CCActionInterval> action();
    virtual RefPtr<CCActionInterval> easeActionWithAction(CCActionInterval* action);
};

class CCTransitionSlideInR : public CCTransitionSlideInL {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionSlideInR)
    void sceneOrder() override;
    void initScenes() override;
    RefPtr<CCActionInterval> action() override;
};

class CCTransitionSlideInT : public CCTransitionSlideInL {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionSlideInT)
    void sceneOrder() override;
    void initScenes() override;
    RefPtr<CCActionInterval> action() override;
};

class CCTransitionSlideInB : public CCTransitionSlideInL {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionSlideInB)
    void sceneOrder() override;
    void initScenes() override;
    RefPtr<CCActionInterval> action() override;
};

// The outgoing scene shrinks towards the left third, the incoming one grows
// from the right third.
class CCTransitionShrinkGrow : public CCTransitionScene {
public:
    CC_TRANSITION_CONSTRUCTOR(CCTransitionShrinkGrow)
    void onEnter() override;
    virtual RefPtr<CCActionInterval> easeActionWithAction(CCActionInterval* action);
};

// ---- flips (the scenes' cameras orbit) ----------------------------------------------------

#define CC_TRANSITION_FLIP_CLASS(T)                                                                          \
    class T : public CCTransitionSceneOriented {                                                             \
    public:                                                                                                  \
        using CCTransitionSceneOriented::initWithDuration;                                                   \
        CC_TRANSITION_ORIENTED_CONSTRUCTOR(T)                                                                \
        void onEnter() override;                                                                             \
    };

// Flips round the vertical axis: 1 (right over) turns the right edge towards the viewer.
CC_TRANSITION_FLIP_CLASS(CCTransitionFlipX)
// Flips round the horizontal axis: 0 (up over) turns the top edge towards the viewer.
CC_TRANSITION_FLIP_CLASS(CCTransitionFlipY)
// Flips round a diagonal.
CC_TRANSITION_FLIP_CLASS(CCTransitionFlipAngular)
// The zooming flips also shrink the outgoing scene to half and grow the incoming one back.
CC_TRANSITION_FLIP_CLASS(CCTransitionZoomFlipX)
CC_TRANSITION_FLIP_CLASS(CCTransitionZoomFlipY)
CC_TRANSITION_FLIP_CLASS(CCTransitionZoomFlipAngular)

#undef CC_TRANSITION_FLIP_CLASS

// ---- fading ---------------------------------------------------------------------------------

// A colour layer fades in over the outgoing scene, then out over the incoming one.
class CCTransitionFade : public CCTransitionScene {
public:
    using CCTransitionScene::initWithDuration;
    CC_TRANSITION_CONSTRUCTOR(CCTransitionFade)
    static RefPtr<CCTransitionFade> transitionWithDuration(double duration, CCScene* scene, ccColor3B color);
    // Black.
    bool initWithDuration(double duration, CCScene* scene) override;
    virtual bool initWithDuration(double duration, CCScene* scene, ccColor3B color);

    void onEnter() override;
    void onExit() override;

    ccColor4B color() const noexcept { return color_; }

private:
    ccColor4B color_{};
};
