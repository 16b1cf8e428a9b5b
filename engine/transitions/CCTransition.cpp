/*
 * Scene transitions. CCTransitionScene holds the incoming and outgoing scenes, draws both in the
 * order sceneOrder picks, and passes the enter and exit calls on to them. Each variant's onEnter
 * sets the scenes' starting position, scale or anchor and runs actions on them, one of which ends
 * with finishAction. finish resets both scenes and schedules setNewScene for the next tick, which
 * has the director replace the transition with the incoming scene. Touch dispatch is off from
 * onEnter until onExit.
 */
#include "engine/transitions/CCTransition.h"

#include "engine/actions/CCActionCamera.h"
#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/core/CCTouchDispatcher.h"
#include "engine/director/CCDirector.h"
#include "engine/gl/CCCamera.h"
#include "engine/transitions/TransitionActions.h"

namespace {

using namespace engine::transition;

// With no touch dispatcher this does nothing.
void setTouchDispatch(bool on) {
    if (CCTouchDispatcher* dispatcher = CCDirector::sharedDirector()->touchDispatcher())
        dispatcher->setDispatchEvents(on);
}

// The state a scene is given back when a transition ends.
void restoreScene(CCScene* scene, bool visible) {
    // Undoes what a variant's actions left on the scene: position, scale, rotation and camera.
    scene->setVisible(visible);
    scene->setPosition(CGPointZero);
    scene->setScale(1);
    scene->setRotation(0);
    scene->camera()->restore();
}

} // namespace

// ---- CCTransitionScene ----------------------------------------------------------------------

CCTransitionScene::~CCTransitionScene() = default;

bool CCTransitionScene::initWithDuration(double duration, CCScene* scene) {
    // A missing scene, or one identical to the running scene (it would be both incoming and
    // outgoing), throws rather than returning false.
    if (!scene) throw CCException("CCTransitionScene", "Argument scene must be non-nil");
    if (!CCScene::init()) return false;
    CCScene* running = CCDirector::sharedDirector()->runningScene();
    if (scene == running)
        throw CCException("CCTransitionScene", "Incoming scene must be different from the outgoing scene");
    duration_ = duration;
    inScene_ = retainRef(scene);
    // The first scene of all has nothing to replace: an empty scene stands in
    // so every variant has two scenes to animate.
    outScene_ = running ? retainRef(running) : CCScene::node();
    // Called last, after both scenes are set, so that a subclass's override decides the draw
    // order; the base puts the incoming scene on top.
    sceneOrder();
    return true;
}

void CCTransitionScene::sceneOrder() {
    inSceneOnTop_ = true;
}

void CCTransitionScene::draw() {
    CCScene::draw();
    if (inSceneOnTop_) {
        // The scene visited second is drawn over the first.
        outScene_->visit();
        inScene_->visit();
    } else {
        inScene_->visit();
        outScene_->visit();
    }
}

// Both scenes are reset before the switch, the outgoing one hidden.
void CCTransitionScene::finish() {
    restoreScene(inScene_.get(), true);
    restoreScene(outScene_.get(), false);
    // A transition the director already replaced by another scene switches nothing.
    if (isRunning()) schedule(&CCTransitionScene::setNewScene, 0);
}

void CCTransitionScene::setNewScene(double /*dt*/) {
    // Unscheduled first so that this runs only once; if the director's running scene is no longer
    // this transition, nothing is switched.
    unschedule(&CCTransitionScene::setNewScene);
    CCDirector* director = CCDirector::sharedDirector();
    if (director->runningScene() != this) return;
    // Whether the director switched to this transition by replacing (the
    // outgoing scene is done) or by pushing (it waits on the stack).
    sendCleanupToScene_ = director->sendCleanupToScene();
    director->replaceScene(inScene_.get());
    // Undoes the hiding in finish, so that the outgoing scene shows if it is run again later.
    outScene_->setVisible(true);
}

