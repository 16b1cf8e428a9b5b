/*
 * Implements the progress transitions and the page turn. A progress transition snapshots one scene
 * into a render texture. It wraps that snapshot in a progress timer chosen by
 * progressTimerNodeWithRenderTexture and sweeps the timer from from_ to to_, with the real scenes
 * beneath it. setupTransition must run first, because it picks the scene to capture and the range.
 * The page turn runs a 3D page-turn grid action on one scene, reversed in time when going
 * backwards.
 */
#include "engine/transitions/CCTransitionProgress.h"

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/actions/CCActionProgressTimer.h"
#include "engine/effects/CCActionGrid.h"
#include "engine/effects/CCActionGrid3D.h"
#include "engine/nodes/CCProgressTimer.h"
#include "engine/nodes/CCRenderTexture.h"
#include "engine/nodes/CCSprite.h"
#include "engine/transitions/TransitionActions.h"

using namespace engine::transition;

// ---- CCTransitionProgress ----------------------------------------------------------------------

void CCTransitionProgress::sceneOrder() {
    // Draws the incoming scene first, so it shows where the outgoing snapshot is cut away.
    inSceneOnTop_ = false;
}

void CCTransitionProgress::setupTransition() {
    // The defaults shrink the outgoing scene's picture from full (100) to nothing (0).
    sceneToBeModified_ = outScene_.get();
    from_ = 100;
    to_ = 0;
}

// A null result makes onEnter hand over at once.
RefPtr<CCNode> CCTransitionProgress::progressTimerNodeWithRenderTexture(CCRenderTexture* /*texture*/) {
    return nullptr;
}

void CCTransitionProgress::onEnter() {
    CCTransitionScene::onEnter();
    setupTransition();
    const CGSize size = winSize();
    // Taken once: later changes to the scene do not show during the transition.
    const RefPtr<CCRenderTexture> texture =
        CCRenderTexture::renderTextureWithWidth(static_cast<int>(size.width), static_cast<int>(size.height));
    RefPtr<CCNode> node;
    if (texture) {
        texture->sprite()->setAnchorPoint(ccp(0.5, 0.5));
        texture->setPosition(ccp(size.width / 2, size.height / 2));
        texture->setAnchorPoint(ccp(0.5, 0.5));
        // The texture is cleared to opaque black, so parts the scene leaves empty hide the scenes
        // beneath instead of showing them.
        texture->beginWithClear(0, 0, 0, 1);
        sceneToBeModified_->visit();
        texture->end();
        node = progressTimerNodeWithRenderTexture(texture.get());
    }
    // Once the outgoing scene's picture is taken, the real outgoing scene is hidden and the
    // incoming one shown under it. When the incoming scene is captured instead, both stay as they
    // are until finish.
    if (sceneToBeModified_ == outScene_.get()) hideOutShowIn();
    if (!node) {
        // Nothing to sweep (the base, or no off-screen texture): hand over at once.
        runAction(finishAction().get());
        return;
    }
    // The node goes in at z 2 under kSceneRadial, above both scenes, so that onExit can find and
    // remove it.
    const Action sweep =
        seq({CCProgressFromTo::actionWithDuration(duration_, from_, to_).get(), finishAction().get()});
    node->runAction(sweep.get());
    addChild(node.get(), 2, kSceneRadial);
}

void CCTransitionProgress::onExit() {
    removeChildByTag(kSceneRadial, true);
    CCTransitionScene::onExit();
}

namespace {

// A progress timer over the snapshot, upright (the texture is upside down), centred.
RefPtr<CCProgressTimer> timerOver(CCRenderTexture* texture, CGSize size) {
    RefPtr<CCProgressTimer> timer = CCProgressTimer::progressWithSprite(texture->sprite());
    timer->sprite()->setFlipY(true);
    timer->setPosition(ccp(size.width / 2, size.height / 2));
    timer->setAnchorPoint(ccp(0.5, 0.5));
    return timer;
}

RefPtr<CCNode> radial(CCRenderTexture* texture, CGSize size, bool reverse) {
    RefPtr<CCProgressTimer> timer = timerOver(texture, size);
    timer->setType(kCCProgressTimerTypeRadial);
    timer->setReverseDirection(reverse);
    // Starting at 100 matches the default from_, so the first frame shows the whole picture.
    timer->setPercentage(100);
    return timer;
}

RefPtr<CCNode> bar(CCRenderTexture* texture, CGSize size, CGPoint midpoint, CGPoint rate, float percentage) {
    RefPtr<CCProgressTimer> timer = timerOver(texture, size);
    timer->setType(kCCProgressTimerTypeBar);
    // The midpoint is where the bar grows from, in unit coordinates. The rate picks the axes that
    // change: (1,0) width only, (0,1) height only, (1,1) both.
    timer->setMidpoint(midpoint);
    timer->setBarChangeRate(rate);
    timer->setPercentage(percentage);
    return timer;
}

} // namespace

