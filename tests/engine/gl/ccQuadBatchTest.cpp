// Standalone sprites drawn in runs: every scene here is drawn twice, with
// the batching on and off (one draw call per sprite), and the two pictures
// must be the same to the byte: the runs break exactly where the texture,
// program or blending change or another node draws, and a quad transformed
// on the CPU lands on the pixels its own draw would have covered. Then the
// flushes: what reads pixels, changes a uniform, deletes a texture or turns
// the batching off finds the waiting sprites drawn.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gl/CCShaderCache.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccDrawCallCount.h"
#include "engine/gl/ccQuadBatch.h"
#include "engine/gl/ccShaders.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCSprite.h"
#include "tests/engine/nodes/SpriteTestSupport.h"

namespace {

using texturetest::Rgba;
constexpr int kW = startest::kGLTestWidth, kH = startest::kGLTestHeight;

struct Frame {
    std::vector<std::uint8_t> pixels; // rows from the bottom
    std::uint64_t drawCalls = 0;
    Rgba at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
};

// The first pixel where two pictures differ, or empty.
std::string firstDifference(const Frame& a, const Frame& b) {
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (a.at(x, y) != b.at(x, y)) return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return {};
}

// A program that reads the two matrices apart, as a shader lighting in eye
// space would: it cannot take quads already in clip space.
RefPtr<CCGLProgram> separateMatricesProgram() {
    static const char* const vert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
void main()
{
    gl_Position = CC_PMatrix * (CC_MVMatrix * a_position);
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";
    std::string error;
    auto program = CCGLProgram::programWithVertexShaderByteArray(vert, ccPositionTextureColor_frag, &error);
    EXPECT_TRUE(program) << error;
    program->addAttribute(kCCAttributeNamePosition, kCCVertexAttrib_Position);
    program->addAttribute(kCCAttributeNameColor, kCCVertexAttrib_Color);
    program->addAttribute(kCCAttributeNameTexCoord, kCCVertexAttrib_TexCoords);
    EXPECT_TRUE(program->link());
    program->updateUniforms();
    return program;
}

class QuadBatch : public spritetest::SpriteGLTest {
protected:
    void TearDown() override {
        ccgl::setQuadBatching(true);
        spritetest::SpriteGLTest::TearDown();
    }

    // Clears, visits and reads back, with the batching as asked; counts the
    // draw calls made (the read draws whatever still waits).
    static Frame draw(CCNode* root, bool batching) {
        ccgl::setQuadBatching(batching);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        const std::uint64_t before = CCDrawCallCount;
        root->visit();
        Frame f;
        f.pixels = platform::HeadlessGLContext::readPixels(0, 0, kW, kH,
                                                           platform::HeadlessGLContext::RowOrder::BottomUp);
        f.drawCalls = CCDrawCallCount - before;
        ccgl::setQuadBatching(true);
        return f;
    }

    // A sprite of a whole texture, its lower-left corner at (x, y).
    static RefPtr<CCSprite> spriteAt(CCTexture2D* texture, double x, double y) {
        auto sprite = CCSprite::spriteWithTexture(texture);
        sprite->setAnchorPoint(CGPointZero);
        sprite->setPosition(ccp(x, y));
        return sprite;
    }
};

// One thing a scene draws, left to right, each overlapping the one before.
enum class Item { Red, RedAgain, Blue, RedAdditive, RedAlphaTest, RedSeparateMatrices, GreenLayer };

struct RunCase {
    const char* name;
    std::vector<Item> items;
    std::uint64_t batchedCalls;
};

class QuadBatchRuns : public QuadBatch, public ::testing::WithParamInterface<RunCase> {};

TEST_P(QuadBatchRuns, BreakWhereTextureProgramBlendingOrAnotherDrawChanges) {
    const RunCase& c = GetParam();
    auto red = rawTexture(12, 12, {255, 0, 0, 200});
    auto blue = rawTexture(12, 12, {0, 0, 255, 160});
    auto separate = separateMatricesProgram();
    auto root = CCNode::node();
    double x = 2;
    for (Item item : c.items) {
        RefPtr<CCNode> node;
        if (item == Item::GreenLayer) {
            auto layer = CCLayerColor::layerWithColor(ccc4(0, 255, 0, 128), 12, 30);
            layer->setPosition(ccp(x, 4));
            node = layer;
        } else {
            auto sprite = spriteAt(item == Item::Blue ? blue.get() : red.get(), x, x < 15 ? 8 : 11);
            if (item == Item::RedAdditive) sprite->setBlendFunc({GL_SRC_ALPHA, GL_ONE});
            if (item == Item::RedAlphaTest)
                sprite->setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(
                    kCCShader_PositionTextureColorAlphaTest));
            if (item == Item::RedSeparateMatrices) sprite->setShaderProgram(separate.get());
            node = sprite;
        }
        root->addChild(node.get());
        x += 7;
    }
    const Frame alone = draw(root.get(), false);
    const Frame batched = draw(root.get(), true);
    EXPECT_EQ(alone.drawCalls, c.items.size());
    EXPECT_EQ(batched.drawCalls, c.batchedCalls);
    EXPECT_EQ(firstDifference(alone, batched), "");
    // Not two empty pictures: the last item shows at its place.
    EXPECT_NE(batched.at(static_cast<int>(x) - 7 + 6, 14), (Rgba{0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, QuadBatchRuns,
    ::testing::Values(
        RunCase{"OneTexture", {Item::Red, Item::RedAgain, Item::Red, Item::RedAgain}, 1},
        RunCase{"TexturesAlternate", {Item::Red, Item::Blue, Item::Red, Item::Red, Item::Blue}, 4},
        RunCase{"BlendingChanges", {Item::Red, Item::RedAdditive, Item::RedAdditive, Item::Red}, 3},
        RunCase{"ProgramChanges", {Item::Red, Item::RedAlphaTest, Item::Red}, 3},
        // Its matrices read apart, the sprite draws alone, between the runs.
        RunCase{"ProgramNeedsItsMatrices", {Item::Red, Item::RedSeparateMatrices, Item::Red, Item::Red}, 3},
        RunCase{"LayerBetween", {Item::Red, Item::Red, Item::GreenLayer, Item::Red, Item::Blue}, 4}),
    [](const auto& instance) { return std::string(instance.param.name); });

// Turned, scaled, skewed, flipped, nested, between pixel centres, faded and
// tinted, under the 2D projection and the 3D one: the same pixels as each
// sprite's own draw, in one call.
TEST_F(QuadBatch, QuadsLandOnThePixelsTheirOwnDrawCovers) {
    auto image = texturetest::makeImage(16, 12, true, [](std::uint32_t x, std::uint32_t y) {
        return Rgba{static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 20), 90,
                    static_cast<std::uint8_t>(120 + x * 8)};
    });
    auto texture = imageTexture(image);
    auto root = CCNode::node();
    for (int i = 0; i < 24; ++i) {
        auto sprite = CCSprite::spriteWithTexture(texture.get(), CGRectMake(i % 4, i % 3, 12, 9));
        sprite->setPosition(ccp(6 + (i % 6) * 10.37, 7 + (i / 6) * 14.5 + 0.25 * (i % 3)));
        sprite->setRotation(static_cast<float>(i * 17.5));
        sprite->setScaleX(0.6f + 0.11f * static_cast<float>(i % 5));
        sprite->setScaleY(0.7f + 0.13f * static_cast<float>(i % 4));
        if (i % 4 == 1) sprite->setSkewX(12.5f);
        if (i % 5 == 2) sprite->setSkewY(-9);
        sprite->setFlipX(i % 2 == 1);
        sprite->setFlipY(i % 3 == 1);
        if (i % 3 == 0) sprite->setColor(ccc3(255, 140, 20));
        if (i % 4 == 3) sprite->setOpacity(110);
        if (i % 6 == 5) sprite->setAnchorPoint(ccp(0.2, 0.9));
        if (i % 7 == 3) {
            auto child = CCSprite::spriteWithTexture(texture.get());
            child->setPosition(ccp(3.3, -2.6));
            child->setRotation(-31);
            child->setScale(0.5f);
            sprite->addChild(child.get(), i % 2 ? -1 : 1);
        }
        root->addChild(sprite.get());
    }
    root->setRotation(3);
    root->setScale(1.02f);

    for (const bool perspective : {false, true}) {
        SCOPED_TRACE(perspective ? "3D projection" : "2D projection");
        if (perspective) {
            // As the director's 3D projection sets it up for this window.
            const float zeye = kH / 1.1566f;
            kmMat4 projection, look;
            mat4MakePerspective(&projection, 60, static_cast<float>(kW) / kH, 0.1f, zeye * 2);
            kmVec3 eye, centre, up;
            vec3Fill(&eye, kW / 2.0f, kH / 2.0f, zeye);
            vec3Fill(&centre, kW / 2.0f, kH / 2.0f, 0);
            vec3Fill(&up, 0, 1, 0);
            mat4MakeLookAt(&look, &eye, &centre, &up);
            matrixModeSelect(kMatrixModeProjection);
            matrixModeLoadIdentity();
            matrixModeMultiply(&projection);
            matrixModeSelect(kMatrixModeModelView);
            matrixModeLoadIdentity();
            matrixModeMultiply(&look);
            root->setVertexZ(1.5f);
        }
        const Frame alone = draw(root.get(), false);
        const Frame batched = draw(root.get(), true);
        EXPECT_EQ(alone.drawCalls, 27u);
        EXPECT_EQ(batched.drawCalls, 1u);
        EXPECT_EQ(firstDifference(alone, batched), "");
        int covered = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                covered += batched.at(x, y)[3] != 0;
        EXPECT_GT(covered, kW * kH / 4);
    }
}

// Waiting sprites are drawn before whatever would make them draw wrong or
// not at all, and the draw-call count holds the calls made.
TEST_F(QuadBatch, WhatWouldChangeWaitingSpritesDrawsThemFirst) {
    auto red = rawTexture(8, 8, {255, 0, 0, 255});
    const auto visitAlone = [](CCNode* node) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        node->visit();
    };

    // Reading the framebuffer back.
    auto sprite = spriteAt(red.get(), 4, 4);
    std::uint64_t before = CCDrawCallCount;
    visitAlone(sprite.get());
    EXPECT_EQ(CCDrawCallCount, before) << "the quad waits";
    EXPECT_EQ(pixel(6, 6), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(CCDrawCallCount, before + 1);

    // Turning the batching off.
    visitAlone(sprite.get());
    ccgl::setQuadBatching(false);
    EXPECT_EQ(CCDrawCallCount, before + 2);
    ccgl::setQuadBatching(true);

    // Deleting the texture a waiting quad samples: drawn before it goes.
    {
        auto blue = rawTexture(8, 8, {0, 0, 255, 255});
        auto gone = spriteAt(blue.get(), 20, 4);
        visitAlone(gone.get());
    }
    EXPECT_EQ(pixel(22, 6), (Rgba{0, 0, 255, 255}));

    // A uniform set between two sprites of one program: each is drawn with
    // the value set when it was drawn. Half-transparent pixels pass an
    // alpha test at 0.3 and are discarded at 0.7.
    auto half = rawTexture(8, 8, {0, 255, 0, 128});
    CCGLProgram* alphaTest =
        CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColorAlphaTest);
    const GLint threshold = alphaTest->uniformLocationForName(kCCUniformAlphaTestValue);
    auto passes = spriteAt(half.get(), 4, 30), fails = spriteAt(half.get(), 30, 30);
    passes->setShaderProgram(alphaTest);
    fails->setShaderProgram(alphaTest);
    glClear(GL_COLOR_BUFFER_BIT);
    alphaTest->use();
    alphaTest->setUniformLocationWithF1(threshold, 0.3f);
    passes->visit();
    alphaTest->setUniformLocationWithF1(threshold, 0.7f);
    fails->visit();
    EXPECT_NE(pixel(6, 32), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(pixel(32, 32), (Rgba{0, 0, 0, 0}));
}

} // namespace
