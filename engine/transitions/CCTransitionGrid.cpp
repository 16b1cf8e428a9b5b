#include "engine/transitions/CCTransitionGrid.h"

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/nodes/CCRenderTexture.h"
#include "engine/nodes/CCSprite.h"
#include "engine/transitions/TransitionActions.h"

using namespace engine::transition;

namespace {

// A window-sized snapshot of `scene`, centred in the window.
RefPtr<CCRenderTexture> snapshot(CCScene* scene, CGSize size) {
    RefPtr<CCRenderTexture> texture =
        CCRenderTexture::renderTextureWithWidth(static_cast<int>(size.width), static_cast<int>(size.height));
    if (!texture) return nullptr;
    texture->sprite()->setAnchorPoint(ccp(0.5, 0.5));
    texture->setPosition(ccp(size.width / 2, size.height / 2));
    texture->setAnchorPoint(ccp(0.5, 0.5));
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
    const RefPtr<CCLayerColor> layer = CCLayerColor::layerWithColor(ccc4(0, 0, 0, 0));
    const RefPtr<CCRenderTexture> inTexture = snapshot(inScene_.get(), size);
    const RefPtr<CCRenderTexture> outTexture = snapshot(outScene_.get(), size);
    if (!inTexture || !outTexture) {
        // No off-screen texture: hand over at once rather than hang.
        hideOutShowIn();
        runAction(finishAction().get());
        return;
    }
    inTexture->sprite()->setBlendFunc({GL_ONE, GL_ONE});
    outTexture->sprite()->setBlendFunc({GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA});
    layer->addChild(inTexture.get());
    layer->addChild(outTexture.get());
    inTexture->sprite()->setOpacity(255);
    outTexture->sprite()->setOpacity(255);
    const Action fade = seq({CCFadeTo::actionWithDuration(duration_, 0).get(),
                             CCCallFunc::actionWithTarget(this, &CCTransitionScene::hideOutShowIn).get(),
                             finishAction().get()});
    outTexture->sprite()->runAction(fade.get());
    addChild(layer.get(), 2, kSceneFade);
}

void CCTransitionCrossFade::onExit() {
    removeChildByTag(kSceneFade, true);
    CCTransitionScene::onExit();
}