RefPtr<CCNode> CCTransitionProgressRadialCCW::progressTimerNodeWithRenderTexture(CCRenderTexture* texture) {
    return radial(texture, winSize(), false);
}

RefPtr<CCNode> CCTransitionProgressRadialCW::progressTimerNodeWithRenderTexture(CCRenderTexture* texture) {
    return radial(texture, winSize(), true);
}

RefPtr<CCNode> CCTransitionProgressHorizontal::progressTimerNodeWithRenderTexture(CCRenderTexture* texture) {
    // The bar is anchored on the right edge, and only its width changes.
    return bar(texture, winSize(), ccp(1, 0), ccp(1, 0), 100);
}

RefPtr<CCNode> CCTransitionProgressVertical::progressTimerNodeWithRenderTexture(CCRenderTexture* texture) {
    // The bar is anchored at the bottom, and only its height changes.
    return bar(texture, winSize(), ccp(0, 0), ccp(0, 1), 100);
}

RefPtr<CCNode> CCTransitionProgressOutIn::progressTimerNodeWithRenderTexture(CCRenderTexture* texture) {
    // The bar is anchored at the centre, and both sides change, so the picture closes in on the
    // middle.
    return bar(texture, winSize(), ccp(0.5, 0.5), ccp(1, 1), 100);
}

void CCTransitionProgressInOut::setupTransition() {
    // The incoming scene's picture grows from 0 to 100 out of the centre over the outgoing scene,
    // which stays visible. The starting percentage of 0 on the next timer matches this.
    sceneToBeModified_ = inScene_.get();
    from_ = 0;
    to_ = 100;
}

RefPtr<CCNode> CCTransitionProgressInOut::progressTimerNodeWithRenderTexture(CCRenderTexture* texture) {
    return bar(texture, winSize(), ccp(0.5, 0.5), ccp(1, 1), 0);
}

// ---- page turn -------------------------------------------------------------------------------------

RefPtr<CCTransitionPageTurn> CCTransitionPageTurn::transitionWithDuration(double duration, CCScene* scene,
                                                                          bool backwards) {
    auto transition = makeRef<CCTransitionPageTurn>();
    return transition->initWithDuration(duration, scene, backwards) ? transition : nullptr;
}

bool CCTransitionPageTurn::initWithDuration(double duration, CCScene* scene, bool backwards) {
    // Before the base, whose sceneOrder reads it.
    back_ = backwards;
    return CCTransitionScene::initWithDuration(duration, scene);
}

void CCTransitionPageTurn::sceneOrder() {
    // Going forward, the outgoing scene is drawn on top and its page lifts away. Going backwards,
    // the incoming scene is on top and the reversed turn lays it down.
    inSceneOnTop_ = back_;
}

void CCTransitionPageTurn::onEnter() {
    CCTransitionScene::onEnter();
    const CGSize s = winSize();
    // The longer side gets 16 tiles; for example, a 480x320 window gives 16x12.
    const CGSize grid = s.width > s.height ? CGSizeMake(16, 12) : CGSizeMake(12, 16);
    const RefPtr<CCActionInterval> turn = actionWithSize(grid);
    if (back_) {
        // CCShow at the head of the sequence makes the scene visible again once the sequence
        // starts.
        inScene_->setVisible(false);
        inScene_->runAction(
            seq({CCShow::action().get(), turn.get(), finishAction().get(), CCStopGrid::action().get()})
                .get());
    } else {
        outScene_->runAction(seq({turn.get(), finishAction().get(), CCStopGrid::action().get()}).get());
    }
}

RefPtr<CCActionInterval> CCTransitionPageTurn::actionWithSize(CGSize size) {
    RefPtr<CCActionInterval> turn = CCPageTurn3D::actionWithDuration(duration_, size);
    // Plays the turn from its end to its start, so the page comes down instead of lifting.
    if (back_) return CCReverseTime::actionWithAction(turn.get());
    return turn;
}
