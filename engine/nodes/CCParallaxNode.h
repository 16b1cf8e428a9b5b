#pragma once
// A node whose children move by their own fraction of its movement, for
// layered backgrounds that scroll at different speeds: a child with ratio
// (0.5, 0.5) moves on screen at half the node's speed. Before drawing,
// whenever the node's position on screen (its own plus its ancestors',
// plain sums) has changed, every child goes to ratio × position + offset in
// the parent's space.

#include "engine/core/CCArray.h"
#include "engine/core/CCObject.h"
#include "engine/nodes/CCNode.h"

// One parallax entry. The child is not held: the parallax node owns it as a child.
class CGPointObject : public CCObject {
public:
    static RefPtr<CGPointObject> pointWithCGPoint(CGPoint ratio, CGPoint offset);
    bool initWithCGPoint(CGPoint ratio, CGPoint offset);

    CGPoint ratio() const noexcept { return ratio_; }
    void setRatio(CGPoint ratio) noexcept { ratio_ = ratio; }
    CGPoint offset() const noexcept { return offset_; }
    void setOffset(CGPoint offset) noexcept { offset_ = offset; }
    CCNode* child() const noexcept { return child_; }
    void setChild(CCNode* child) noexcept { child_ = child; }

private:
    CGPoint ratio_;
    CGPoint offset_;
    CCNode* child_ = nullptr;
};

class CCParallaxNode : public CCNode {
public:
    CC_CONSTRUCTOR(CCParallaxNode, node)
    bool init() override;

    // The only way in: registers the entry, places the child at the node's
    // position × ratio + offset and adds it with its own tag.
    void addChild(CCNode* child, long z, CGPoint ratio, CGPoint offset);
    // Children join only with a ratio and an offset: the plain forms add nothing.
    void addChild(CCNode* child, long z, long tag) override;
    using CCNode::addChild;
    void removeChild(CCNode* child, bool cleanup) override;
    using CCNode::removeChild;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // The node's position plus its ancestors' (no rotation or scale).
    CGPoint absolutePosition_() const;
    void visit() override;

    // Entries in the order they were added; the node owns the array.
    ccArray* parallaxArray() const noexcept { return parallaxArray_; }
    // Takes the array over (the old one is freed).
    void setParallaxArray(ccArray* array);
    CGPoint lastPosition() const noexcept { return lastPosition_; }

protected:
    ~CCParallaxNode() override;

private:
    ccArray* parallaxArray_ = nullptr;
    CGPoint lastPosition_;
    // Set while a child waits for its first placement: a child added after
    // the node was drawn sits at position × ratio + offset in the node's
    // space, not its parent's, until the node is placed again.
    bool needsPlacing_ = true;
};
