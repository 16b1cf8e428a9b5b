#pragma once
// TODO(grids): the grid effects module defines this class in full (with its
// own header); this stand-in lets nodes hold a grid and call its hooks. When
// that module arrives, move the declaration there and include its header from
// CCNode.h instead.

#include "engine/core/CCObject.h"

class CCNode;

// The off-screen texture and mesh that distorts a node's drawing. A node's
// visit wraps its drawing in `beforeDraw` and `afterDraw` while the grid is active.
class CCGridBase : public CCObject {
public:
    bool active() const noexcept { return active_; }
    virtual void setActive(bool active) { active_ = active; }
    virtual void beforeDraw() {}
    virtual void afterDraw(CCNode* /*target*/) {}

private:
    bool active_ = false;
};
