// The parallax node's placement of its children as the node and its
// ancestors move, and its entries as children come and go.

#include <gtest/gtest.h>

#include "engine/nodes/CCParallaxNode.h"

namespace {

// Where a child of the parallax node sits in the parallax node's parent.
CGPoint onScreen(CCNode* parallax, CCNode* child) {
    return ccp(parallax->position().x + child->position().x, parallax->position().y + child->position().y);
}

void expectPoint(CGPoint actual, CGPoint expected) {
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
}

TEST(ParallaxNode, ChildrenMoveByTheirRatio) {
    auto root = CCNode::node();
    auto parallax = CCParallaxNode::node();
    root->addChild(parallax.get());
    struct Layer {
        CGPoint ratio, offset;
        RefPtr<CCNode> child = CCNode::node();
    } layers[] = {{ccp(1, 1), ccp(0, 0)}, {ccp(0, 0), ccp(5, 7)}, {ccp(0.5, 0.25), ccp(-3, 2)}};
    for (Layer& l : layers)
        parallax->addChild(l.child.get(), 0, l.ratio, l.offset);

    // Moving the node itself or an ancestor: the absolute position counts.
    struct Step {
        CGPoint node, root;
    } steps[] = {{ccp(0, 0), ccp(0, 0)}, {ccp(40, -20), ccp(0, 0)}, {ccp(40, -20), ccp(10, 30)}};
    for (const Step& s : steps) {
        parallax->setPosition(s.node);
        root->setPosition(s.root);
        root->visit();
        const CGPoint abs = ccp(s.node.x + s.root.x, s.node.y + s.root.y);
        expectPoint(parallax->absolutePosition_(), abs);
        for (Layer& l : layers) {
            const CGPoint screen = onScreen(parallax.get(), l.child.get());
            // Seen from the root: ratio × absolute position + offset.
            expectPoint(ccp(screen.x + s.root.x, screen.y + s.root.y),
                        ccp(abs.x * l.ratio.x + l.offset.x, abs.y * l.ratio.y + l.offset.y));
        }
    }
}

TEST(ParallaxNode, PlacesOnlyWhenTheAbsolutePositionChanged) {
    auto parallax = CCParallaxNode::node();
    auto child = CCNode::node();
    parallax->addChild(child.get(), 0, ccp(0.5, 0.5), ccp(0, 0));
    parallax->setPosition(ccp(10, 10));
    parallax->visit();
    expectPoint(child->position(), ccp(-5, -5));

    child->setPosition(ccp(99, 99)); // a mark the next placement would overwrite
    parallax->setPosition(ccp(30, 30));
    parallax->setPosition(ccp(10, 10));
    parallax->visit();
    expectPoint(child->position(), ccp(99, 99));
}

TEST(ParallaxNode, ChildrenJoinOnlyWithARatio) {
    auto parallax = CCParallaxNode::node();
    auto plain = CCNode::node();
    parallax->addChild(plain.get());
    parallax->addChild(plain.get(), 3);
    parallax->addChild(plain.get(), 3, 7);
    EXPECT_TRUE(!parallax->children() || parallax->children()->count() == 0);
    EXPECT_EQ(plain->parent(), nullptr);
    EXPECT_EQ(parallax->parallaxArray()->count, 0u);

    // Placed at once with the node's position, and keeps its own tag.
    parallax->setPosition(ccp(10, 20));
    plain->setTag(42);
    parallax->addChild(plain.get(), 1, ccp(2, 3), ccp(1, 1));
    expectPoint(plain->position(), ccp(21, 61));
    EXPECT_EQ(parallax->getChildByTag(42), plain.get());
}

TEST(ParallaxNode, RemovingChildrenRemovesTheirEntries) {
    auto parallax = CCParallaxNode::node();
    RefPtr<CCNode> children[] = {CCNode::node(), CCNode::node(), CCNode::node()};
    for (int i = 0; i < 3; ++i)
        parallax->addChild(children[i].get(), 0, ccp(i, i), ccp(0, 0));

    children[1]->removeFromParent();
    ccArray* entries = parallax->parallaxArray();
    ASSERT_EQ(entries->count, 2u);
    EXPECT_EQ(static_cast<CGPointObject*>(entries->items[0].object)->child(), children[0].get());
    EXPECT_EQ(static_cast<CGPointObject*>(entries->items[1].object)->child(), children[2].get());
    parallax->visit(); // must not reach the removed child
    EXPECT_EQ(children[1]->position().x, 0);

    parallax->removeAllChildren();
    EXPECT_EQ(parallax->parallaxArray()->count, 0u);
    parallax->visit();
}

// A child added after the node was drawn, with the node standing still,
// is still placed at the next frame.
TEST(ParallaxNode, LateChildIsPlacedAtTheNextFrame) {
    auto parallax = CCParallaxNode::node();
    parallax->setPosition(ccp(40, 0));
    parallax->visit();
    auto late = CCNode::node();
    parallax->addChild(late.get(), 0, ccp(0, 0), ccp(5, 0));
    parallax->visit();
    expectPoint(onScreen(parallax.get(), late.get()), ccp(5, 0));
}

} // namespace
