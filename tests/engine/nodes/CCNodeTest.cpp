/*
 * Checks CCNode apart from its life cycle: child order by z and arrival, tags and removal, the
 * node-to-parent transform (rotation, anchor, scale, skew and caching), and conversions between
 * node, world, window and touch coordinates. It also covers the bounding box, the matrices that
 * visit builds, grid wrapping, description, and allocation from the shared block pool. DrawProbe
 * logs its name when drawn and keeps the model-view matrix it was drawn with. The fixture resets
 * model-view to identity, so the captured matrices hold only the nodes' own transforms, and
 * drawOrder() visits root and returns the names in draw order.
 */
#include "engine/nodes/CCNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/CCTouch.h"
#include "engine/core/ccEngineContext.h"
#include "engine/effects/CCGrid.h"
#include "engine/gl/MatrixStack.h"
#include "tests/engine/core/EngineFixture.h"

namespace {

using Log = std::vector<std::string>;

// Logs its name when drawn and keeps the model-view matrix it was drawn with.
class DrawProbe : public CCNode {
public:
    static RefPtr<DrawProbe> make(Log* log, std::string name) {
        auto node = makeInit<DrawProbe>(&DrawProbe::init);
        node->log_ = log;
        node->name_ = std::move(name);
        return node;
    }
    void draw() override {
        log_->push_back(name_);
        // Takes the top of the model-view stack, which visit has built from every ancestor's
        // transform by the time draw runs.
        matrixModeGetTop(kMatrixModeModelView, &drawnWith);
        if (onDraw) onDraw();
    }
    kmMat4 drawnWith;
    std::function<void()> onDraw;

private:
    Log* log_ = nullptr;
    std::string name_;
};

class NodeTest : public EngineFixture {
protected:
    NodeTest() {
        matrixModeSelect(kMatrixModeModelView);
        matrixModeLoadIdentity();
    }
    RefPtr<DrawProbe> probe(const std::string& name) { return DrawProbe::make(&log, name); }
    Log drawOrder() {
        log.clear();
        root->visit();
        return log;
    }

