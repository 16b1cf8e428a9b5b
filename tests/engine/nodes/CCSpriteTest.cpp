// Sprites on their own: geometry and texture coordinates of plain, rotated,
// trimmed and flipped rectangles, vertex colours with and without
// premultiplied alpha, frames, and creation that fails.

#include "engine/nodes/CCSprite.h"

#include <gtest/gtest.h>

#include "engine/nodes/CCSpriteFrameCache.h"
#include "platform/core/ccLog.h"
#include "tests/engine/nodes/SpriteSheetFixture.h"
#include "tests/engine/nodes/SpriteTestSupport.h"

namespace {

using namespace spritetest;

// One corner's expected texture coordinate; the helpers compare it with exact float equality, so
// expected values must be exactly representable (eighths and quarters here).
struct UV {
    float u, v;
};

// Checks both coordinates of a corner in one expectation, so a mismatch prints the actual u,v pair
// once per corner rather than one line per component.
void expectCorners(const ccV3F_C4B_T2F_Quad& q, UV bl, UV br, UV tl, UV tr) {
    const auto same = [](const ccTex2F& t, UV e) { return t.u == e.u && t.v == e.v; };
    EXPECT_TRUE(same(q.bl.texCoords, bl)) << "bl " << q.bl.texCoords.u << "," << q.bl.texCoords.v;
    EXPECT_TRUE(same(q.br.texCoords, br)) << "br " << q.br.texCoords.u << "," << q.br.texCoords.v;
    EXPECT_TRUE(same(q.tl.texCoords, tl)) << "tl " << q.tl.texCoords.u << "," << q.tl.texCoords.v;
    EXPECT_TRUE(same(q.tr.texCoords, tr)) << "tr " << q.tr.texCoords.u << "," << q.tr.texCoords.v;
}

// Expects an axis-aligned rectangle: left corners share x1, right corners x2, bottom corners y1
// and top corners y2, so any rotation or skew of the vertices fails here.
void expectPositions(const ccV3F_C4B_T2F_Quad& q, float x1, float y1, float x2, float y2) {
    EXPECT_EQ(q.bl.vertices.x, x1);
    EXPECT_EQ(q.bl.vertices.y, y1);
    EXPECT_EQ(q.br.vertices.x, x2);
    EXPECT_EQ(q.br.vertices.y, y1);
    EXPECT_EQ(q.tl.vertices.x, x1);
    EXPECT_EQ(q.tl.vertices.y, y2);
    EXPECT_EQ(q.tr.vertices.x, x2);
    EXPECT_EQ(q.tr.vertices.y, y2);
}

// Every one of the four vertices must carry the same colour, so a partial update of the quad's
// colours fails.
void expectColour(const ccV3F_C4B_T2F_Quad& q, ccColor4B c) {
    for (const ccV3F_C4B_T2F* v : {&q.bl, &q.br, &q.tl, &q.tr}) {
        EXPECT_EQ(v->colors.r, c.r);
        EXPECT_EQ(v->colors.g, c.g);
        EXPECT_EQ(v->colors.b, c.b);
        EXPECT_EQ(v->colors.a, c.a);
    }
}

using Sprite = SpriteGLTest;

// With the anchor at 0.5, the anchor in points is half the size: 0.5 × 32 = 16. Texture rows run
// downwards, so the bottom corners take v = 1 and the top corners v = 0. The atlas index is the
// largest 32-bit unsigned value, which the description prints as 4294967295.
TEST_F(Sprite, AWholeTextureSprite) {
    auto texture = rawTexture(64, 32);
    auto sprite = CCSprite::spriteWithTexture(texture.get());
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->contentSize().width, 64);
    EXPECT_EQ(sprite->contentSize().height, 32);
    EXPECT_EQ(sprite->anchorPoint().x, 0.5);
    EXPECT_EQ(sprite->anchorPointInPoints().y, 16);
    expectPositions(sprite->quad(), 0, 0, 64, 32);
    expectCorners(sprite->quad(), {0, 1}, {1, 1}, {0, 0}, {1, 0});
    EXPECT_EQ(sprite->atlasIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(sprite->batchNode(), nullptr);
    // Raw pixels are not premultiplied: blend by alpha, colours not scaled.
    EXPECT_EQ(sprite->blendFunc().src, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_FALSE(sprite->doesOpacityModifyRGB());
    // Opacity does not modify RGB here, so only alpha becomes 128 and the colour channels stay
    // 255.
    sprite->setOpacity(128);
    expectColour(sprite->quad(), {255, 255, 255, 128});
    sprite->setTag(7);
    // The description shows the rect with two decimals, then the tag, then the unsigned atlas
    // index.
    EXPECT_NE(
        sprite->description().find("| Rect = (0.00,0.00,64.00,32.00) | tag = 7 | atlasIndex = 4294967295>"),
        std::string::npos)
        << sprite->description();
}

// Rect (16, 8, 32, 16) of a 128 × 64 texture: its corners, plain and turned,
// under each flip. Rows of the texture run downwards (v = 0 at the top).
struct CoordCase {
    // Inputs of one case, followed by the expected coordinate of each corner.
    bool rotated, flipX, flipY;
    UV bl, br, tl, tr;
};

// Adds gtest parameters to the sprite fixture, so each CoordCase runs with its own GL setup.
class TextureCoordinates : public Sprite, public ::testing::WithParamInterface<CoordCase> {};

TEST_P(TextureCoordinates, FollowRotationAndFlips) {
    const CoordCase& c = GetParam();
    auto texture = rawTexture(128, 64);
    // The scale is set before each sprite is created, and the rect is divided by it: at scale 2,
    // the points (8, 4, 16, 8) cover the same pixels (16, 8, 32, 16), so the expected coordinates
    // hold at both scales.
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        engine::context().contentScaleFactor = scale;
        auto sprite = CCSprite::spriteWithTexture(texture.get());
        sprite->setFlipX(c.flipX);
        sprite->setFlipY(c.flipY);
        // In points; the coordinates come from the same pixels at either scale.
        sprite->setTextureRect(CGRectMake(16 / scale, 8 / scale, 32 / scale, 16 / scale), c.rotated,
                               CGSizeMake(32 / scale, 16 / scale));
        EXPECT_EQ(sprite->textureRectRotated(), c.rotated);
        expectCorners(sprite->quad(), c.bl, c.br, c.tl, c.tr);
    }
}

// Unturned: u runs from 16/128 = 0.125 to 48/128 = 0.375, and v from 8/64 = 0.125 at the top to
// 24/64 = 0.375 at the bottom. Turned: u runs from 0.125 to 32/128 = 0.25, and v from 0.125 to
// 40/64 = 0.625. A flip in X swaps the left and right corners' coordinates; a flip in Y swaps the
// top and bottom ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextureCoordinates,
    ::testing::Values(
        CoordCase{
            false, false, false, {0.125f, 0.375f}, {0.375f, 0.375f}, {0.125f, 0.125f}, {0.375f, 0.125f}},
        CoordCase{false, true, false, {0.375f, 0.375f}, {0.125f, 0.375f}, {0.375f, 0.125f}, {0.125f, 0.125f}},
        CoordCase{false, false, true, {0.125f, 0.125f}, {0.375f, 0.125f}, {0.125f, 0.375f}, {0.375f, 0.375f}},
        CoordCase{false, true, true, {0.375f, 0.125f}, {0.125f, 0.125f}, {0.375f, 0.375f}, {0.125f, 0.375f}},
        // Turned: 16 texels wide, 32 high in the texture.
        CoordCase{true, false, false, {0.125f, 0.125f}, {0.125f, 0.625f}, {0.25f, 0.125f}, {0.25f, 0.625f}},
        CoordCase{true, true, false, {0.125f, 0.625f}, {0.125f, 0.125f}, {0.25f, 0.625f}, {0.25f, 0.125f}},
        CoordCase{true, false, true, {0.25f, 0.125f}, {0.25f, 0.625f}, {0.125f, 0.125f}, {0.125f, 0.625f}},
        CoordCase{true, true, true, {0.25f, 0.625f}, {0.25f, 0.125f}, {0.125f, 0.625f}, {0.125f, 0.125f}}));

