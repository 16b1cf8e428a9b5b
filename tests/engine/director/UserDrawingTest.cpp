// Nodes of an engine user's own, painting with raw GL in their draw: the
// director draws them on every tick by default, and their pixels land in the
// tree's order over the sprites drawn before them.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/director/CCDirector.h"
#include "engine/gl/ccQuadBatch.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "platform/image/Image.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

using Rgb = std::array<int, 3>;
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

// Clears the 8 × 8 pixels of the lower left corner to `colour` with a
// scissor, as a user's draw would, leaving the clear colour as it found it.
void paintCorner(Rgb colour) {
    GLfloat previous[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 8);
    glClearColor(static_cast<float>(colour[0]) / 255, static_cast<float>(colour[1]) / 255,
                 static_cast<float>(colour[2]) / 255, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
}

// Paints the corner red on odd ticks and blue on even ones: its update flips
// what its draw reads, and nothing the engine knows of changes.
class Alternating : public CCNode {
public:
    CC_CONSTRUCTOR(Alternating, node)
    void update(double /*dt*/) override { odd = !odd; }
    void draw() override { paintCorner(odd ? kRed : kBlue); }
    bool odd = false;
};

// Paints the corner in one colour.
class CornerPainter : public CCNode {
public:
    CC_CONSTRUCTOR(CornerPainter, node)
    void draw() override { paintCorner(colour); }
    Rgb colour = kBlue;
};

Rgb cornerOf(startest::HeadlessDirector& engine) {
    const std::array<int, 4> p = engine.pixel(3, 3);
    // RGB565: near enough to full or nothing.
    return {p[0] > 200  ? 255
            : p[0] < 50 ? 0
                        : p[0],
            p[1] > 200  ? 255
            : p[1] < 50 ? 0
                        : p[1],
            p[2] > 200  ? 255
            : p[2] < 50 ? 0
                        : p[2]};
}

TEST(UserDrawing, ANodeThatChangesByItselfIsDrawnOnEveryTick) {
    startest::HeadlessDirector engine; // the host's default settings
    CCDirectorDisplayLink* director = engine.director;
    const auto scene = CCScene::node();
    const auto node = Alternating::node();
    scene->addChild(node.get());
    node->scheduleUpdate();
    director->runWithScene(scene.get());
    director->startAnimation();
    engine.loop.runUntil(0.5);

    for (int tick = 0; tick < 6; ++tick) {
        const std::uint64_t frames = director->totalFrames(), drawn = director->drawnFrames();
        while (director->totalFrames() == frames)
            engine.loop.runUntil(engine.now() + 1.0 / 60);
        EXPECT_EQ(director->drawnFrames(), drawn + 1) << "tick " << tick;
        EXPECT_EQ(cornerOf(engine), node->odd ? kRed : kBlue) << "tick " << tick;
    }
}

// A standalone sprite at z 0 waits in the quad batch; the node at z 1 that
// paints the same pixels with GL of its own still lands on top, batching on
// or off.
TEST(UserDrawing, ANodePaintingWithGLLandsOverTheSpriteBeforeIt) {
    startest::HeadlessDirector engine({.retina = false});
    platform::Image image;
    image.width = image.height = 4;
    image.hasAlpha = true;
    for (int i = 0; i < 16; ++i)
        image.pixels.insert(image.pixels.end(), {0, 255, 0, 255});
    const auto scene = CCScene::node();
    const auto sprite = CCSprite::spriteWithCGImage(&image, "user-drawing-green");
    sprite->setAnchorPoint(ccp(0, 0));
    sprite->setScale(8); // 32 points: over the corner
    scene->addChild(sprite.get(), 0);
    const auto painter = CornerPainter::node();
    scene->addChild(painter.get(), 1);
    engine.director->runWithScene(scene.get());

    for (const bool batching : {true, false}) {
        ccgl::setQuadBatching(batching);
        engine.director->drawScene();
        EXPECT_EQ(cornerOf(engine), kBlue) << (batching ? "batched" : "alone");
        EXPECT_EQ(engine.pixel(20, 20)[1] > 200, true) << "the sprite is drawn";
    }
    ccgl::setQuadBatching(true);

    // Under the sprite (z −1), the painter is covered by it.
    painter->setZOrder(-1);
    engine.director->drawScene();
    EXPECT_EQ(cornerOf(engine), kGreen);
}

} // namespace
