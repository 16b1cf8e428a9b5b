/*
 * Sets up a scene as a window-sized node positioned by its lower-left corner.
 */
#include "engine/nodes/CCScene.h"

#include "engine/core/ccEngineContext.h"

bool CCScene::init() {
    if (!CCNode::init()) return false;
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(ccp(0.5, 0.5));
    setContentSize(engine::context().winSize);
    return true;
}
