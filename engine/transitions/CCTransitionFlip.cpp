// The flips: each scene's camera orbits a quarter turn, the outgoing scene
// in the first half (then hides), the incoming one in the second half (after
// it shows). The zooming flips also scale the scenes between 1 and 0.5.

#include "engine/actions/CCActionCamera.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/transitions/CCTransition.h"
#include "engine/transitions/TransitionActions.h"

namespace {

using namespace engine::transition;

struct Flip {
    // The tilt of the turning axis (the orbit's azimuth) for each scene.
    float inAngleX, outAngleX;
    bool zoom;
};

// A quarter turn of the scene's camera over `duration`.
Action orbit(double duration, float angleZ, float deltaAngleZ, float angleX) {
    return CCOrbitCamera::actionWithDuration(static_cast<float>(duration), 1, 0, angleZ, deltaAngleZ, angleX,
                                             0);
}

// `turnsForward`: the orientation chosen turns the incoming scene from 270
// degrees on (the outgoing one leaving towards 90), otherwise from 90 back.
void runFlip(CCTransitionScene* transition, const Flip& flip, bool turnsForward, Action finish) {
    const double half = transition->duration() / 2;
    const float inAngleZ = turnsForward ? 270 : 90;
    const float deltaZ = turnsForward ? 90 : -90;
    CCScene* in = transition->inScene();
    CCScene* out = transition->outScene();
    in->setVisible(false);
    Action inAction, outAction;
    if (flip.zoom) {
        in->setScale(0.5f);
        inAction = seq({delay(half).get(),
                        spawn({orbit(half, inAngleZ, deltaZ, flip.inAngleX).get(),
                               CCScaleTo::actionWithDuration(half, 1.0f).get(), CCShow::action().get()})
                            .get(),
                        finish.get()});
        outAction = seq({spawn({orbit(half, 0, deltaZ, flip.outAngleX).get(),
                                CCScaleTo::actionWithDuration(half, 0.5f).get()})
                             .get(),
                         CCHide::action().get(), delay(half).get()});
    } else {
        inAction = seq({delay(half).get(), CCShow::action().get(),
                        orbit(half, inAngleZ, deltaZ, flip.inAngleX).get(), finish.get()});
        outAction =
            seq({orbit(half, 0, deltaZ, flip.outAngleX).get(), CCHide::action().get(), delay(half).get()});
    }
    in->runAction(inAction.get());
    out->runAction(outAction.get());
}

} // namespace

void CCTransitionFlipX::onEnter() {
    CCTransitionSceneOriented::onEnter();
    runFlip(this, {0, 0, false}, orientation_ == kCCTransitionOrientationRightOver, finishAction());
}

void CCTransitionFlipY::onEnter() {
    CCTransitionSceneOriented::onEnter();
    runFlip(this, {90, 90, false}, orientation_ == kCCTransitionOrientationUpOver, finishAction());
}

void CCTransitionFlipAngular::onEnter() {
    CCTransitionSceneOriented::onEnter();
    runFlip(this, {-45, 45, false}, orientation_ == kCCTransitionOrientationRightOver, finishAction());
}

void CCTransitionZoomFlipX::onEnter() {
    CCTransitionSceneOriented::onEnter();
    runFlip(this, {0, 0, true}, orientation_ == kCCTransitionOrientationRightOver, finishAction());
}

void CCTransitionZoomFlipY::onEnter() {
    CCTransitionSceneOriented::onEnter();
    runFlip(this, {90, 90, true}, orientation_ == kCCTransitionOrientationUpOver, finishAction());
}

void CCTransitionZoomFlipAngular::onEnter() {
    CCTransitionSceneOriented::onEnter();
    runFlip(this, {-45, 45, true}, orientation_ == kCCTransitionOrientationUpOver, finishAction());
}
