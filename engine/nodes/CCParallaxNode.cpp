/*
 * Keeps a list of entries, each pairing a child with its ratio and offset. A child gets an entry
 * only through the four-argument addChild, and loses it when it is removed. Each visit repositions
 * every child from these entries whenever the node's summed position has changed, then draws as a
 * plain node.
 */
#include "engine/nodes/CCParallaxNode.h"

RefPtr<CGPointObject> CGPointObject::pointWithCGPoint(CGPoint ratio, CGPoint offset) {
    return makeInit<CGPointObject>(&CGPointObject::initWithCGPoint, ratio, offset);
}

bool CGPointObject::initWithCGPoint(CGPoint ratio, CGPoint offset) {
    ratio_ = ratio;
    offset_ = offset;
    child_ = nullptr;
    return true;
}

bool CCParallaxNode::init() {
    if (!CCNode::init()) return false;
    setParallaxArray(objArrayCreate(5));
    // needsPlacing_ makes the first visit place every child, whatever this last position holds.
    lastPosition_ = ccp(-100, -100);
    needsPlacing_ = true;
    return true;
}

CCParallaxNode::~CCParallaxNode() {
    if (parallaxArray_) objArrayDestroy(parallaxArray_);
}

void CCParallaxNode::setParallaxArray(ccArray* array) {
    // Returning on the same array keeps it from being destroyed while it is still held.
    if (array == parallaxArray_) return;
    if (parallaxArray_) objArrayDestroy(parallaxArray_);
    parallaxArray_ = array;
}

void CCParallaxNode::addChild(CCNode* child, long z, CGPoint ratio, CGPoint offset) {
    // A null child or a missing array adds nothing, not even the child itself.
    if (!child || !parallaxArray_) return;
    auto entry = CGPointObject::pointWithCGPoint(ratio, offset);
    entry->setChild(child);
    objArrayAppend(parallaxArray_, entry.get());

    const CGPoint p = position();
    child->setPosition(ccp(p.x * ratio.x + offset.x, p.y * ratio.y + offset.y));
    CCNode::addChild(child, z, child->tag());
    needsPlacing_ = true;
}

void CCParallaxNode::addChild(CCNode* /*child*/, long /*z*/, long /*tag*/) {}

void CCParallaxNode::removeChild(CCNode* child, bool cleanup) {
    if (parallaxArray_) {
        // Drops the first entry that names this child, if there is one; the node removes the child
        // either way.
        for (std::uint64_t i = 0; i < parallaxArray_->count; ++i) {
            if (static_cast<CGPointObject*>(parallaxArray_->items[i].object)->child() == child) {
                objArrayRemoveAt(parallaxArray_, i);
                break;
            }
        }
    }
    CCNode::removeChild(child, cleanup);
}

void CCParallaxNode::removeAllChildrenWithCleanup(bool cleanup) {
    if (parallaxArray_) objArrayRemoveAllObjects(parallaxArray_);
    CCNode::removeAllChildrenWithCleanup(cleanup);
}

CGPoint CCParallaxNode::absolutePosition_() const {
    CGPoint sum = position();
    for (const CCNode* node = parent(); node; node = node->parent()) {
        sum.x += node->position().x;
        sum.y += node->position().y;
    }
    return sum;
}

void CCParallaxNode::visit() {
    const CGPoint p = absolutePosition_();
    if (needsPlacing_ || p.x != lastPosition_.x || p.y != lastPosition_.y) {
        for (std::uint64_t i = 0; parallaxArray_ && i < parallaxArray_->count; ++i) {
            const auto* entry = static_cast<CGPointObject*>(parallaxArray_->items[i].object);
            const CGPoint ratio = entry->ratio(), offset = entry->offset();
            // This is the position in the node's space that shows the child at p × ratio + offset:
            // with p.x = 100, ratio 0.5 and offset 0, x = 50 − 100 = −50, which shows at 100 − 50
            // = 50.
            const auto x = static_cast<float>(p.x * ratio.x - p.x + offset.x);
            const auto y = static_cast<float>(p.y * ratio.y - p.y + offset.y);
            entry->child()->setPosition(ccp(x, y));
        }
        lastPosition_ = p;
        needsPlacing_ = false;
    }
    CCNode::visit();
}
