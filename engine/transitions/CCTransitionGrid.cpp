/*
 * Implements the snapshot and grid transitions. The cross fade draws both scenes once into
 * window-sized render textures and fades the outgoing picture over the incoming one inside a
 * colour layer tagged kSceneFade. The tile fades and turn-off-tiles run a grid action on the
 * outgoing scene, which is drawn above the incoming one. The splits run a split action on the
 * transition itself, swap the scenes halfway and then run the action reversed. Each path ends with
 * finishAction, and the grid ones follow it with CCStopGrid.
 */
#include "engine/transitions/CCTransitionGrid.h"

#include "engine/actions/CCActionEase.h"
#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/effects/CCActionGrid.h"
#include "engine/effects/CCActionTiledGrid.h"
#include "engine/nodes/CCRenderTexture.h"
#include "engine/nodes/CCSprite.h"
#include "engine/transitions/TransitionActions.h"

using namespace engine::transition;

CGSize engine::transition::tileGridSize(CGSize winSize) noexcept {
    // For a 480x320 window the aspect is 1.5, and 12 * 1.5 gives an 18x12 grid; for 1136x640 it is
    // 21.3, which truncates to 21x12.
    const float aspect = static_cast<float>(winSize.width / winSize.height);
    return CGSizeMake(static_cast<int>(12 * aspect), 12);
}

namespace {

// A window-sized snapshot of `scene`, centred in the window.
RefPtr<CCRenderTexture> snapshot(CCScene* scene, CGSize size) {
    RefPtr<CCRenderTexture> texture =
        CCRenderTexture::renderTextureWithWidth(static_cast<int>(size.width), static_cast<int>(size.height));
    // A null texture tells the caller to hand over without animating.
    if (!texture) return nullptr;
    // With both the sprite and the texture centred at the window's centre, the snapshot covers the
    // window exactly.
    texture->sprite()->setAnchorPoint(ccp(0.5, 0.5));
    texture->setPosition(ccp(size.width / 2, size.height / 2));
    texture->setAnchorPoint(ccp(0.5, 0.5));
    // The scene is drawn once, as it stands now; later changes to it do not show in the picture.
    texture->begin();
    scene->visit();
    texture->end();
    return texture;
}

} // namespace

// ---- cross fade -------------------------------------------------------------------------------