void CCTransitionScene::hideOutShowIn() {
    inScene_->setVisible(true);
    outScene_->setVisible(false);
}

void CCTransitionScene::onEnter() {
    CCScene::onEnter();
    // The outgoing scene is told its exit has begun while the incoming one enters now, so both can
    // run their actions during the animation.
    setTouchDispatch(false);
    outScene_->onExitTransitionDidStart();
    inScene_->onEnter();
}

void CCTransitionScene::onExit() {
    CCScene::onExit();
    setTouchDispatch(true);
    // The pair is completed: the outgoing scene exits, and the incoming one hears that its
    // entering transition is over.
    outScene_->onExit();
    inScene_->onEnterTransitionDidFinish();
}

void CCTransitionScene::cleanup() {
    CCScene::cleanup();
    // Only when the director was replacing: a pushed outgoing scene is still on the stack and must
    // keep its actions and schedules.
    if (sendCleanupToScene_) outScene_->cleanup();
}

RefPtr<CCFiniteTimeAction> CCTransitionScene::finishAction() {
    // Put at the end of a scene's sequence so that finish runs after that scene's last animation
    // step.
    return CCCallFunc::actionWithTarget(this, &CCTransitionScene::finish);
}

CGSize CCTransitionScene::winSize() {
    return CCDirector::sharedDirector()->winSize();
}

// ---- CCTransitionSceneOriented -------------------------------------------------------------

bool CCTransitionSceneOriented::initWithDuration(double duration, CCScene* scene, std::int32_t orientation) {
    orientation_ = orientation;
    return CCTransitionScene::initWithDuration(duration, scene);
}

// ---- rotate and zoom, jump and zoom -----------------------------------------------------------

void CCTransitionRotoZoom::onEnter() {
    CCTransitionScene::onEnter();
    // Starting at 0.001 rather than 0 lets scaling back by the inverse factor, 1000, end at
    // exactly 1.
    inScene_->setScale(0.001f);
    outScene_->setScale(1);
    inScene_->setAnchorPoint(ccp(0.5, 0.5));
    outScene_->setAnchorPoint(ccp(0.5, 0.5));
    const double d = duration_;
    const Action rotoZoom = seq({spawn({CCScaleBy::actionWithDuration(d / 2, 0.001f).get(),
                                        CCRotateBy::actionWithDuration(d / 2, 720).get()})
                                     .get(),
                                 delay(d / 2).get()});
    outScene_->runAction(rotoZoom.get());
    // The reversed sequence plays its steps backwards, so the incoming scene waits through the
    // first half while the outgoing one shrinks and spins 720°, then grows and spins back in the
    // second half.
    inScene_->runAction(seq({rotoZoom->reverse().get(), finishAction().get()}).get());
}

void CCTransitionJumpZoom::onEnter() {
    CCTransitionScene::onEnter();
    const CGSize s = winSize();
    inScene_->setScale(0.5f);
    // Starts one screen width to the right at half scale; the jump moves it by −width, so it ends
    // at x = 0.
    inScene_->setPosition(ccp(s.width, 0));
    inScene_->setAnchorPoint(ccp(0.5, 0.5));
    outScene_->setAnchorPoint(ccp(0.5, 0.5));
    const double d = duration_;
    const auto jump = [&] { return CCJumpBy::actionWithDuration(d / 4, ccp(-s.width, 0), s.width / 4, 2); };
    // Each scene jumps with its own action: one object shared by both would,
    // when the outgoing run ends in the frame the incoming one starts, be
    // stopped (its target cleared) after the incoming scene took it over.
    const Action jumpZoomOut = seq({CCScaleTo::actionWithDuration(d / 4, 0.5f).get(), jump().get()});
    const Action jumpZoomIn = seq({jump().get(), CCScaleTo::actionWithDuration(d / 4, 1.0f).get()});
    outScene_->runAction(jumpZoomOut.get());
    // The outgoing scene scales for d/4 and jumps for d/4; the incoming one waits d/2, jumps for
    // d/4 and scales for d/4, so finish comes at d.
    inScene_->runAction(seq({delay(d / 2).get(), jumpZoomIn.get(), finishAction().get()}).get());
}

