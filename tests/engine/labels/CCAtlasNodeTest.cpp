/*
 * Tests CCAtlasNode on a GL fixture: how many cells fit a texture, what the base class does when
 * asked for quads, a tile file that cannot be loaded, colour and blending for premultiplied and
 * straight-alpha textures, and the quadsToDraw limit. OneQuadNode writes the one quad the base
 * class has no way to write, so a test can call updateAtlasValues and then visit and read back
 * pixels. visit draws only what updateAtlasValues has put into the atlas.
 */
#include "engine/labels/CCAtlasNode.h"

#include <gtest/gtest.h>

#include "tests/engine/nodes/SpriteTestSupport.h"

namespace {

using texturetest::near;
using texturetest::Rgba;

// One quad over the whole texture, `size` points square.
class OneQuadNode : public CCAtlasNode {
public:
    void updateAtlasValues() override {
        ccV3F_C4B_T2F_Quad quad{};
        // The corners with v = 0 are at the top, so the texture's first row lands along the quad's
        // top edge.
        quad.bl = {{0, 0, 0}, {}, {0, 1}};
        quad.br = {{size, 0, 0}, {}, {1, 1}};
        quad.tl = {{0, size, 0}, {}, {0, 0}};
        quad.tr = {{size, size, 0}, {}, {1, 0}};
        // This writes slot 0, so the atlas needs a capacity of at least one; every test that uses
        // this node initialises it with a capacity of 1.
        textureAtlas()->updateQuad(quad, 0);
    }
    // At 16 points the quad covers pixel (8, 8) but not pixel (20, 20), which the pixel checks
    // below rely on.
    float size = 16;
};

class AtlasNodeTest : public spritetest::SpriteGLTest {};

TEST_F(AtlasNodeTest, CountsWholeCellsAcrossAndDownTheTexture) {
    auto texture = rawTexture(120, 64);
    // A 120 by 64 texture with 12 by 32 cells gives 120 / 12 = 10 across and 64 / 32 = 2 down. The
    // last argument, 5, sets both the atlas capacity and quadsToDraw.
    auto node = makeInit<CCAtlasNode>(&CCAtlasNode::initWithTexture, texture.get(), 12UL, 32UL, 5UL);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->itemsPerRow(), 10u);
    EXPECT_EQ(node->itemsPerColumn(), 2u);
    EXPECT_EQ(node->quadsToDraw(), 5u);
    EXPECT_EQ(node->textureAtlas()->capacity(), 5u);

    // A zero cell size fits no cell rather than dividing by zero.
    auto empty = makeInit<CCAtlasNode>(&CCAtlasNode::initWithTexture, texture.get(), 0UL, 0UL, 1UL);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->itemsPerRow(), 0u);
    EXPECT_EQ(empty->itemsPerColumn(), 0u);
}

TEST_F(AtlasNodeTest, BaseClassHasNoQuadsToWrite) {
    auto node = makeInit<CCAtlasNode>(&CCAtlasNode::initWithTexture, rawTexture(8, 8).get(), 4UL, 4UL, 1UL);
    // The base updateAtlasValues throws a CCException. Its name and reason are compared exactly,
    // so any change to that text must be made here too.
    try {
        node->updateAtlasValues();
        FAIL() << "no exception";
    } catch (const CCException& e) {
        EXPECT_EQ(e.name(), "CCAtlasNode:Abstract");
        EXPECT_EQ(e.reason(), "updateAtlasValue not overriden");
    }
}

TEST_F(AtlasNodeTest, MissingTileFileGivesANodeWithoutTexture) {
    texturetest::ResourceRoot root;
    // A file that cannot be loaded still gives a node, but with no texture and no cells.
    auto node = CCAtlasNode::atlasWithTileFile("missing.png", 4, 4, 2);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->texture(), nullptr);
    EXPECT_EQ(node->itemsPerRow(), 0u);
    node->visit(); // draws nothing, touches nothing
}

