/*
 * The base of the scene tree. Each node keeps its children in a `CCArray` that is sorted lazily,
 * by z-order and then by order of arrival, just before a visit. `visit` pushes the matrix and
 * applies this node's transform. It then visits the children with negative z, draws the node
 * itself, and visits the remaining children. The node-to-parent transform and its inverse are
 * cached behind dirty flags that the geometry setters raise. The enter, exit and cleanup callbacks
 * spread to every child. Actions and timers are forwarded to the shared action manager and
 * scheduler that `init` takes from the engine context.
 */
#include "engine/nodes/CCNode.h"

#include <cmath>
#include <typeinfo>

#include "engine/actions/CCActionManager.h"
#include "engine/core/CCTouch.h"
#include "engine/core/ccAngles.h"
#include "engine/core/ccEngineContext.h"
#include "engine/core/ccFormat.h"
#include "engine/core/ccThreadCheck.h"
#include "engine/effects/CCGrid.h"
#include "engine/gl/CCCamera.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccQuadBatch.h"
#include "engine/menus/CCMenu.h"
#include "engine/menus/CCMenuItem.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCNodeRGBA.h"
#include "engine/nodes/CCScene.h"

namespace {

// Shared by every node; hands out 1, 2, 3... and only grows.
std::uint64_t globalOrderOfArrival = 1;

// −π/180 and π/180 as the single-precision constants the transform uses.
using engine::kDegreesToRadians;
using engine::kMinusDegreesToRadians;

} // namespace

CCNode::CCNode() = default;

// Without this, `actionManager_` and `scheduler_` stay null, and every action and scheduling call
// below quietly does nothing.
bool CCNode::init() {
    const engine::Context& shared = engine::context();
    setActionManager(shared.actionManager);
    setScheduler(shared.scheduler);
    return true;
}

CCNode::~CCNode() {
    // The children outlive their parent only if someone else holds them.
    if (children_)
        for (CCObject* child : *children_)
            static_cast<CCNode*>(child)->parent_ = nullptr;
}

std::string CCNode::description() const {
    return ccFormat("<%s = %p | Tag = %ld>", className().c_str(), static_cast<const void*>(this), tag_);
}

// ---- geometry ---------------------------------------------------------------

void CCNode::setRotation(float degrees) {
    // Both angles are set: `rotationX_` drives the second column of the matrix and `rotationY_`
    // the first, so equal values give a plain rotation.
    rotationX_ = rotationY_ = degrees;
    markTransformDirty();
}

void CCNode::setRotationX(float degrees) {
    rotationX_ = degrees;
    markTransformDirty();
}

void CCNode::setRotationY(float degrees) {
    rotationY_ = degrees;
    markTransformDirty();
}

void CCNode::setScale(float scale) {
    scaleX_ = scaleY_ = scale;
    markTransformDirty();
}

void CCNode::setScaleX(float scale) {
    scaleX_ = scale;
    markTransformDirty();
}

void CCNode::setScaleY(float scale) {
    scaleY_ = scale;
    markTransformDirty();
}

void CCNode::setSkewX(float degrees) {
    skewX_ = degrees;
    markTransformDirty();
}

void CCNode::setSkewY(float degrees) {
    skewY_ = degrees;
    markTransformDirty();
}

void CCNode::setVertexZ(float vertexZ) {
    // Applied at every `transform`, never cached.
    vertexZ_ = vertexZ;
    engine::markNeedsRedraw();
}

void CCNode::setAnchorPoint(CGPoint anchorPoint) {
    // An unchanged value returns early, so the cached transform stays valid.
    if (CGPointEqualToPoint(anchorPoint, anchorPoint_)) return;
    anchorPoint_ = anchorPoint;
    // For example, a size of 100×50 with anchor (0.5, 0.5) gives (50, 25).
    anchorPointInPoints_ = {contentSize_.width * anchorPoint_.x, contentSize_.height * anchorPoint_.y};
    markTransformDirty();
}