// ---- move in ------------------------------------------------------------------------------------

void CCTransitionMoveInL::onEnter() {
    CCTransitionScene::onEnter();
    // initScenes puts the incoming scene off screen before its move is built; R, T and B change
    // only this starting point, while the move to the origin is shared.
    initScenes();
    const RefPtr<CCActionInterval> move = action();
    inScene_->runAction(seq({easeActionWithAction(move.get()).get(), finishAction().get()}).get());
}

void CCTransitionMoveInL::initScenes() {
    inScene_->setPosition(ccp(-winSize().width, 0));
}

RefPtr<CCActionInterval> CCTransitionMoveInL::action() {
    return CCMoveTo::actionWithDuration(duration_, CGPointZero);
}

RefPtr<CCActionInterval> CCTransitionMoveInL::easeActionWithAction(CCActionInterval* action) {
    return CCEaseOut::actionWithAction(action, 2.0f);
}

void CCTransitionMoveInR::initScenes() {
    inScene_->setPosition(ccp(winSize().width, 0));
}

void CCTransitionMoveInT::initScenes() {
    inScene_->setPosition(ccp(0, winSize().height));
}

void CCTransitionMoveInB::initScenes() {
    inScene_->setPosition(ccp(0, -winSize().height));
}

// ---- slide in -------------------------------------------------------------------------------------

// Half a point of overlap, so no seam shows between the sliding scenes.
static constexpr double kSlideOverlap = 0.5;

// Sliding in from the left, the incoming scene is drawn beneath the outgoing one; R and B put it
// on top.
void CCTransitionSlideInL::sceneOrder() {
    inSceneOnTop_ = false;
}

void CCTransitionSlideInL::onEnter() {
    CCTransitionScene::onEnter();
    initScenes();
    const RefPtr<CCActionInterval> in = action();
    // Two calls, so each scene gets its own action object.
    const RefPtr<CCActionInterval> out = action();
    inScene_->runAction(easeActionWithAction(in.get()).get());
    // finish rides on the outgoing scene's sequence; both moves share the duration and the easing,
    // so the incoming one ends at the same moment.
    outScene_->runAction(seq({easeActionWithAction(out.get()).get(), finishAction().get()}).get());
}

void CCTransitionSlideInL::initScenes() {
    // Both scenes move by width − 0.5: on a 480-wide screen the incoming scene starts at x =
    // −479.5, and its right edge overlaps the outgoing scene's left edge by half a point
    // throughout.
    inScene_->setPosition(ccp(-(winSize().width - kSlideOverlap), 0));
}

RefPtr<CCActionInterval> CCTransitionSlideInL::action() {
    return CCMoveBy::actionWithDuration(duration_, ccp(winSize().width - kSlideOverlap, 0));
}

RefPtr<CCActionInterval> CCTransitionSlideInL::easeActionWithAction(CCActionInterval* action) {
    return CCEaseOut::actionWithAction(action, 2.0f);
}

void CCTransitionSlideInR::sceneOrder() {
    inSceneOnTop_ = true;
}

void CCTransitionSlideInR::initScenes() {
    inScene_->setPosition(ccp(winSize().width - kSlideOverlap, 0));
}

RefPtr<CCActionInterval> CCTransitionSlideInR::action() {
    return CCMoveBy::actionWithDuration(duration_, ccp(-(winSize().width - kSlideOverlap), 0));
}

void CCTransitionSlideInT::sceneOrder() {
    inSceneOnTop_ = false;
}

void CCTransitionSlideInT::initScenes() {
    inScene_->setPosition(ccp(0, winSize().height - kSlideOverlap));
}

