#pragma once
// The base of everything the engine draws: a node with a position, anchor,
// size, scale, rotation, skew and z order in its parent's space, an ordered
// list of children that it owns, and a parent that it does not. Nodes run
// actions and timers through the action manager and scheduler they take at
// `init`, and learn through onEnter/onExit when they join or leave the
// running scene.

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "engine/core/CCArray.h"
#include "engine/core/CCObject.h"
#include "engine/core/CCScheduler.h"
#include "engine/core/CCSelector.h"
#include "engine/core/ccBlockPool.h"
#include "engine/core/ccRedraw.h"
#include "engine/core/ccTypes.h"

class CCAction;
class CCActionManager;
class CCCamera;
class CCGLProgram;
class CCGridBase;
class CCTouch;

// The tag of a node or action that has none.
inline constexpr long CCTagInvalid = -1;

// Nodes start on a cache line, so that their hot fields (below) share as few
// lines as they can.
class alignas(64) CCNode : public CCObject {
public:
    // Out of line, as are the destructor and the setters that hold a grid or
    // a program: this header only names the classes the node holds
    // references to, and a reference's release needs the whole class.
    CCNode();

    // Nodes are made by the thousand and walked every frame: they come from
    // a pool that keeps nodes made one after another side by side.
    static void* operator new(std::size_t size, std::align_val_t alignment) {
        return ccPooledNew(size, alignment);
    }
    static void operator delete(void* node, std::size_t size, std::align_val_t alignment) noexcept {
        ccPooledDelete(node, size, alignment);
    }

    CC_CONSTRUCTOR(CCNode, node)
    // The table's defaults, then the shared action manager and scheduler.
    virtual bool init();
    // Stops the node's actions and timers for good, and its children's.
    virtual void cleanup();
    std::string description() const override;

    // ---- geometry (every setter but setVertexZ marks the transform dirty) ----
    float rotation() const noexcept { return rotationX_; }
    virtual void setRotation(float degrees);
    float rotationX() const noexcept { return rotationX_; }
    virtual void setRotationX(float degrees);
    float rotationY() const noexcept { return rotationY_; }
    virtual void setRotationY(float degrees);
    float scale() const noexcept { return scaleX_; }
    virtual void setScale(float scale);
    float scaleX() const noexcept { return scaleX_; }
    virtual void setScaleX(float scale);
    float scaleY() const noexcept { return scaleY_; }
    virtual void setScaleY(float scale);
    float skewX() const noexcept { return skewX_; }
    virtual void setSkewX(float degrees);
    float skewY() const noexcept { return skewY_; }
    virtual void setSkewY(float degrees);
    float vertexZ() const noexcept { return vertexZ_; }
    virtual void setVertexZ(float vertexZ);
    CGPoint position() const noexcept { return position_; }
    // Inline: moving sprites call it through their own override every frame.
    virtual void setPosition(CGPoint position) {
        position_ = position;
        markTransformDirty();
    }
    CGPoint anchorPoint() const noexcept { return anchorPoint_; }
    virtual void setAnchorPoint(CGPoint anchorPoint);
    CGPoint anchorPointInPoints() const noexcept { return anchorPointInPoints_; }
    virtual CGSize contentSize() const { return contentSize_; }
    virtual void setContentSize(CGSize size);
    bool ignoreAnchorPointForPosition() const noexcept { return ignoreAnchorPointForPosition_; }
    virtual void setIgnoreAnchorPointForPosition(bool ignore);
    // Older names: a relative anchor point is one that is not ignored.
    bool isRelativeAnchorPoint() const noexcept { return !ignoreAnchorPointForPosition(); }
    void setIsRelativeAnchorPoint(bool relative) { setIgnoreAnchorPointForPosition(!relative); }
    // The content rectangle in the parent's space (the upright box of its corners).
    CGRect boundingBox();