TEST_F(AtlasNodeTest, PremultipliedTextureKeepsTheColourAsSetAndPremultipliesTheUniform) {
    auto texture = imageTexture(texturetest::makeImage(4, 4, true, [](std::uint32_t, std::uint32_t) {
        return Rgba{255, 255, 255, 255};
    }));
    ASSERT_TRUE(texture->hasPremultipliedAlpha());
    auto node = makeRef<OneQuadNode>();
    ASSERT_TRUE(node->initWithTexture(texture.get(), 4, 4, 1));
    EXPECT_TRUE(node->doesOpacityModifyRGB());
    EXPECT_EQ(node->blendFunc().src, static_cast<GLenum>(GL_ONE));

    node->setOpacity(128);
    node->setColor(ccc3(255, 0, 0));
    EXPECT_EQ(node->color().r, 255);
    // color() keeps the value as set, while displayedColor() is scaled by opacity: 255 * 128 / 255
    // = 128.
    EXPECT_EQ(node->displayedColor().r, 128);

    node->updateAtlasValues();
    node->visit();
    GLfloat uniform[4] = {};
    // This reads back the colour uniform that the draw left in the node's program: red and alpha
    // both 128 / 255.
    glGetUniformfv(node->shaderProgram()->program(), node->uniformColor(), uniform);
    EXPECT_FLOAT_EQ(uniform[0], 128 / 255.0f);
    EXPECT_FLOAT_EQ(uniform[1], 0);
    EXPECT_FLOAT_EQ(uniform[2], 0);
    EXPECT_FLOAT_EQ(uniform[3], 128 / 255.0f);
    // Premultiplied red at half opacity over transparent black.
    EXPECT_TRUE(near(pixel(8, 8), Rgba{128, 0, 0, 128}, 2));

    // Turning premultiplication off keeps the colour the user set.
    node->setOpacityModifyRGB(false);
    // Without premultiplication, displayedColor() returns to the unscaled 255 that was set.
    EXPECT_EQ(node->color().r, 255);
    EXPECT_EQ(node->displayedColor().r, 255);
}

TEST_F(AtlasNodeTest, StraightAlphaTextureBlendsWithSourceAlpha) {
    auto node = makeRef<OneQuadNode>();
    ASSERT_TRUE(node->initWithTexture(rawTexture(4, 4, {255, 255, 255, 255}).get(), 4, 4, 1));
    EXPECT_FALSE(node->doesOpacityModifyRGB());
    EXPECT_EQ(node->blendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    node->setOpacity(128);
    node->setColor(ccc3(0, 255, 0));
    EXPECT_EQ(node->displayedColor().g, 255);

    node->updateAtlasValues();
    node->visit();
    // GL_SRC_ALPHA scales each source channel by its alpha of 128 / 255. Green 255 becomes about
    // 128 and alpha 128 becomes about 64 over the cleared target.
    EXPECT_TRUE(near(pixel(8, 8), Rgba{0, 128, 0, 64}, 2));
    // (20, 20) lies outside the 16-point quad, so it stays untouched.
    EXPECT_TRUE(near(pixel(20, 20), Rgba{0, 0, 0, 0}, 0));
}

TEST_F(AtlasNodeTest, QuadsToDrawLimitsTheDrawing) {
    auto node = makeRef<OneQuadNode>();
    ASSERT_TRUE(node->initWithTexture(rawTexture(4, 4).get(), 4, 4, 1));
    node->updateAtlasValues();
    node->visit();
    EXPECT_TRUE(near(pixel(8, 8), Rgba{255, 255, 255, 255}, 0));
    // Clearing first means the next check sees only the second visit.
    glClear(GL_COLOR_BUFFER_BIT);
    // The quad stays in the atlas; only the count of quads drawn drops to zero.
    node->setQuadsToDraw(0);
    node->visit();
    EXPECT_TRUE(near(pixel(8, 8), Rgba{0, 0, 0, 0}, 0));
}

} // namespace