void CCNode::setContentSize(CGSize size) {
    if (CGSizeEqualToSize(size, contentSize_)) return;
    contentSize_ = size;
    // The anchor in points depends on the size, so it is recomputed here too.
    anchorPointInPoints_ = {contentSize_.width * anchorPoint_.x, contentSize_.height * anchorPoint_.y};
    markTransformDirty();
}

void CCNode::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignore == ignoreAnchorPointForPosition_) return;
    ignoreAnchorPointForPosition_ = ignore;
    markTransformDirty();
}

CGRect CCNode::boundingBox() {
    const CGRect rect = {{0, 0}, contentSize_};
    return CGRectApplyAffineTransform(rect, nodeToParentTransform());
}

void CCNode::setZOrder(long z) {
    // The parent stores the new value itself: a parent that skips unchanged
    // values (sprites, batch nodes) must still see the old one.
    if (parent_)
        parent_->reorderChild(this, z);
    else
        _setZOrder(z);
}

void CCNode::setGrid(CCGridBase* grid) {
    grid_ = retainRef(grid);
    engine::markNeedsRedraw();
}

void CCNode::setShaderProgram(CCGLProgram* program) {
    shaderProgram_ = retainRef(program);
    engine::markNeedsRedraw();
}

CCCamera* CCNode::camera() {
    // Created on first use. `transform` applies a camera only when one exists, so calling this
    // turns camera handling on.
    if (!camera_) camera_ = makeInit<CCCamera>(&CCCamera::init);
    return camera_.get();
}

// ---- children -----------------------------------------------------------------

void CCNode::childrenAlloc() {
    // The array is created only when the first child is added.
    children_ = CCArray::arrayWithCapacity(4);
}

void CCNode::insertChild(CCNode* child, long z) {
    // Appending may break the order, so a sort is left pending for the next visit.
    isReorderChildDirty_ = true;
    engine::markNeedsRedraw();
    children_->addObject(child);
    // `_setZOrder` stores the value directly, without going through any parent's `reorderChild`.
    child->_setZOrder(z);
}

void CCNode::addChild(CCNode* child, long z, long tag) {
    CC_ASSERT_MAIN_THREAD();
    if (!child) return;
    if (!children_) childrenAlloc();
    insertChild(child, z);
    child->setTag(tag);
    child->setParent(this);
    // The arrival stamp breaks ties in z. If A and then B are added with z 0, A gets the smaller
    // stamp and is drawn under B.
    child->setOrderOfArrival(globalOrderOfArrival++);
    // When this node is already running, the child enters at once. The RefPtr keeps it alive even
    // if its callbacks remove it.
    if (isRunning_) {
        RefPtr<CCNode> entering = retainRef(child);
        entering->onEnter();
        entering->onEnterTransitionDidFinish();
    }
}

void CCNode::addChild(CCNode* child, long z) {
    // Keeps the child's own tag.
    if (child) addChild(child, z, child->tag());
}

void CCNode::addChild(CCNode* child) {
    if (child) addChild(child, child->zOrder(), child->tag());
}

// Returns the first match in array order, which after a sort is the drawing order.
CCNode* CCNode::getChildByTag(long tag) const {
    if (!children_) return nullptr;
    for (CCObject* o : *children_) {
        auto* child = static_cast<CCNode*>(o);
        if (child->tag() == tag) return child;
    }
    return nullptr;
}

void CCNode::removeChild(CCNode* child, bool cleanup) {
    CC_ASSERT_MAIN_THREAD();
    // A node that is not a child of this one is ignored.
    if (!child || !children_ || !children_->containsObject(child)) return;
    detachChild(child, cleanup);
}