    // ---- plain properties ----
    bool visible() const noexcept { return visible_; }
    virtual void setVisible(bool visible) {
        visible_ = visible;
        engine::markNeedsRedraw();
    }
    CCNode* parent() const noexcept { return parent_; }
    void setParent(CCNode* parent) noexcept { parent_ = parent; }
    long zOrder() const noexcept { return zOrder_; }
    // Stores z and has the parent re-sort its children at the next visit.
    void setZOrder(long z);
    // Stores z only.
    void _setZOrder(long z) noexcept { zOrder_ = z; }
    long tag() const noexcept { return tag_; }
    void setTag(long tag) noexcept { tag_ = tag; }
    bool isRunning() const noexcept { return isRunning_; }
    void* userData() const noexcept { return userData_; }
    void setUserData(void* data) noexcept { userData_ = data; }
    CCObject* userObject() const noexcept { return userObject_.get(); }
    void setUserObject(CCObject* object) { userObject_ = retainRef(object); }
    CCGridBase* grid() const noexcept { return grid_.get(); }
    void setGrid(CCGridBase* grid);
    CCGLProgram* shaderProgram() const noexcept { return shaderProgram_.get(); }
    void setShaderProgram(CCGLProgram* program);
    std::int32_t glServerState() const noexcept { return glServerState_; }
    void setGlServerState(std::int32_t state) noexcept { glServerState_ = state; }
    std::uint64_t orderOfArrival() const noexcept { return orderOfArrival_; }
    void setOrderOfArrival(std::uint64_t order) noexcept { orderOfArrival_ = order; }
    // Made on the first request and kept.
    CCCamera* camera();

    // ---- children ----
    // Null until the first child arrives.
    CCArray* children() const noexcept { return children_.get(); }
    // Every addition ends here; a subclass that overrides it adds
    // `using CCNode::addChild;` to keep the shorter forms.
    virtual void addChild(CCNode* child, long z, long tag);
    void addChild(CCNode* child, long z);
    void addChild(CCNode* child);
    CCNode* getChildByTag(long tag) const;
    virtual void removeChild(CCNode* child, bool cleanup);
    void removeChild(CCNode* child) { removeChild(child, true); }
    void removeChildByTag(long tag, bool cleanup);
    void removeChildByTag(long tag) { removeChildByTag(tag, true); }
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    // Trusts that `child` is one of the children.
    virtual void reorderChild(CCNode* child, long z);
    virtual void sortAllChildren();
    // Whether the children wait to be sorted at the next visit. Sprites and
    // batch nodes keep their own sorting and set it themselves.
    bool isReorderChildDirty() const noexcept { return isReorderChildDirty_; }
    void setReorderChildDirty(bool dirty) noexcept { isReorderChildDirty_ = dirty; }

    // ---- drawing ----
    // Draws the node in its own space; nothing in the base.
    virtual void draw() {}
    // Whether the sprite quads waiting in the batch (engine/gl/ccQuadBatch.h)
    // must be drawn before draw() runs, so the tree's order holds whatever GL
    // that draw calls: yes for every node but a sprite (which queues its own
    // quad) and the engine's containers that draw nothing themselves (the
    // node, layer, scene, menu and menu-item classes as they are, not their
    // subclasses). A sprite subclass that paints with GL of its own answers
    // true.
    virtual bool drawNeedsQuadsDrawn() const;
    virtual void visit();
    // Multiplies the current matrix by the node-to-parent transform (and the camera).
    void transform();
    void transformAncestors();

    // ---- spaces ----
    CGAffineTransform nodeToParentTransform();
    CGAffineTransform parentToNodeTransform();
    CGAffineTransform nodeToWorldTransform();
    CGAffineTransform worldToNodeTransform();
    CGPoint convertToNodeSpace(CGPoint worldPoint);
    CGPoint convertToWorldSpace(CGPoint nodePoint);
    CGPoint convertToNodeSpaceAR(CGPoint worldPoint);
    CGPoint convertToWorldSpaceAR(CGPoint nodePoint);
    CGPoint convertToWindowSpace(CGPoint nodePoint);
    // A touch's location in its view, turned into GL coordinates by the
    // director (engine::context().convertToGL), then into the node's space
    // (from its lower left corner, or from its anchor point for the AR form).
    // A null touch gives the conversion of the zero point.
    CGPoint convertTouchToNodeSpace(const CCTouch* touch);
    CGPoint convertTouchToNodeSpaceAR(const CCTouch* touch);

    // ---- life cycle ----
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // The per-frame update of `scheduleUpdate`; nothing in the base.
    virtual void update(double dt);

