// Sprites, batches and layers drawn headless and compared with pictures
// computed here: a generated sprite sheet is read in each frame format
// through the frame cache, its frames drawn alone (plain, turned, trimmed,
// flipped, tinted) and through one batch node, whose picture must match the
// standalone one with a single draw call; colour and gradient layers are
// checked against their colour formulas.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/director/CCDirector.h"
#include "engine/gl/ccQuadBatch.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCSpriteBatchNode.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "tests/engine/nodes/SpriteSheetFixture.h"
#include "tests/engine/nodes/SpriteTestSupport.h"

namespace {

using namespace spritetest;
using texturetest::near;

constexpr int kW = startest::kGLTestWidth, kH = startest::kGLTestHeight;

// A whole framebuffer, rows from the bottom.
struct Picture {
    std::vector<std::uint8_t> bytes;
    Rgba at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
        return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
    }
};

// Pixels whose channels differ by more than `tolerance`, with the first one.
struct Difference {
    int count = 0;
    std::string first;
};
Difference compare(const Picture& actual, const std::function<Rgba(int, int)>& expected, int tolerance) {
    Difference d;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (auto r = near(actual.at(x, y), expected(x, y), tolerance); !r) {
                if (d.count++ == 0)
                    d.first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + r.message();
            }
    return d;
}

class SpriteRender : public SpriteGLTest {
protected:
    void SetUp() override {
        SpriteGLTest::SetUp();
        root.write("art/sheet.png", texturetest::encodePNG(sheetImage()));
        for (int format = 0; format <= 3; ++format)
            root.write("art/sheet-" + std::to_string(format) + ".plist",
                       bytes(sheetPlist(format, "sheet.png")));
        frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    }

    // Clears, visits the node and reads the framebuffer; counts draw calls.
    // Standalone sprites are drawn in runs unless `batching` is off (one
    // call each).
    Picture render(CCNode* node, bool batching = true) {
        ccgl::setQuadBatching(batching);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        CCDrawCallCount = 0;
        node->visit();
        ccgl::flushQuadBatch();
        drawCalls = CCDrawCallCount;
        ccgl::setQuadBatching(true);
        return {platform::HeadlessGLContext::readPixels(0, 0, kW, kH,
                                                        platform::HeadlessGLContext::RowOrder::BottomUp)};
    }

    void loadFormat(int format) {
        frames->removeSpriteFrames();
        ASSERT_TRUE(frames->addSpriteFramesWithFile("art/sheet-" + std::to_string(format) + ".plist"));
    }

    texturetest::ResourceRoot root;
    CCSpriteFrameCache* frames = nullptr;
    std::uint64_t drawCalls = 0;
};

// What a frame drawn with its centre at (cx, cy) shows at pixel (x, y).
Rgba expectedPixel(const FrameSpec& f, int cx, int cy, bool flipX, bool flipY, int x, int y) {
    const int offsetX = flipX ? -f.offsetX : f.offsetX, offsetY = flipY ? -f.offsetY : f.offsetY;
    const int left = cx - f.sourceW / 2 + offsetX + (f.sourceW - f.w) / 2;
    const int bottom = cy - f.sourceH / 2 + offsetY + (f.sourceH - f.h) / 2;
    const int lx = x - left, ly = y - bottom;
    if (lx < 0 || ly < 0 || lx >= f.w || ly >= f.h) return kClear;
    int u = lx, v = f.h - 1 - ly;
    if (flipX) u = f.w - 1 - u;
    if (flipY) v = f.h - 1 - v;
    return shownColour(f, u, v);
}

class SheetFormats : public SpriteRender, public ::testing::WithParamInterface<int> {};