void CCNode::removeChildByTag(long tag, bool cleanup) {
    if (CCNode* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void CCNode::detachChild(CCNode* child, bool doCleanup) {
    // Held until it has left the array: its own callbacks may remove it too.
    RefPtr<CCNode> leaving = retainRef(child);
    // The exit callbacks run only while this node is running, mirroring `addChild`.
    if (isRunning_) {
        leaving->onExitTransitionDidStart();
        leaving->onExit();
    }
    if (doCleanup) leaving->cleanup();
    // The parent link is cleared before the array lets go, since that may drop the array's
    // reference.
    leaving->setParent(nullptr);
    children_->removeObject(child);
    engine::markNeedsRedraw();
}

void CCNode::removeAllChildrenWithCleanup(bool cleanup) {
    CC_ASSERT_MAIN_THREAD();
    if (!children_) return;
    // Every child is exited, cleaned and unlinked first; the array is then emptied in one step.
    forEachChild([&](CCNode* child) {
        if (isRunning_) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->setParent(nullptr);
    });
    children_->removeAllObjects();
    engine::markNeedsRedraw();
}

void CCNode::removeFromParentAndCleanup(bool cleanup) {
    // A node with no parent does nothing.
    if (parent_) parent_->removeChild(this, cleanup);
}

void CCNode::reorderChild(CCNode* child, long z) {
    CC_ASSERT_MAIN_THREAD();
    isReorderChildDirty_ = true;
    engine::markNeedsRedraw();
    // A fresh stamp puts the reordered child above the siblings that already share its z.
    child->setOrderOfArrival(globalOrderOfArrival++);
    child->_setZOrder(z);
}

void CCNode::sortAllChildren() {
    if (!isReorderChildDirty_) return;
    if (!children_) {
        isReorderChildDirty_ = false;
        return;
    }
    // Insertion sort by (zOrder, orderOfArrival): slots move, references stay.
    ccArray* a = children_->data();
    auto before = [](const CCNode* x, const CCNode* y) {
        return x->zOrder_ < y->zOrder_ ||
               (x->zOrder_ == y->zOrder_ && x->orderOfArrival_ < y->orderOfArrival_);
    };
    for (std::uint64_t i = 1; i < a->count; ++i) {
        const ccArray::Slot moving = a->items[i];
        const auto* node = static_cast<const CCNode*>(moving.object);
        std::uint64_t j = i;
        for (; j > 0 && before(node, static_cast<const CCNode*>(a->items[j - 1].object)); --j)
            a->items[j] = a->items[j - 1];
        a->items[j] = moving;
    }
    isReorderChildDirty_ = false;
}

// ---- drawing --------------------------------------------------------------------

void CCNode::visit() {
    // An invisible node skips its whole subtree, children included.
    if (!visible_) return;
    matrixModePush();
    if (grid_ && grid_->active()) grid_->beforeDraw();
    transform();
    if (children_) {
        sortAllChildren();
        // `i` is shared by both loops: children before the first with z ≥ 0 are drawn under this
        // node, and the rest over it.
        std::uint64_t i = 0;
        // Each child is held for its own visit, and the count read afresh.
        for (; i < children_->count(); ++i) {
            RefPtr<CCNode> child = retainRef(static_cast<CCNode*>(children_->objectAtIndex(i)));
            // The array is sorted, so the first non-negative z ends the negative run.
            if (child->zOrder() >= 0) break;
            child->visit();
        }
        drawInTreeOrder();
        for (; i < children_->count(); ++i) {
            RefPtr<CCNode> child = retainRef(static_cast<CCNode*>(children_->objectAtIndex(i)));
            child->visit();
        }
    } else {
        drawInTreeOrder();
    }
    // After a visit the stamp is zero. At the next sort this node therefore goes before same-z
    // siblings that were added or reordered since, because those carry fresh stamps.
    orderOfArrival_ = 0;
    // The grid is handled only while it is active, matching the `beforeDraw` call above.
    if (grid_ && grid_->active()) grid_->afterDraw(this);
    matrixModePop();
}

void CCNode::drawInTreeOrder() {
    // Sprites before this node wait in the batch: a draw calling GL directly
    // would otherwise land under them.
    if (drawNeedsQuadsDrawn()) ccgl::flushQuadBatch();
    draw();
}

bool CCNode::drawNeedsQuadsDrawn() const {
    // Containers that draw nothing would only split runs of sprites; a
    // subclass of theirs may draw, so only the classes themselves pass.
    const std::type_info& type = typeid(*this);
    return !(type == typeid(CCNode) || type == typeid(CCNodeRGBA) || type == typeid(CCLayer) ||
             type == typeid(CCLayerRGBA) || type == typeid(CCLayerMultiplex) || type == typeid(CCScene) ||
             type == typeid(CCMenu) || type == typeid(CCMenuItemLabel) ||
             type == typeid(CCMenuItemAtlasFont) || type == typeid(CCMenuItemFont) ||
             type == typeid(CCMenuItemSprite) || type == typeid(CCMenuItemImage) ||
             type == typeid(CCMenuItemToggle));
}

void CCNode::transform() {
    const CGAffineTransform t = nodeToParentTransform();
    // The affine transform becomes a 4×4 matrix, and element 14, its z translation, takes
    // `vertexZ_`.
    kmMat4 m;
    affineTransformToGLMatrix(&t, &m);
    m.mat[14] = vertexZ_;
    matrixModeMultiply(&m);

    // The camera is placed about the anchor point and is skipped while an active grid is drawing.
    // With an anchor at (50, 25), the matrix moves to (50, 25), locates the camera, and moves
    // back.
    if (camera_ && !(grid_ && grid_->active())) {
        const bool translate = anchorPointInPoints_.x != 0 || anchorPointInPoints_.y != 0;
        const auto ax = static_cast<float>(anchorPointInPoints_.x);
        const auto ay = static_cast<float>(anchorPointInPoints_.y);
        if (translate) matrixModeTranslate(ax, ay, 0);
        camera_->locate();
        if (translate) matrixModeTranslate(-ax, -ay, 0);
    }
}

void CCNode::transformAncestors() {
    // Recursing first multiplies the transforms from the root down to the parent, in that order.
    if (!parent_) return;
    parent_->transformAncestors();
    parent_->transform();
}

// ---- spaces -------------------------------------------------------------------------

CGAffineTransform CCNode::nodeToParentTransform() {
    // The cached matrix is reused until a setter marks it dirty.
    if (!isTransformDirty_) return transform_;

    const double ax = anchorPointInPoints_.x, ay = anchorPointInPoints_.y;
    const bool hasAnchor = ax != 0 || ay != 0;
    auto x = static_cast<float>(position_.x);
    auto y = static_cast<float>(position_.y);
    // With the anchor ignored, the position is the lower-left corner. The anchor is added here and
    // subtracted again below. For example, position (10, 10) with anchor (50, 25) gives x 60, and
    // then 10 again.
    if (ignoreAnchorPointForPosition_) {
        x = static_cast<float>(x + ax);
        y = static_cast<float>(y + ay);
    }

    float cx = 1, sx = 0, cy = 1, sy = 0;
    if (rotationX_ != 0 || rotationY_ != 0) {
        // Degrees are negated, so positive angles turn clockwise. At 90° this gives a 0, b −1, c
        // 1, d 0, which maps (1, 0) to (0, −1).
        const float rx = rotationX_ * kMinusDegreesToRadians;
        const float ry = rotationY_ * kMinusDegreesToRadians;
        cx = std::cos(rx);
        sx = std::sin(rx);
        cy = std::cos(ry);
        sy = std::sin(ry);
    }
    // The first column is scaled by `scaleX_` and the second by `scaleY_`.
    const float a = cy * scaleX_, b = sy * scaleX_, c = -sx * scaleY_, d = cx * scaleY_;

    const bool needsSkew = skewX_ != 0 || skewY_ != 0;
    if (!needsSkew && hasAnchor) {
        // The anchor's move to the origin, folded into the translation.
        x = static_cast<float>(x + (-ax * a - ay * c));
        y = static_cast<float>(y + (-ax * b - ay * d));
    }
    transform_ = CGAffineTransformMake(a, b, c, d, x, y);

    if (needsSkew) {
        // The skew is applied before rotation and scale. With skew, the anchor offset is
        // translated afterwards instead of folded into x and y.
        const CGAffineTransform skew = CGAffineTransformMake(1, std::tan(skewY_ * kDegreesToRadians),
                                                             std::tan(skewX_ * kDegreesToRadians), 1, 0, 0);
        transform_ = CGAffineTransformConcat(skew, transform_);
        if (hasAnchor) transform_ = CGAffineTransformTranslate(transform_, -ax, -ay);
    }
    isTransformDirty_ = false;
    return transform_;
}

CGAffineTransform CCNode::parentToNodeTransform() {
    if (isInverseDirty_) {
        // The inverse has its own dirty flag and is computed only when asked for.
        inverse_ = CGAffineTransformInvert(nodeToParentTransform());
        isInverseDirty_ = false;
    }
    return inverse_;
}

CGAffineTransform CCNode::nodeToWorldTransform() {
    CGAffineTransform t = nodeToParentTransform();
    // The node's own transform comes first, then each ancestor's up to the root.
    for (CCNode* p = parent_; p; p = p->parent_)
        t = CGAffineTransformConcat(t, p->nodeToParentTransform());
    return t;
}

CGAffineTransform CCNode::worldToNodeTransform() {
    // Not cached: the inverse is computed anew on every call.
    return CGAffineTransformInvert(nodeToWorldTransform());
}

CGPoint CCNode::convertToNodeSpace(CGPoint worldPoint) {
    return CGPointApplyAffineTransform(worldPoint, worldToNodeTransform());
}

CGPoint CCNode::convertToWorldSpace(CGPoint nodePoint) {
    return CGPointApplyAffineTransform(nodePoint, nodeToWorldTransform());
}

CGPoint CCNode::convertToNodeSpaceAR(CGPoint worldPoint) {
    const CGPoint p = convertToNodeSpace(worldPoint);
    // The result is relative to the anchor: with the anchor at (50, 25), node point (60, 30) gives
    // (10, 5).
    return {p.x - anchorPointInPoints_.x, p.y - anchorPointInPoints_.y};
}

CGPoint CCNode::convertToWorldSpaceAR(CGPoint nodePoint) {
    return convertToWorldSpace({nodePoint.x + anchorPointInPoints_.x, nodePoint.y + anchorPointInPoints_.y});
}

CGPoint CCNode::convertToWindowSpace(CGPoint nodePoint) {
    const CGPoint world = convertToWorldSpace(nodePoint);
    const auto& toUI = engine::context().convertToUI;
    // Without a converter in the context the result is (0, 0).
    return toUI ? toUI(world) : CGPointZero;
}

namespace {

CGPoint touchInGL(const CCTouch* touch) {
    const auto& toGL = engine::context().convertToGL;
    // A null touch, or no converter, gives (0, 0).
    return touch && toGL ? toGL(touch->locationInView()) : CGPointZero;
}

} // namespace

CGPoint CCNode::convertTouchToNodeSpace(const CCTouch* touch) {
    return convertToNodeSpace(touchInGL(touch));
}

CGPoint CCNode::convertTouchToNodeSpaceAR(const CCTouch* touch) {
    return convertToNodeSpaceAR(touchInGL(touch));
}

// ---- life cycle ------------------------------------------------------------------------

void CCNode::onEnter() {
    // The children enter before this node resumes and marks itself running. `onExit` does the
    // reverse: it pauses itself first and then exits the children.
    forEachChild([](CCNode* child) { child->onEnter(); });
    resumeSchedulerAndActions();
    isRunning_ = true;
}

void CCNode::onEnterTransitionDidFinish() {
    forEachChild([](CCNode* child) { child->onEnterTransitionDidFinish(); });
}

void CCNode::onExitTransitionDidStart() {
    forEachChild([](CCNode* child) { child->onExitTransitionDidStart(); });
}

void CCNode::onExit() {
    pauseSchedulerAndActions();
    isRunning_ = false;
    forEachChild([](CCNode* child) { child->onExit(); });
}

void CCNode::cleanup() {
    // Clears actions and timers throughout the subtree, not just pausing them.
    stopAllActions();
    unscheduleAllSelectors();
    forEachChild([](CCNode* child) { child->cleanup(); });
}

void CCNode::update(double /*dt*/) {}

// ---- actions ------------------------------------------------------------------------------

void CCNode::setActionManager(CCActionManager* manager) {
    if (manager == actionManager_.get()) return;
    // Actions on the old manager are dropped, not moved to the new one.
    if (actionManager_) actionManager_->removeAllActionsFromTarget(this);
    actionManager_ = retainRef(manager);
}

CCAction* CCNode::runAction(CCAction* action) {
    // Added paused when the node is not running; `onEnter` resumes them.
    if (actionManager_ && action) actionManager_->addAction(action, this, !isRunning_);
    return action;
}

void CCNode::stopAllActions() {
    if (actionManager_) actionManager_->removeAllActionsFromTarget(this);
}

void CCNode::stopAction(CCAction* action) {
    if (actionManager_) actionManager_->removeAction(action);
}

void CCNode::stopActionByTag(long tag) {
    if (actionManager_) actionManager_->removeActionByTag(tag, this);
}

CCAction* CCNode::getActionByTag(long tag) const {
    return actionManager_ ? actionManager_->getActionByTag(tag, this) : nullptr;
}

std::uint64_t CCNode::numberOfRunningActions() const {
    return actionManager_ ? actionManager_->numberOfRunningActionsInTarget(this) : 0;
}

// ---- scheduling -----------------------------------------------------------------------------

void CCNode::setScheduler(CCScheduler* scheduler) {
    if (scheduler == scheduler_.get()) return;
    // Timers on the old scheduler are dropped, not moved.
    if (scheduler_) scheduler_->unscheduleAllForTarget(this);
    scheduler_ = retainRef(scheduler);
}

void CCNode::scheduleUpdateWithPriority(long priority) {
    // Scheduled paused when the node is not running, for the same reason as actions.
    if (scheduler_) scheduler_->scheduleUpdateForTarget(this, priority, !isRunning_);
}

void CCNode::unscheduleUpdate() {
    if (scheduler_) scheduler_->unscheduleUpdateForTarget(this);
}

void CCNode::schedule(SEL_SCHEDULE selector, double interval, std::uint32_t repeat, double delay) {
    // The node's own class is known only now: a selector of another class
    // would be called on an object that does not have it.
    if (!selector.accepts(this))
        throw CCException("CCNode", std::string("schedule: the selector is not one of ") + className());
    if (scheduler_) scheduler_->addTimer(selector, this, interval, repeat, delay, !isRunning_);
}

void CCNode::unschedule(SEL_SCHEDULE selector) {
    // A null selector is ignored.
    if (selector && scheduler_) scheduler_->removeTimer(selector, this);
}

void CCNode::unscheduleAllSelectors() {
    if (scheduler_) scheduler_->unscheduleAllForTarget(this);
}

void CCNode::resumeSchedulerAndActions() {
    if (scheduler_) scheduler_->resumeTarget(this);
    if (actionManager_) actionManager_->resumeTarget(this);
}

void CCNode::pauseSchedulerAndActions() {
    if (scheduler_) scheduler_->pauseTarget(this);
    if (actionManager_) actionManager_->pauseTarget(this);
}