    // ---- actions ----
    CCActionManager* actionManager() const noexcept { return actionManager_.get(); }
    void setActionManager(CCActionManager* manager);
    // Registered paused while the node is not running. Returns the action.
    CCAction* runAction(CCAction* action);
    void stopAllActions();
    void stopAction(CCAction* action);
    void stopActionByTag(long tag);
    CCAction* getActionByTag(long tag) const;
    std::uint64_t numberOfRunningActions() const;

    // ---- scheduling ----
    CCScheduler* scheduler() const noexcept { return scheduler_.get(); }
    void setScheduler(CCScheduler* scheduler);
    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    void scheduleUpdateWithPriority(long priority);
    void unscheduleUpdate();
    // Selectors receive the seconds since their previous firing. The selector
    // is one of the node's own class (`schedule(&Ball::glow)` on a Ball);
    // another class's throws CCException("CCNode", ...).
    void schedule(SEL_SCHEDULE selector) { schedule(selector, 0, CCTimerRepeatForever, 0); }
    void schedule(SEL_SCHEDULE selector, double interval) {
        schedule(selector, interval, CCTimerRepeatForever, 0);
    }
    void schedule(SEL_SCHEDULE selector, double interval, std::uint32_t repeat, double delay);
    void scheduleOnce(SEL_SCHEDULE selector, double delay) { schedule(selector, 0, 0, delay); }
    void unschedule(SEL_SCHEDULE selector);
    void unscheduleAllSelectors();
    void resumeSchedulerAndActions();
    void pauseSchedulerAndActions();

protected:
    ~CCNode() override;

    // A word a subclass may use for per-frame state its container keeps
    // outside the node (a batched sprite's record): it lies beside the
    // position, so moving the node touches one cache line of it.
    void* containerSlot() const noexcept { return containerSlot_; }
    void setContainerSlot(void* slot) noexcept { containerSlot_ = slot; }

    // Calls `f` on each child in array order, holding the child for the call
    // and reading the count afresh, so a child may leave during its own call.
    template <class F> void forEachChild(F&& f) {
        if (!children_) return;
        for (std::uint64_t i = 0; i < children_->count(); ++i) {
            RefPtr<CCNode> child = retainRef(static_cast<CCNode*>(children_->objectAtIndex(i)));
            f(child.get());
        }
    }

private:
    // Every change of geometry passes here, and shows in the next frame.
    void markTransformDirty() noexcept {
        isTransformDirty_ = isInverseDirty_ = true;
        engine::markNeedsRedraw();
    }
    void drawInTreeOrder();
    void childrenAlloc();
    void insertChild(CCNode* child, long z);
    void detachChild(CCNode* child, bool cleanup);

    // What a moving node touches every frame comes first and together: the
    // geometry, the container's slot, the flags and the position fill the
    // object's first 64 bytes (the first field shares the reference count's
    // word), the cached transform and the anchor the next 64 (skew, rarely
    // set, waits further on), so moving a batched sprite touches the first
    // line only and rebuilding a node's transform the first two.
    float rotationX_ = 0, rotationY_ = 0;
    float scaleX_ = 1, scaleY_ = 1;
    float vertexZ_ = 0;
    void* containerSlot_ = nullptr;
    bool isTransformDirty_ = true;
    bool isInverseDirty_ = true;
    bool visible_ = true;
    bool ignoreAnchorPointForPosition_ = false;
    bool isRunning_ = false;
    bool isReorderChildDirty_ = false;
    CGPoint position_;
    CGAffineTransform transform_;
    CGPoint anchorPointInPoints_;
    CCNode* parent_ = nullptr;
    CGPoint anchorPoint_;
    CGSize contentSize_;
    CGAffineTransform inverse_;
    float skewX_ = 0, skewY_ = 0;
    RefPtr<CCCamera> camera_;
    RefPtr<CCGridBase> grid_;
    long zOrder_ = 0;
    RefPtr<CCArray> children_;
    long tag_ = CCTagInvalid;
    void* userData_ = nullptr;
    RefPtr<CCObject> userObject_;
    RefPtr<CCGLProgram> shaderProgram_;
    std::int32_t glServerState_ = 0;
    std::uint64_t orderOfArrival_ = 0;
    RefPtr<CCScheduler> scheduler_;
    RefPtr<CCActionManager> actionManager_;
};
