#pragma once
// The root node the director runs: window-sized, its lower left corner at
// its position. Every game screen is a scene holding its layers.

#include "engine/nodes/CCNode.h"

class CCScene : public CCNode {
public:
    CC_CONSTRUCTOR(CCScene, node)
    // The node's init, then anchor (0.5, 0.5) ignored for the position and
    // the director's window size as content size.
    bool init() override;

    // Scene transitions answer true: the director lets them enter and leave
    // the scenes they show themselves.
    virtual bool isTransition() const { return false; }
};