RefPtr<CCActionInterval> CCTransitionSlideInT::action() {
    return CCMoveBy::actionWithDuration(duration_, ccp(0, -(winSize().height - kSlideOverlap)));
}

void CCTransitionSlideInB::sceneOrder() {
    inSceneOnTop_ = true;
}

void CCTransitionSlideInB::initScenes() {
    inScene_->setPosition(ccp(0, -(winSize().height - kSlideOverlap)));
}

RefPtr<CCActionInterval> CCTransitionSlideInB::action() {
    return CCMoveBy::actionWithDuration(duration_, ccp(0, winSize().height - kSlideOverlap));
}

// ---- shrink and grow --------------------------------------------------------------------------------

void CCTransitionShrinkGrow::onEnter() {
    CCTransitionScene::onEnter();
    inScene_->setScale(0.001f);
    outScene_->setScale(1);
    // The incoming scene grows about a point two thirds across the screen, while the outgoing one
    // shrinks toward a point one third across.
    inScene_->setAnchorPoint(ccp(2 / 3.0, 0.5));
    outScene_->setAnchorPoint(ccp(1 / 3.0, 0.5));
    // Shrinks to 0.01; finish then gives the scene its scale of 1 again.
    const RefPtr<CCActionInterval> scaleOut = CCScaleTo::actionWithDuration(duration_, 0.01f);
    const RefPtr<CCActionInterval> scaleIn = CCScaleTo::actionWithDuration(duration_, 1.0f);
    inScene_->runAction(easeActionWithAction(scaleIn.get()).get());
    outScene_->runAction(seq({easeActionWithAction(scaleOut.get()).get(), finishAction().get()}).get());
}

RefPtr<CCActionInterval> CCTransitionShrinkGrow::easeActionWithAction(CCActionInterval* action) {
    return CCEaseOut::actionWithAction(action, 2.0f);
}

// ---- fade ---------------------------------------------------------------------------------------------

RefPtr<CCTransitionFade> CCTransitionFade::transitionWithDuration(double duration, CCScene* scene,
                                                                  ccColor3B color) {
    auto transition = makeRef<CCTransitionFade>();
    // A refused initialiser gives nullptr; the base initialiser's argument checks throw instead.
    return transition->initWithDuration(duration, scene, color) ? transition : nullptr;
}

bool CCTransitionFade::initWithDuration(double duration, CCScene* scene) {
    return initWithDuration(duration, scene, ccBLACK);
}

bool CCTransitionFade::initWithDuration(double duration, CCScene* scene, ccColor3B color) {
    // Alpha 0: the layer starts fully transparent and CCFadeIn raises it.
    color_ = ccc4(color.r, color.g, color.b, 0);
    return CCTransitionScene::initWithDuration(duration, scene);
}

void CCTransitionFade::onEnter() {
    CCTransitionScene::onEnter();
    const RefPtr<CCLayerColor> layer = CCLayerColor::layerWithColor(color_);
    // The incoming scene stays hidden until hideOutShowIn runs at the midpoint, under the fully
    // opaque layer, so the swap itself never shows.
    inScene_->setVisible(false);
    // As a child at z 2, the layer is drawn after draw() has visited both scenes; the tag lets
    // onExit find it.
    addChild(layer.get(), 2, kSceneFade);
    const Action fade = seq({CCFadeIn::actionWithDuration(duration_ / 2).get(),
                             CCCallFunc::actionWithTarget(this, &CCTransitionScene::hideOutShowIn).get(),
                             CCFadeOut::actionWithDuration(duration_ / 2).get(), finishAction().get()});
    layer->runAction(fade.get());
}

void CCTransitionFade::onExit() {
    CCTransitionScene::onExit();
    // Removed with cleanup so that its fade sequence stops and the layer is let go.
    removeChildByTag(kSceneFade, true);
}