// Counts the recomputations of the texture rectangle.
class CountingSprite : public CCSprite {
public:
    using CCSprite::setTextureRect;
    // Counts each call, then forwards to the base class so the quad is still recomputed; if the
    // forward were dropped, the geometry expectations of the test would fail.
    void setTextureRect(CGRect rect, bool rotated, CGSize untrimmedSize) override {
        ++recomputed;
        CCSprite::setTextureRect(rect, rotated, untrimmedSize);
    }
    // Initialisation also goes through the override, so tests read this counter against a baseline
    // rather than against zero.
    int recomputed = 0;
};

// A 20 × 20 frame trimmed from 40 × 40 with offset (5, −5). Content takes the untrimmed size, 40.
// The offset is centred trim plus offset: x = (40−20)/2 + 5 = 15 and y = 10 − 5 = 5. So the quad
// spans (15, 5) to (35, 25).
TEST_F(Sprite, TrimmedFramesSitAtTheirOffsetAndFlipsMirrorIt) {
    auto texture = rawTexture(64, 64);
    auto frame = CCSpriteFrame::frameWithTexture(texture.get(), CGRectMake(0, 0, 20, 20), false, ccp(5, -5),
                                                 CGSizeMake(40, 40));
    auto sprite = makeRef<CountingSprite>();
    ASSERT_TRUE(sprite->initWithSpriteFrame(frame.get()));
    EXPECT_EQ(sprite->contentSize().width, 40);
    EXPECT_EQ(sprite->offsetPosition().x, 15);
    EXPECT_EQ(sprite->offsetPosition().y, 5);
    expectPositions(sprite->quad(), 15, 5, 35, 25);
    EXPECT_TRUE(sprite->isFrameDisplayed(frame.get()));

    // Baseline taken after initWithSpriteFrame, which has already recomputed the rect at least
    // once.
    const int before = sprite->recomputed;
    sprite->setFlipX(true);
    sprite->setFlipX(true); // unchanged: nothing to redo
    // Only the first setFlipX(true) changed the flag, so exactly one recomputation follows.
    EXPECT_EQ(sprite->recomputed, before + 1);
    // Flipping in X mirrors the offset inside the trim margin: 10 − 5 = 5. After flipY, y becomes
    // 10 − (−5) = 15.
    EXPECT_EQ(sprite->offsetPosition().x, 5);
    EXPECT_EQ(sprite->offsetPosition().y, 5);
    sprite->setFlipY(true);
    EXPECT_EQ(sprite->offsetPosition().y, 15);
    EXPECT_TRUE(sprite->isFrameDisplayed(frame.get())); // flips do not change the frame shown

    // The frame it shows, back in pixels.
    engine::context().contentScaleFactor = 2;
    // The frame is built now, so it takes the current scale of 2: 20 points becomes 40 pixels, the
    // −5 offset becomes −10, and 40 becomes 80. The flips leave the offset unchanged.
    RefPtr<CCSpriteFrame> shown = sprite->displayFrame();
    EXPECT_EQ(shown->rectInPixels().size.width, 40);
    EXPECT_EQ(shown->offsetInPixels().y, -10);
    EXPECT_EQ(shown->originalSizeInPixels().width, 80);
    EXPECT_EQ(shown->texture(), texture);
}

