/*
 * Checks colour and opacity on CCNodeRGBA, where each node keeps its own value and a displayed
 * one. On its own set, a node pulls from its parent only when both have the cascade flag on. A
 * cascading node pushes its displayed value into its direct children, even if they do not cascade
 * themselves. The fixture chains parent, child and grandchild, and the expected values come from
 * multiplying 0–255 channels and dividing by 255 with truncation.
 */
#include "engine/nodes/CCNodeRGBA.h"

#include <gtest/gtest.h>

#include "tests/engine/core/EngineFixture.h"

namespace {

// Compares r, g and b only; ccColor3B has no alpha.
bool same(ccColor3B a, ccColor3B b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

class NodeRGBATest : public EngineFixture {
protected:
    // The members are made before the constructor body links them into parent → child →
    // grandchild.
    RefPtr<CCNodeRGBA> parent = CCNodeRGBA::node();
    RefPtr<CCNodeRGBA> child = CCNodeRGBA::node();
    RefPtr<CCNodeRGBA> grandchild = CCNodeRGBA::node();

    NodeRGBATest() {
        parent->addChild(child.get());
        child->addChild(grandchild.get());
    }
};

TEST_F(NodeRGBATest, DefaultsAreOpaqueWhiteWithoutCascading) {
    EXPECT_EQ(child->opacity(), 255);
    EXPECT_EQ(child->displayedOpacity(), 255);
    EXPECT_TRUE(same(child->color(), ccWHITE));
    EXPECT_FALSE(child->isCascadeColorEnabled());
    EXPECT_FALSE(child->isCascadeOpacityEnabled());
    parent->setOpacity(10);
    parent->setColor(ccc3(1, 2, 3));
    EXPECT_EQ(child->displayedOpacity(), 255) << "nothing passes down without cascading";
    EXPECT_TRUE(same(child->displayedColor(), ccWHITE));
}

TEST_F(NodeRGBATest, OpacityPulledFromACascadingParent) {
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(128);
    child->setCascadeOpacityEnabled(true);
    child->setOpacity(255);
    EXPECT_EQ(child->displayedOpacity(), 128);
    child->setOpacity(100);
    EXPECT_EQ(child->displayedOpacity(), 50); // ⌊100 × 128 ÷ 255⌋
    EXPECT_EQ(child->opacity(), 100);
    // The grandchild does not cascade itself, but it is pushed 50 from the cascading child.
    EXPECT_EQ(grandchild->displayedOpacity(), 50) << "the child cascades, so the grandchild follows";

    parent->setCascadeOpacityEnabled(false);
    child->setOpacity(100);
    // With the parent no longer cascading, the child's displayed opacity is its own 100, which
    // still reaches the grandchild.
    EXPECT_EQ(child->displayedOpacity(), 100) << "a parent that does not cascade passes nothing";
    EXPECT_EQ(grandchild->displayedOpacity(), 100);
}

TEST_F(NodeRGBATest, ColourCascadesOneLevelPastAChildThatDoesNotCascade) {
    parent->setCascadeColorEnabled(true);
    parent->setColor(ccc3(255, 0, 128));
    // A cascading parent sets the child's displayed colour, while the child's own colour stays
    // white.
    EXPECT_TRUE(same(child->displayedColor(), ccc3(255, 0, 128)));
    EXPECT_TRUE(same(child->color(), ccWHITE));
    // The child does not cascade, so nothing passes further down to the grandchild.
    EXPECT_TRUE(same(grandchild->displayedColor(), ccWHITE));

    child->setColor(ccc3(128, 255, 255));
    EXPECT_TRUE(same(child->displayedColor(), ccc3(128, 255, 255))) << "no pull without its own flag";
    child->setCascadeColorEnabled(true);
    child->setColor(ccc3(128, 255, 255));
    EXPECT_TRUE(same(child->displayedColor(), ccc3(128, 0, 128))); // ⌊128 × 255 ÷ 255⌋, 0, ⌊255 × 128 ÷ 255⌋
    EXPECT_TRUE(same(grandchild->displayedColor(), ccc3(128, 0, 128)));
}

TEST_F(NodeRGBATest, PlainNodesInBetweenStopTheCascade) {
    auto plain = CCNode::node();
    auto below = CCNodeRGBA::node();
    parent->addChild(plain.get());
    plain->addChild(below.get());
    parent->setCascadeOpacityEnabled(true);
    parent->setOpacity(51);
    EXPECT_EQ(child->displayedOpacity(), 51);
    // The CCNode in between neither takes nor passes opacity, so below keeps 255.
    EXPECT_EQ(below->displayedOpacity(), 255);
}

} // namespace
