/*
 * Runs the node's setup, then starts fully opaque and white, with neither cascade on.
 */
#include "engine/nodes/CCNodeRGBA.h"

bool CCNodeRGBA::init() {
    if (!CCNode::init()) return false;
    displayedOpacity_ = realOpacity_ = 255;
    displayedColor_ = realColor_ = ccWHITE;
    cascadeOpacityEnabled_ = cascadeColorEnabled_ = false;
    return true;
}