void CCTransitionCrossFade::onEnter() {
    CCTransitionScene::onEnter();
    const CGSize size = winSize();
    // This transparent layer holds both snapshots. Because draw() is empty here, the layer is all
    // that appears.
    const RefPtr<CCLayerColor> layer = CCLayerColor::layerWithColor(ccc4(0, 0, 0, 0));
    const RefPtr<CCRenderTexture> inTexture = snapshot(inScene_.get(), size);
    const RefPtr<CCRenderTexture> outTexture = snapshot(outScene_.get(), size);
    if (!inTexture || !outTexture) {
        // No off-screen texture: hand over at once rather than hang.
        hideOutShowIn();
        runAction(finishAction().get());
        return;
    }
    // The incoming picture is added to what is beneath it, and the outgoing one, added later and
    // so drawn above, is alpha-blended. As its opacity falls from 255 to 0, the incoming picture
    // shows through.
    inTexture->sprite()->setBlendFunc({GL_ONE, GL_ONE});
    outTexture->sprite()->setBlendFunc({GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    layer->addChild(inTexture.get());
    layer->addChild(outTexture.get());
    inTexture->sprite()->setOpacity(255);
    outTexture->sprite()->setOpacity(255);
    // The swap comes after the fade reaches 0, so the real scenes already have their final
    // visibility when finish restores them.
    const Action fade = seq({CCFadeTo::actionWithDuration(duration_, 0).get(),
                             CCCallFunc::actionWithTarget(this, &CCTransitionScene::hideOutShowIn).get(),
                             finishAction().get()});
    outTexture->sprite()->runAction(fade.get());
    addChild(layer.get(), 2, kSceneFade);
}

void CCTransitionCrossFade::onExit() {
    // Removing the layer with cleanup also stops the fade that still runs on its snapshot.
    removeChildByTag(kSceneFade, true);
    CCTransitionScene::onExit();
}

// ---- turn off tiles -------------------------------------------------------------------------------

void CCTransitionTurnOffTiles::sceneOrder() {
    // Draws the incoming scene first, so each tile turned off on the outgoing scene reveals it.
    inSceneOnTop_ = false;
}

void CCTransitionTurnOffTiles::onEnter() {
    CCTransitionScene::onEnter();
    const RefPtr<CCActionInterval> tiles =
        CCTurnOffTiles::actionWithDuration(duration_, tileGridSize(winSize()), 0);
    // finish only schedules the switch for the next tick, so CCStopGrid still runs afterwards and
    // takes the grid off the outgoing scene.
    outScene_->runAction(
        seq({easeActionWithAction(tiles.get()).get(), finishAction().get(), CCStopGrid::action().get()})
            .get());
}

RefPtr<CCActionInterval> CCTransitionTurnOffTiles::easeActionWithAction(CCActionInterval* action) {
    // No easing: returns the same action with a reference held.
    return retainRef(action);
}

// ---- split columns and rows ----------------------------------------------------------------------------

void CCTransitionSplitCols::onEnter() {
    CCTransitionScene::onEnter();
    // The incoming scene stays hidden until hideOutShowIn swaps the scenes at the midpoint.
    inScene_->setVisible(false);
    const RefPtr<CCActionInterval> split = action();
    // Each half lasts duration_ / 2, so the whole sequence lasts duration_. It runs on the
    // transition, so the grid covers whatever the transition draws.
    const Action both =
        seq({split.get(), CCCallFunc::actionWithTarget(this, &CCTransitionScene::hideOutShowIn).get(),
             split->reverse().get()});
    // The easing wraps the whole sequence, so the motion is slowest at the start and end and
    // fastest around the swap.
    runAction(seq({easeActionWithAction(static_cast<CCActionInterval*>(both.get())).get(),
                   finishAction().get(), CCStopGrid::action().get()})
                  .get());
}

RefPtr<CCActionInterval> CCTransitionSplitCols::action() {
    return CCSplitCols::actionWithDuration(duration_ / 2, 3);
}

RefPtr<CCActionInterval> CCTransitionSplitCols::easeActionWithAction(CCActionInterval* action) {
    return CCEaseInOut::actionWithAction(action, 3.0f);
}

RefPtr<CCActionInterval> CCTransitionSplitRows::action() {
    return CCSplitRows::actionWithDuration(duration_ / 2, 3);
}

// ---- tile fades ------------------------------------------------------------------------------------------

void CCTransitionFadeTR::sceneOrder() {
    inSceneOnTop_ = false;
}

void CCTransitionFadeTR::onEnter() {
    CCTransitionScene::onEnter();
    const RefPtr<CCActionInterval> tiles = actionWithSize(tileGridSize(winSize()));
    outScene_->runAction(
        seq({easeActionWithAction(tiles.get()).get(), finishAction().get(), CCStopGrid::action().get()})
            .get());
}

RefPtr<CCActionInterval> CCTransitionFadeTR::actionWithSize(CGSize size) {
    return CCFadeOutTRTiles::actionWithDuration(duration_, size);
}

RefPtr<CCActionInterval> CCTransitionFadeTR::easeActionWithAction(CCActionInterval* action) {
    return retainRef(action);
}

RefPtr<CCActionInterval> CCTransitionFadeBL::actionWithSize(CGSize size) {
    return CCFadeOutBLTiles::actionWithDuration(duration_, size);
}

RefPtr<CCActionInterval> CCTransitionFadeUp::actionWithSize(CGSize size) {
    return CCFadeOutUpTiles::actionWithDuration(duration_, size);
}

RefPtr<CCActionInterval> CCTransitionFadeDown::actionWithSize(CGSize size) {
    return CCFadeOutDownTiles::actionWithDuration(duration_, size);
}