// An image texture reports premultiplied alpha, so the sprite picks ONE / ONE_MINUS_SRC_ALPHA
// blending and scales RGB by opacity.
TEST_F(Sprite, OpacityScalesPremultipliedColours) {
    auto texture = imageTexture(texturetest::solidImage(4, 4, {255, 255, 255, 200}));
    ASSERT_TRUE(texture->hasPremultipliedAlpha());
    auto sprite = CCSprite::spriteWithTexture(texture.get());
    EXPECT_EQ(sprite->blendFunc().src, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(sprite->blendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_TRUE(sprite->doesOpacityModifyRGB());

    sprite->setOpacity(128);
    // 255 × 128 / 255 = 128 on each colour channel.
    expectColour(sprite->quad(), {128, 128, 128, 128});
    sprite->setColor(ccc3(255, 0, 100));
    // Each channel is scaled by 128/255: 0 stays 0 and 100 gives 50.
    expectColour(sprite->quad(), {128, 0, 50, 128});
    sprite->setOpacityModifyRGB(false);
    // Once opacity no longer modifies RGB, the raw colour returns and only alpha keeps 128.
    expectColour(sprite->quad(), {255, 0, 100, 128});
}

// The child was added first and cascading was enabled before the parent's colour and opacity were
// set. The child's own white and full opacity multiply to give exactly the parent's values.
TEST_F(Sprite, ColourCascadesFromTheParent) {
    auto texture = rawTexture(4, 4);
    auto parent = CCSprite::spriteWithTexture(texture.get());
    auto child = CCSprite::spriteWithTexture(texture.get());
    parent->addChild(child.get());
    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    parent->setOpacity(100);
    parent->setColor(ccc3(255, 0, 0));
    expectColour(child->quad(), {255, 0, 0, 100});
}

TEST_F(Sprite, SpritesWithoutTexture) {
    // A sprite built with no texture keeps its initial state: ONE source blending and opacity that
    // modifies RGB.
    auto empty = CCSprite::node();
    ASSERT_TRUE(empty);
    // Nothing changed the (absent) texture, so the first blend function stays.
    EXPECT_EQ(empty->blendFunc().src, static_cast<GLenum>(GL_ONE));
    EXPECT_TRUE(empty->doesOpacityModifyRGB());
    EXPECT_EQ(empty->texture(), nullptr);

    // The name is not found, but creation still returns an empty sprite with a zero rect, so its
    // quad collapses to the origin.
    auto unknown = CCSprite::spriteWithSpriteFrameName("no such frame");
    ASSERT_TRUE(unknown); // an empty sprite, not none
    EXPECT_EQ(unknown->texture(), nullptr);
    EXPECT_EQ(unknown->textureRect().size.width, 0);
    expectPositions(unknown->quad(), 0, 0, 0, 0);

    texturetest::ResourceRoot root;
    CCLogCapture log;
    // Both the plain and the rect overloads return null for a file that cannot be loaded.
    EXPECT_EQ(CCSprite::spriteWithFile("missing.png"), nullptr);
    EXPECT_EQ(CCSprite::spriteWithFile("missing.png", CGRectMake(0, 0, 1, 1)), nullptr);
    // Each asks the cache, which says the missing file once.
    EXPECT_EQ(log.count(CCLogItem::TEXTURE_LOAD_FAILED), 1u);
}

// The sheet's PNG and plist are written under a resource root, and the plist is loaded into the
// shared frame cache before any sprite names a frame.
TEST_F(Sprite, FramesOfTheSharedSheet) {
    texturetest::ResourceRoot root;
    root.write("sheet.png", texturetest::encodePNG(sheetImage()));
    root.write("sheet.plist", bytes(sheetPlist(3)));
    CCSpriteFrameCache* frames = CCSpriteFrameCache::sharedSpriteFrameCache();
    ASSERT_TRUE(frames->addSpriteFramesWithFile("sheet.plist"));

    auto plain = CCSprite::spriteWithSpriteFrameName("plain.png");
    auto rotated = CCSprite::spriteWithSpriteFrameName("rotated.png-alias");
    ASSERT_TRUE(plain && rotated);
    ASSERT_NE(plain->texture(), nullptr);
    // Both frames share the sheet's one texture, loaded by the first sprite.
    EXPECT_EQ(plain->texture(), rotated->texture());
    // addImage on the same path returns the cached texture, so equality shows the sprites use that
    // one cached load.
    EXPECT_EQ(plain->texture(), CCTextureCache::sharedTextureCache()->addImage("sheet.png"));
    EXPECT_TRUE(rotated->textureRectRotated());
    // The rotated frame is expected to report a 16 × 8 content size while textureRectRotated is
    // true.
    EXPECT_EQ(rotated->contentSize().width, 16);
    EXPECT_EQ(rotated->contentSize().height, 8);

    // Showing another frame keeps the texture and changes the rectangle.
    plain->setDisplayFrame(frames->spriteFrameByName("trimmed.png"));
    EXPECT_TRUE(plain->isFrameDisplayed(frames->spriteFrameByName("trimmed.png")));
    EXPECT_FALSE(plain->isFrameDisplayed(frames->spriteFrameByName("plain.png")));
    EXPECT_EQ(plain->offsetPosition().x, 6);
    EXPECT_EQ(plain->offsetPosition().y, 2);

    // A frame of another texture brings its texture along.
    auto other = rawTexture(8, 8);
    // A frame covering the whole 8 × 8 texture. Showing it replaces the sprite's texture with the
    // frame's.
    auto foreign = CCSpriteFrame::frameWithTexture(other.get(), CGRectMake(0, 0, 8, 8));
    plain->setDisplayFrame(foreign.get());
    EXPECT_EQ(plain->texture(), other.get());
}

} // namespace