    Log log;
    RefPtr<DrawProbe> root = probe("root");
};

void expectTransform(const CGAffineTransform& t, double a, double b, double c, double d, double tx, double ty,
                     double tolerance = 0) {
    EXPECT_NEAR(t.a, a, tolerance);
    EXPECT_NEAR(t.b, b, tolerance);
    EXPECT_NEAR(t.c, c, tolerance);
    EXPECT_NEAR(t.d, d, tolerance);
    EXPECT_NEAR(t.tx, tx, tolerance);
    EXPECT_NEAR(t.ty, ty, tolerance);
}

// ---- child order ------------------------------------------------------------------

TEST_F(NodeTest, ChildrenDrawByZThenOrderOfArrival) {
    auto first = probe("first"), behind = probe("behind"), second = probe("second");
    root->addChild(first.get(), 0);
    root->addChild(behind.get(), -1);
    root->addChild(second.get(), 0);
    // Children with negative z are drawn before their parent, so behind comes before root.
    // Children at z 0 follow in the order they were added.
    EXPECT_EQ(drawOrder(), (Log{"behind", "root", "first", "second"}));
    EXPECT_EQ(first->orderOfArrival(), 0u) << "drawn children carry 0";

    // A reorder hands out a fresh arrival: first now goes after second.
    root->reorderChild(first.get(), 0);
    EXPECT_EQ(drawOrder(), (Log{"behind", "root", "second", "first"}));

    behind->setZOrder(5);
    // setZOrder re-sorts, so z 5 puts behind after both children at z 0.
    EXPECT_EQ(drawOrder(), (Log{"root", "second", "first", "behind"}));

    // _setZOrder only stores: no re-sort until something else asks for one.
    second->_setZOrder(10);
    EXPECT_EQ(drawOrder(), (Log{"root", "second", "first", "behind"}));
    first->setZOrder(0);
    // Asking for a re-sort also picks up second's stored z of 10, which puts it last.
    EXPECT_EQ(drawOrder(), (Log{"root", "first", "behind", "second"}));
}

TEST_F(NodeTest, InvisibleNodeSkipsItsSubtreeAndKeepsItsArrival) {
    auto hidden = probe("hidden"), inner = probe("inner"), shown = probe("shown");
    hidden->addChild(inner.get());
    root->addChild(hidden.get());
    root->addChild(shown.get());
    hidden->setVisible(false);
    EXPECT_EQ(drawOrder(), (Log{"root", "shown"}));
    // The hidden node is never drawn, so its arrival is not reset to 0, unlike that of the shown
    // node.
    EXPECT_NE(hidden->orderOfArrival(), 0u);
    EXPECT_EQ(shown->orderOfArrival(), 0u);
}

TEST_F(NodeTest, TagsAndRemoval) {
    auto a = probe("a"), b = probe("b"), stranger = probe("stranger");
    root->addChild(a.get(), 1, 5);
    root->addChild(b.get(), 0, 5);
    EXPECT_EQ(root->getChildByTag(5), a.get()) << "the earlier in array order";
    root->visit();
    // The visit sorted b (z 0) ahead of a (z 1), and the tag lookup follows the sorted array.
    EXPECT_EQ(root->getChildByTag(5), b.get()) << "after sorting, the one drawn first";
    EXPECT_EQ(root->getChildByTag(6), nullptr);
    EXPECT_EQ(a->parent(), root.get());

    root->removeChild(stranger.get(), true);
    root->removeChild(nullptr, true);
    // Removing a node that is not a child, or null, leaves the children as they were.
    EXPECT_EQ(root->children()->count(), 2u);

    root->removeChildByTag(5);
    EXPECT_EQ(root->children()->count(), 1u);
    EXPECT_EQ(b->parent(), nullptr);
    // removeChildByTag took b, the first child with tag 5 in sorted order. Now only the test holds
    // b.
    EXPECT_EQ(b->retainCount(), 1);
    a->removeFromParent();
    EXPECT_EQ(root->children()->count(), 0u);
    EXPECT_EQ(drawOrder(), Log{"root"});
}

TEST_F(NodeTest, ChildRemovedDuringItsOwnVisitShortensTheWalk) {
    DrawProbe* a = nullptr;
    {
        auto owned = probe("a");
        a = owned.get();
        root->addChild(a);
    }
    auto b = probe("b"), c = probe("c");
    root->addChild(b.get());
    root->addChild(c.get());
    a->onDraw = [a] { a->removeFromParent(); }; // the array held the only reference
    // a's removal during its own draw shifts b into a's slot, and the walk moves on to c, so b is
    // missed this frame and drawn on the next.
    EXPECT_EQ(drawOrder(), (Log{"root", "a", "c"}));
    EXPECT_EQ(drawOrder(), (Log{"root", "b", "c"}));
}

TEST_F(NodeTest, ParentReleasesChildrenAndClearsTheirParent) {
    auto child = probe("child");
    {
        auto parent = probe("parent");
        parent->addChild(child.get());
    }
    // Destroying the parent clears the child's parent pointer and releases the child.
    EXPECT_EQ(child->parent(), nullptr);
    EXPECT_EQ(child->retainCount(), 1);
}

// ---- transforms ---------------------------------------------------------------------

TEST_F(NodeTest, RotationTurnsClockwise) {
    auto n = probe("n");
    n->setRotation(90);
    const CGAffineTransform t = n->nodeToParentTransform();
    expectTransform(t, 0, -1, 1, 0, 0, 0, 1e-7);
    EXPECT_EQ(t.b, -1.0);
    EXPECT_EQ(t.c, 1.0);
    const CGPoint p = CGPointApplyAffineTransform(ccp(1, 0), t);
    EXPECT_NEAR(p.x, 0, 1e-7);
    // Positive angles turn clockwise: 90° takes (1, 0) to (0, −1), with b and c exactly −1 and 1.
    EXPECT_EQ(p.y, -1);
}

TEST_F(NodeTest, AnchorIsFoldedIntoTheTranslation) {
    auto n = probe("n");
    n->setContentSize(CGSizeMake(100, 50));
    n->setAnchorPoint(ccp(0.5, 0.5));
    n->setPosition(ccp(200, 100));
    // The anchor in points is (50, 25), so the translation is the position minus the anchor: (150,
    // 75). When the anchor is ignored, the position itself is the translation.
    expectTransform(n->nodeToParentTransform(), 1, 0, 0, 1, 150, 75);
    n->setIgnoreAnchorPointForPosition(true);
    expectTransform(n->nodeToParentTransform(), 1, 0, 0, 1, 200, 100);
    // isRelativeAnchorPoint reports the opposite of ignoreAnchorPointForPosition.
    EXPECT_FALSE(n->isRelativeAnchorPoint());

    // Scaled about the anchor: the anchor stays on the position.
    n->setIgnoreAnchorPointForPosition(false);
    n->setScale(2);
    const CGPoint anchor = CGPointApplyAffineTransform(ccp(50, 25), n->nodeToParentTransform());
    EXPECT_EQ(anchor.x, 200);
    EXPECT_EQ(anchor.y, 100);
    // Scaling about the anchor: tx = 200 − 2 × 50 = 100 and ty = 100 − 2 × 25 = 50.
    expectTransform(n->nodeToParentTransform(), 2, 0, 0, 2, 100, 50);
}

TEST_F(NodeTest, SkewAppliesAboutTheAnchor) {
    auto n = probe("n");
    n->setContentSize(CGSizeMake(10, 10));
    n->setAnchorPoint(ccp(0.5, 0.5));
    n->setPosition(ccp(100, 0));
    n->setSkewX(45);
    // p ↦ T(Skew(p − anchor)): (5, 10) → (0, 5) → (5, 5) → (105, 5).
    const CGPoint p = CGPointApplyAffineTransform(ccp(5, 10), n->nodeToParentTransform());
    EXPECT_NEAR(p.x, 105, 1e-5);
    EXPECT_NEAR(p.y, 5, 1e-12);
    const CGPoint anchor = CGPointApplyAffineTransform(ccp(5, 5), n->nodeToParentTransform());
    EXPECT_NEAR(anchor.x, 100, 1e-12);
    EXPECT_NEAR(anchor.y, 0, 1e-12);
}

TEST_F(NodeTest, TransformIsCachedUntilAGeometrySetter) {
    auto n = probe("n");
    n->setPosition(ccp(0.1, 0));
    // The position is stored as a float, so 0.1 comes back as 0.1f widened to double.
    EXPECT_EQ(n->nodeToParentTransform().tx, static_cast<double>(0.1f)) << "positions are single precision";
    n->setPosition(ccp(3, 4));
    EXPECT_EQ(n->nodeToParentTransform().tx, 3);
    // The inverse transform is refreshed after the new position, so tx is −3.
    EXPECT_EQ(n->parentToNodeTransform().tx, -3);
    n->setScaleX(2);
    // The scale setter also invalidates the cached inverse, so a scaleX of 2 gives 0.5.
    EXPECT_EQ(n->parentToNodeTransform().a, 0.5);
}

TEST_F(NodeTest, CoordinateConversions) {
    auto parent = probe("parent"), child = probe("child");
    parent->setPosition(ccp(100, 50));
    parent->setScale(2);
    child->setPosition(ccp(10, 20));
    child->setRotation(90);
    parent->addChild(child.get());
    // (1, 0) in the child → (10, 19) in the parent → (120, 88) in the world.
    const CGPoint world = child->convertToWorldSpace(ccp(1, 0));
    EXPECT_NEAR(world.x, 120, 1e-5);
    EXPECT_NEAR(world.y, 88, 1e-5);
    const CGPoint back = child->convertToNodeSpace(world);
    EXPECT_NEAR(back.x, 1, 1e-5);
    EXPECT_NEAR(back.y, 0, 1e-5);

    child->setContentSize(CGSizeMake(4, 2));
    child->setAnchorPoint(ccp(0.5, 0.5));
    // The anchor sits on the child's position: (10, 20) → (120, 90).
    const CGPoint ar = child->convertToWorldSpaceAR(CGPointZero);
    EXPECT_NEAR(ar.x, 120, 1e-5);
    EXPECT_NEAR(ar.y, 90, 1e-5);
    const CGPoint local = child->convertToNodeSpaceAR(ccp(120, 90));
    EXPECT_NEAR(local.x, 0, 1e-5);
    EXPECT_NEAR(local.y, 0, 1e-5);

    // Without a convertToUI function, window conversion yields the zero point.
    EXPECT_TRUE(CGPointEqualToPoint(child->convertToWindowSpace(ccp(1, 0)), CGPointZero))
        << "no director to convert to the window";
    engine::context().convertToUI = [](CGPoint p) { return ccp(p.x, 320 - p.y); };
    // (1, 0) in the anchored child → (9, 21) → (118, 92) in the world → y flipped.
    const CGPoint window = child->convertToWindowSpace(ccp(1, 0));
    EXPECT_NEAR(window.x, 118, 1e-5);
    // The test's converter flips y about 320: 320 − 92 = 228.
    EXPECT_NEAR(window.y, 228, 1e-5);
}

TEST_F(NodeTest, TouchConversionsGoThroughTheDirectorsGLPoint) {
    auto parent = probe("parent"), child = probe("child");
    parent->setPosition(ccp(100, 50));
    parent->setScale(2);
    child->setPosition(ccp(10, 20));
    child->setRotation(90);
    child->setContentSize(CGSizeMake(4, 2));
    child->setAnchorPoint(ccp(0.5, 0.5));
    parent->addChild(child.get());
    // The view's origin is its top left; GL's the bottom left of a 320-point window.
    const auto touch = makeRef<CCTouch>(1, ccp(118, 320 - 92), 0.0, 1);

    // Without a convertToGL function, a touch converts as the zero point, so it matches
    // convertToNodeSpace of (0, 0).
    EXPECT_TRUE(CGPointEqualToPoint(child->convertTouchToNodeSpace(touch.get()),
                                    child->convertToNodeSpace(CGPointZero)))
        << "without a director a touch is the zero point";
    engine::context().convertToGL = [](CGPoint p) { return ccp(p.x, 320 - p.y); };
    // (118, 92) in the world is (1, 0) from the child's corner, and (−1, −1)
    // from its anchor (2, 1).
    const CGPoint corner = child->convertTouchToNodeSpace(touch.get());
    EXPECT_NEAR(corner.x, 1, 1e-5);
    EXPECT_NEAR(corner.y, 0, 1e-5);
    const CGPoint fromAnchor = child->convertTouchToNodeSpaceAR(touch.get());
    EXPECT_NEAR(fromAnchor.x, -1, 1e-5);
    EXPECT_NEAR(fromAnchor.y, -1, 1e-5);
    // The touch's current location counts, not the one it began at.
    touch->update(CCTouchPhase::Moved, ccp(120, 320 - 90), ccp(118, 320 - 92), 0.1, 1);
    const CGPoint anchor = child->convertTouchToNodeSpaceAR(touch.get());
    EXPECT_NEAR(anchor.x, 0, 1e-5);
    EXPECT_NEAR(anchor.y, 0, 1e-5);
}

TEST_F(NodeTest, BoundingBox) {
    auto n = probe("n");
    n->setContentSize(CGSizeMake(10, 10));
    n->setRotation(45);
    const CGRect box = n->boundingBox();
    // A 10 × 10 square turned 45° spans its diagonal, 10√2 ≈ 14.142135, both ways.
    EXPECT_NEAR(box.size.width, 14.142135, 1e-5);
    EXPECT_NEAR(box.size.height, 14.142135, 1e-5);
}

TEST_F(NodeTest, VisitDrawsWithTheAccumulatedMatrixAndRestoresIt) {
    auto child = probe("child");
    root->setPosition(ccp(10, 20));
    child->setPosition(ccp(5, 5));
    child->setVertexZ(3);
    root->addChild(child.get());
    root->visit();
    EXPECT_EQ(root->drawnWith.mat[12], 10);
    EXPECT_EQ(root->drawnWith.mat[13], 20);
    EXPECT_EQ(child->drawnWith.mat[12], 15);
    EXPECT_EQ(child->drawnWith.mat[13], 25);
    // Translations add up down the tree, (10, 20) + (5, 5) = (15, 25), and vertexZ ends up in the
    // z translation.
    EXPECT_EQ(child->drawnWith.mat[14], 3);
    kmMat4 after;
    matrixModeGetTop(kMatrixModeModelView, &after);
    // visit pops what it pushed, so after the walk model-view is back to identity.
    EXPECT_EQ(after.mat[12], 0);
    EXPECT_EQ(after.mat[14], 0);

    // A new camera changes nothing visible; it is made once.
    CCCamera* camera = child->camera();
    EXPECT_EQ(child->camera(), camera);
    child->setContentSize(CGSizeMake(8, 8));
    child->setAnchorPoint(ccp(0.5, 0.5));
    root->visit();
    EXPECT_NEAR(child->drawnWith.mat[12], 11, 1e-6);
    // With an 8 × 8 size and a centred anchor, the child's origin moves by −4 on each axis: 15 − 4
    // = 11 and 25 − 4 = 21.
    EXPECT_NEAR(child->drawnWith.mat[13], 21, 1e-6);
}

TEST_F(NodeTest, ActiveGridWrapsTheSubtreeDrawing) {
    class Grid : public CCGridBase {
    public:
        explicit Grid(Log* log) : log_(log) {}
        void beforeDraw() override { log_->push_back("before"); }
        void afterDraw(CCNode* target) override {
            // The log distinguishes a null target, so "after" proves afterDraw was given the node.
            log_->push_back(target ? "after" : "after without target");
        }

    private:
        Log* log_;
    };
    auto child = probe("child");
    root->addChild(child.get());
    root->setGrid(makeRef<Grid>(&log).get());
    EXPECT_EQ(drawOrder(), (Log{"root", "child"})) << "an inactive grid does nothing";
    root->grid()->setActive(true);
    // Once active, the grid's beforeDraw and afterDraw wrap the drawing of the node and its whole
    // subtree.
    EXPECT_EQ(drawOrder(), (Log{"before", "root", "child", "after"}));
}

TEST_F(NodeTest, Description) {
    auto n = CCNode::node();
    n->setTag(7);
    char expected[64];
    // The expected text is built from the node's own address, matching description's format.
    std::snprintf(expected, sizeof expected, "<CCNode = %p | Tag = 7>", static_cast<void*>(n.get()));
    EXPECT_EQ(n->description(), expected);
    EXPECT_EQ(n->scheduler(), scheduler.get()) << "nodes take the shared managers";
    EXPECT_EQ(n->actionManager(), actionManager.get());
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ under AddressSanitizer; Clang reports it through
// __has_feature(address_sanitizer).
#define NODE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NODE_TEST_ASAN 1
#endif
#endif

TEST_F(NodeTest, NodesComeFromTheSharedPool) {
#ifdef NODE_TEST_ASAN
    EXPECT_FALSE(ccPooledNewUsesPool())
        << "AddressSanitizer checks each node only as an allocation of its own";
#endif
    // Pool checks only mean something when nodes come from the pool, so other builds skip the
    // rest.
    if (!ccPooledNewUsesPool()) GTEST_SKIP() << "sanitizer builds give every node its own allocation";
    const std::size_t before = ccSharedBlockPool().blockCount();
    {
        auto a = CCNode::node();
        auto b = probe("b");
        EXPECT_EQ(ccSharedBlockPool().blockCount(), before + 2);
        // Each of the two nodes takes one pool block, and a pooled node is aligned to 64 bytes.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.get()) % 64, 0u) << "a node starts on a cache line";
    }
    EXPECT_EQ(ccSharedBlockPool().blockCount(), before) << "the last release gives the block back";

    // A node that asks for more than a cache line's alignment is not pooled.
    struct alignas(128) WideNode : CCNode {};
    auto wide = makeRef<WideNode>();
    // A type aligned to 128 bytes is aligned correctly yet takes no pool block.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.get()) % 128, 0u);
    EXPECT_EQ(ccSharedBlockPool().blockCount(), before);
}

} // namespace