TEST_P(SheetFormats, EveryFrameDrawnAloneUnderEachFlip) {
    const int format = GetParam();
    loadFormat(format);
    for (const FrameSpec& f : kFrames) {
        if (f.rotated && !formatCanRotate(format)) continue;
        for (int flips = 0; flips < 4; ++flips) {
            const bool flipX = flips & 1, flipY = flips & 2;
            SCOPED_TRACE(std::string(f.name) + (flipX ? " flipX" : "") + (flipY ? " flipY" : ""));
            auto sprite = CCSprite::spriteWithSpriteFrameName(f.name);
            ASSERT_TRUE(sprite && sprite->texture());
            sprite->setPosition(ccp(32, 32));
            sprite->setFlipX(flipX);
            sprite->setFlipY(flipY);
            const Picture picture = render(sprite.get());
            EXPECT_EQ(drawCalls, 1u);
            const Difference d = compare(
                picture, [&](int x, int y) { return expectedPixel(f, 32, 32, flipX, flipY, x, y); }, 1);
            EXPECT_EQ(d.count, 0) << d.first;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SheetFormats, ::testing::Values(0, 1, 2, 3));

TEST_F(SpriteRender, TintAndOpacity) {
    loadFormat(3);
    auto sprite = CCSprite::spriteWithSpriteFrameName("white.png");
    sprite->setPosition(ccp(8, 8));
    sprite->setColor(ccc3(255, 128, 0));
    sprite->setOpacity(128);
    const Picture picture = render(sprite.get());
    // Premultiplied: colour × opacity in the vertices, blended (1, 1 − α).
    EXPECT_TRUE(near(picture.at(6, 6), {128, 64, 0, 128}));
    EXPECT_TRUE(near(picture.at(20, 20), {0, 0, 0, 0}));
}

// The same picture, once as standalone sprites under a plain node and once
// through one batch node: frames of all kinds, flips, tints, nesting with a
// child behind its parent, and (when `transformed`) rotation and scale.
RefPtr<CCNode> scene(bool batched, bool transformed) {
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    RefPtr<CCNode> root = batched ? RefPtr<CCNode>(CCSpriteBatchNode::batchNodeWithTexture(
                                        frames->spriteFrameByName("plain.png")->texture().get()))
                                  : CCNode::node();
    int i = 0;
    std::vector<RefPtr<CCSprite>> sprites;
    for (const FrameSpec& f : kFrames)
        for (int flips = 0; flips < 4; ++flips, ++i) {
            auto s = CCSprite::spriteWithSpriteFrameName(f.name);
            s->setPosition(ccp(10 + (i % 4) * 15, 10 + (i / 4) * 15));
            s->setFlipX(flips & 1);
            s->setFlipY(flips & 2);
            if (i % 3 == 0) s->setColor(ccc3(200, 100, 50));
            if (i % 5 == 0) s->setOpacity(100);
            if (transformed) {
                s->setRotation(static_cast<float>(i * 23));
                s->setScale(0.75f + 0.1f * static_cast<float>(i % 4));
            }
            root->addChild(s.get(), i % 3 - 1);
            sprites.push_back(s);
        }
    // A child behind its parent and one in front, overlapping it.
    auto behind = CCSprite::spriteWithSpriteFrameName("white.png");
    behind->setPosition(ccp(12, 12));
    behind->setColor(ccc3(0, 255, 255));
    sprites[5]->addChild(behind.get(), -1);
    auto front = CCSprite::spriteWithSpriteFrameName("trimmed.png");
    front->setPosition(ccp(4, 4));
    sprites[5]->addChild(front.get(), 1);
    return root;
}

TEST_F(SpriteRender, ABatchDrawsWhatStandaloneSpritesDrawInOneCall) {
    loadFormat(2);
    for (bool transformed : {false, true}) {
        SCOPED_TRACE(transformed ? "rotated and scaled" : "upright");
        auto standalone = scene(false, false || transformed);
        const Picture alone = render(standalone.get(), false);
        const std::uint64_t aloneCalls = drawCalls;
        auto batch = scene(true, transformed);
        const Picture batched = render(batch.get());
        EXPECT_EQ(aloneCalls, 18u);
        EXPECT_EQ(drawCalls, 1u);
        // Standalone sprites of one sheet drawn in one run: the same pixels
        // as one call each, to the byte.
        const Picture run = render(standalone.get());
        EXPECT_EQ(drawCalls, 1u);
        EXPECT_EQ(run.bytes, alone.bytes);
        // Upright the two agree exactly; turned, only pixels whose centres lie
        // on an edge may fall differently (the batch transforms on the CPU).
        const Difference d = compare(
            batched, [&](int x, int y) { return alone.at(x, y); }, 1);
        EXPECT_LE(d.count, transformed ? 12 : 0) << d.first;
        // Not an empty picture: most of it is covered.
        int covered = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                covered += alone.at(x, y)[3] != 0;
        EXPECT_GT(covered, kW * kH / 4);

        // Moving a sprite afterwards rewrites only its quad, and the two still agree.
        static_cast<CCNode*>(batch->children()->objectAtIndex(0))->setPosition(ccp(40, 40));
        const Picture moved = render(batch.get());
        EXPECT_GT(compare(
                      moved, [&](int x, int y) { return batched.at(x, y); }, 1)
                      .count,
                  0);
    }
}

TEST_F(SpriteRender, ColourLayer) {
    auto layer = CCLayerColor::layerWithColor(ccc4(255, 0, 0, 128), 32, 16);
    layer->setPosition(ccp(8, 4));
    const Picture picture = render(layer.get());
    EXPECT_EQ(drawCalls, 1u);
    // Blended by its alpha onto transparent black.
    const Difference d = compare(
        picture,
        [](int x, int y) {
            return x >= 8 && x < 40 && y >= 4 && y < 20 ? Rgba{128, 0, 0, 64} : Rgba{0, 0, 0, 0};
        },
        1);
    EXPECT_EQ(d.count, 0) << d.first;
}

TEST_F(SpriteRender, GradientLayers) {
    // Window-sized, red at the top fading to blue at the bottom.
    auto vertical = CCLayerGradient::layerWithColor(ccc4(255, 0, 0, 255), ccc4(0, 0, 255, 255));
    Difference d = compare(
        render(vertical.get()),
        [](int, int y) {
            const double t = (y + 0.5) / kH;
            return Rgba{static_cast<std::uint8_t>(std::lround(255 * t)), 0,
                        static_cast<std::uint8_t>(std::lround(255 * (1 - t))), 255};
        },
        2);
    EXPECT_EQ(d.count, 0) << d.first;

    // No direction: solid start colour.
    vertical->setVector(CGPointZero);
    d = compare(
        render(vertical.get()),
        [](int, int) {
            return Rgba{255, 0, 0, 255};
        },
        0);
    EXPECT_EQ(d.count, 0) << d.first;

    // Diagonal, compressed: the pure colours at opposite corners.
    auto diagonal =
        CCLayerGradient::layerWithColor(ccc4(0, 255, 0, 255), ccc4(255, 255, 255, 255), ccp(1, 1));
    const Picture picture = render(diagonal.get());
    EXPECT_TRUE(near(picture.at(0, 0), {0, 255, 0, 255}, 6));
    EXPECT_TRUE(near(picture.at(kW - 1, kH - 1), {255, 255, 255, 255}, 6));
    EXPECT_TRUE(near(picture.at(kW - 1, 0), {128, 255, 128, 255}, 3));
}

} // namespace
