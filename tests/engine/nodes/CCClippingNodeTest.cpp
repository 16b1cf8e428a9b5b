// Clipping nodes drawn on the headless framebuffer (which has a stencil
// buffer): the mask, its inversion, hidden and missing stencils, nesting up
// to the last stencil bit, the alpha threshold of a sprite stencil, and the
// plain drawing of a framebuffer without stencil bits.

#include <string>

#include <gtest/gtest.h>

#include "engine/nodes/CCClippingNode.h"
#include "engine/nodes/CCDrawNode.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCSprite.h"
#include "tests/engine/nodes/SpriteTestSupport.h"

namespace {

using texturetest::near;
using texturetest::Rgba;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kNone{0, 0, 0, 0};

class ClippingNodeTest : public spritetest::SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        CCClippingNode::clippingNode(); // reads the stencil bits once
        bits = CCClippingNode::stencilBits();
        ASSERT_GE(bits, 2) << "the test framebuffer has a stencil buffer";
    }
    void TearDown() override {
        CCClippingNode::setStencilBits(bits);
        EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST)) << "the stencil test is left as it was";
        SpriteGLTest::TearDown();
    }

    // A filled rectangle from (x0, y0) to (x1, y1).
    static RefPtr<CCDrawNode> rect(double x0, double y0, double x1, double y1) {
        auto node = CCDrawNode::node();
        const CGPoint corners[] = {ccp(x0, y0), ccp(x1, y0), ccp(x1, y1), ccp(x0, y1)};
        node->drawPolyWithVerts(corners, 4, ccc4f(1, 1, 1, 1), 0, ccc4f(0, 0, 0, 0));
        return node;
    }
    // A clipping node over a red layer that covers the framebuffer.
    static RefPtr<CCClippingNode> clipping(CCNode* stencil) {
        auto clip = CCClippingNode::clippingNodeWithStencil(stencil);
        clip->addChild(CCLayerColor::layerWithColor(ccc4(255, 0, 0, 255)).get());
        return clip;
    }
    static void render(CCNode* node) {
        glClear(GL_COLOR_BUFFER_BIT);
        node->visit();
    }

    int bits = -1;
};

TEST_F(ClippingNodeTest, MaskInversionAndMissingStencils) {
    enum Stencil { Shown, Hidden, Absent };
    struct Case {
        int bits;
        Stencil stencil;
        bool inverted;
        Rgba inside, outside;
    } cases[] = {
        {8, Shown, false, kRed, kNone},
        {8, Shown, true, kNone, kRed},
        {8, Hidden, false, kNone, kNone},
        {8, Hidden, true, kRed, kRed},
        {8, Absent, false, kNone, kNone},
        {8, Absent, true, kRed, kRed},
        // No stencil buffer: always a plain node.
        {0, Shown, false, kRed, kRed},
        {0, Hidden, false, kRed, kRed},
        {0, Absent, true, kRed, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bits " + std::to_string(c.bits) + ", stencil " + std::to_string(c.stencil) +
                     (c.inverted ? ", inverted" : ""));
        CCClippingNode::setStencilBits(c.bits ? bits : 0);
        auto stencil = rect(0, 0, 32, 32);
        stencil->setVisible(c.stencil != Hidden);
        auto clip = clipping(c.stencil == Absent ? nullptr : stencil.get());
        clip->setInverted(c.inverted);
        render(clip.get());
        EXPECT_TRUE(near(pixel(16, 16), c.inside));
        EXPECT_TRUE(near(pixel(48, 48), c.outside));
    }
}

TEST_F(ClippingNodeTest, StencilLivesInTheClippingNodesSpace) {
    auto clip = clipping(rect(0, 0, 16, 16).get());
    clip->setPosition(ccp(32, 32));
    render(clip.get());
    // The layer moves with the node too: it covers (32, 32) and above.
    EXPECT_TRUE(near(pixel(40, 40), kRed));
    EXPECT_TRUE(near(pixel(56, 56), kNone));
    EXPECT_TRUE(near(pixel(20, 20), kNone));
    // Turning inversion on shows at the next frame.
    clip->setInverted(true);
    render(clip.get());
    EXPECT_TRUE(near(pixel(40, 40), kNone));
    EXPECT_TRUE(near(pixel(56, 56), kRed));
}

// `depth` clipping nodes keep the left half; one more inside them keeps the
// bottom half, when a stencil bit is left for it.
TEST_F(ClippingNodeTest, NestsAsDeepAsTheStencilBitsAllow) {
    for (int depth : {bits - 1, bits}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        auto innermost = clipping(rect(0, 0, 64, 32).get());
        RefPtr<CCNode> inner = innermost;
        for (int i = 0; i < depth; ++i) {
            auto outer = CCClippingNode::clippingNodeWithStencil(rect(0, 0, 32, 64).get());
            outer->addChild(inner.get());
            inner = outer;
        }
        render(inner.get());
        const bool clipsBottom = depth < bits;
        EXPECT_TRUE(near(pixel(16, 16), kRed));
        EXPECT_TRUE(near(pixel(16, 48), clipsBottom ? kNone : kRed));
        EXPECT_TRUE(near(pixel(48, 16), kNone));
    }
}

TEST_F(ClippingNodeTest, AlphaThresholdMasksBySpriteShape) {
    // Left half a quarter opaque, right half opaque. A threshold above the
    // quarter tells a program that never got its threshold (which reads 0).
    const auto image = texturetest::makeImage(32, 32, true, [](std::uint32_t x, std::uint32_t) {
        return x < 16 ? Rgba{0, 0, 255, 64} : Rgba{0, 0, 255, 255};
    });
    auto texture = imageTexture(image);
    for (float threshold : {1.0f, 0.5f}) {
        SCOPED_TRACE(threshold);
        auto sprite = CCSprite::spriteWithTexture(texture.get());
        sprite->setPosition(ccp(16, 16));
        auto clip = clipping(sprite.get());
        clip->setAlphaThreshold(threshold);
        render(clip.get());
        EXPECT_TRUE(near(pixel(24, 16), kRed));
        EXPECT_TRUE(near(pixel(8, 16), threshold < 1 ? kNone : kRed));
        EXPECT_TRUE(near(pixel(48, 16), kNone));
    }
}

} // namespace
