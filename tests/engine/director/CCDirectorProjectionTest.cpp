// Screen geometry for every device profile: the logical window, the pixel
// size, the viewport, the projections and the conversions between view and
// GL points; the tall-screen mode and ScreenInfo.

#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/ScreenInfo.h"
#include "engine/director/CCDirector.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"
#include "engine/nodes/CCScene.h"
#include "engine/nodes/CCSprite.h"
#include "engine/textures/CCTexture2D.h"
#include "tests/engine/director/HeadlessDirector.h"

namespace {

struct Geometry {
    const char* device;
    CGSize winSize; // logical points
    double scale;   // after asking for the retina scale
    CGSize pixels;  // the view's bounds × scale
    bool tall;
};

const Geometry kGeometries[] = {
    {"tablet", {768, 1024}, 2, {1536, 2048}, false},
    {"tablet-1x", {768, 1024}, 1, {768, 1024}, false},
    {"long-tablet", {768, 1194.0 * 768 / 834}, 2, {1668, 2388}, false},
    {"small-phone", {320, 480}, 2, {640, 960}, false},
    {"phone", {320, 568}, 2, {640, 1136}, false},
    {"tall-phone", {320, 812.0 * 320 / 375}, 2, {750, 1624}, true}, // a scale-3 screen gets 2
};

class DirectorGeometry : public ::testing::TestWithParam<Geometry> {};

TEST_P(DirectorGeometry, WindowProjectionAndConversions) {
    const Geometry& g = GetParam();
    startest::HeadlessDirector engine({.device = g.device});
    CCDirectorDisplayLink* director = engine.director;
    const CGSize bounds = engine.view->bounds().size;
    const CGSize win = director->winSize();

    EXPECT_NEAR(win.width, g.winSize.width, 1e-9);
    EXPECT_NEAR(win.height, g.winSize.height, 1e-9);
    EXPECT_EQ(director->contentScaleFactor(), g.scale);
    EXPECT_TRUE(CGSizeEqualToSize(director->winSizeInPixels(), g.pixels));
    EXPECT_TRUE(CGSizeEqualToSize(engine.view->surfaceSize(), g.pixels));
    EXPECT_EQ(engine.backend->drawableSize(),
              (platform::PixelSize{static_cast<int>(g.pixels.width), static_cast<int>(g.pixels.height)}));
    EXPECT_EQ(director->isPhoneX(), g.tall ? 1 : 0);
    EXPECT_EQ(ScreenInfo::isPhoneX(), g.tall ? 1 : 0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], static_cast<GLint>(g.pixels.width));
    EXPECT_EQ(viewport[3], static_cast<GLint>(g.pixels.height));

    // The view's corners are the logical window's: the projection stretches
    // the window over the whole view.
    const double tolerance = 1e-3 * win.height;
    const struct {
        CGPoint view, gl;
    } corners[] = {
        {{0, 0}, {0, win.height}},
        {{bounds.width, bounds.height}, {win.width, 0}},
        {{bounds.width / 2, bounds.height / 2}, {win.width / 2, win.height / 2}},
        {{bounds.width, 0}, {win.width, win.height}},
    };
    for (const auto& c : corners) {
        const CGPoint gl = director->convertToGL(c.view);
        EXPECT_NEAR(gl.x, c.gl.x, tolerance) << c.view.x << "," << c.view.y;
        EXPECT_NEAR(gl.y, c.gl.y, tolerance) << c.view.x << "," << c.view.y;
        const CGPoint back = director->convertToUI(gl);
        EXPECT_NEAR(back.x, c.view.x, tolerance);
        EXPECT_NEAR(back.y, c.view.y, tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDevice, DirectorGeometry, ::testing::ValuesIn(kGeometries),
                         [](const auto& instance) {
                             std::string name = instance.param.device;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

kmMat4 top(GLenum mode) {
    kmMat4 m;
    matrixModeGetTop(mode, &m);
    return m;
}

void expectMatrixNear(const kmMat4& a, const kmMat4& b) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.mat[i], b.mat[i], 1e-6) << "element " << i;
}

TEST(DirectorProjection, ThePerspectiveLooksAtTheWindowFromTheEyeDistance) {
    startest::HeadlessDirector engine({.projection = CCProjection3D});
    CCDirector* director = engine.director;
    EXPECT_EQ(director->projection(), CCProjection3D);
    // 1136 pixels ÷ 1.1566 (as a float) ÷ 2.
    EXPECT_EQ(director->getZEye(), static_cast<float>(1136 / static_cast<double>(1.1566f) / 2));

    const float z = director->getZEye();
    kmMat4 perspective, lookAt;
    mat4MakePerspective(&perspective, 60, 320.0f / 568.0f, 0.1f, z * 2);
    kmVec3 eye, center, up;
    vec3Fill(&eye, 160, 284, z);
    vec3Fill(&center, 160, 284, 0);
    vec3Fill(&up, 0, 1, 0);
    mat4MakeLookAt(&lookAt, &eye, &center, &up);
    expectMatrixNear(top(kMatrixModeProjection), perspective);
    expectMatrixNear(top(kMatrixModeModelView), lookAt);

    // The plane z = 0 fills the view: the centre maps to the centre, and
    // view and GL points convert back and forth, within what single
    // precision keeps of a depth range of 0.1 to 982.
    const CGPoint centre = director->convertToGL(ccp(160, 284));
    EXPECT_NEAR(centre.x, 160, 0.25);
    EXPECT_NEAR(centre.y, 284, 0.25);
    for (const CGPoint p : {ccp(10, 20), ccp(300, 500), ccp(0, 568)}) {
        const CGPoint gl = director->convertToGL(p);
        EXPECT_NEAR(gl.x, p.x, 1.0);
        EXPECT_NEAR(gl.y, 568 - p.y, 1.0);
        const CGPoint back = director->convertToUI(gl);
        EXPECT_NEAR(back.x, p.x, 0.25);
        EXPECT_NEAR(back.y, p.y, 0.25);
    }
}

class CustomProjection : public CCDirectorDelegate {
public:
    void updateProjection() override { ++updates; }
    void directorDidReshapeProjection(CCDirector* director) override {
        ++reshapes;
        EXPECT_NE(director, nullptr);
    }
    int updates = 0;
    int reshapes = 0;
};

TEST(DirectorProjection, TheDelegateLoadsCustomProjectionsAndHearsOfEveryReshape) {
    startest::HeadlessDirector engine;
    CustomProjection delegate;
    engine.director->setDelegate(&delegate);
    engine.director->setProjection(CCProjectionCustom);
    EXPECT_EQ(delegate.updates, 1);
    EXPECT_EQ(engine.director->projection(), CCProjectionCustom);
    engine.view->layoutSubviews();
    EXPECT_EQ(delegate.reshapes, 1);
    EXPECT_EQ(delegate.updates, 2);
    engine.director->setDelegate(nullptr);
}

TEST(DirectorProjection, TallScreensAlwaysGetTheFlatProjection) {
    startest::HeadlessDirector engine({.device = "tall-phone"});
    CCDirector* director = engine.director;
    director->setProjection(CCProjection3D);
    EXPECT_EQ(director->projection(), CCProjection3D);
    kmMat4 ortho;
    const CGSize win = director->winSize();
    mat4MakeOrtho(&ortho, 0, static_cast<float>(win.width), 0, static_cast<float>(win.height), -1024, 1024);
    expectMatrixNear(top(kMatrixModeProjection), ortho);
    kmMat4 identity;
    mat4LoadIdentity(&identity);
    expectMatrixNear(top(kMatrixModeModelView), identity);
}

TEST(DirectorProjection, RetinaOnAScaleOneScreenIsRefused) {
    startest::HeadlessDirector engine({.device = "tablet-1x", .retina = false});
    EXPECT_FALSE(engine.director->enableRetinaDisplay(true));
    EXPECT_EQ(engine.director->contentScaleFactor(), 1);
    EXPECT_TRUE(engine.director->enableRetinaDisplay(false)) << "already at scale 1";
}

TEST(DirectorProjection, ChangingTheScaleLaysTheViewOutAgain) {
    startest::HeadlessDirector engine({.device = "small-phone", .retina = false});
    EXPECT_EQ(engine.backend->drawableSize(), (platform::PixelSize{320, 480}));
    EXPECT_TRUE(engine.director->enableRetinaDisplay(true));
    EXPECT_EQ(engine.backend->drawableSize(), (platform::PixelSize{640, 960}));
    EXPECT_TRUE(CGSizeEqualToSize(engine.director->winSizeInPixels(), CGSizeMake(640, 960)));
    EXPECT_TRUE(CGSizeEqualToSize(engine.director->winSize(), CGSizeMake(320, 480)));
    const CGPoint gl = engine.director->convertToGL(ccp(320, 480));
    EXPECT_NEAR(gl.x, 320, 1e-3);
    EXPECT_NEAR(gl.y, 0, 1e-3);
}

// The whole way from a node's rotation to the picture read back, as the
// screenshots see it: a 32 × 8 sprite, green tail and red head (pointing
// east unturned) under a blue top edge, drawn at the centre of the window
// under either projection. Positive degrees turn it clockwise on screen, so
// 90 points the head down the picture and the top edge to the right, and 60
// points the head down and to the right. Both axes are checked: a turn of
// one and a mirror of the other would still move the head the right way.
struct Turn {
    float degrees;
    double dx, dy; // direction from tail to head in the picture, rows downward
};

const Turn kTurns[] = {
    {0, 1, 0},    {90, 0, 1},          {60, 0.5, 0.866},   {120, -0.5, 0.866},
    {180, -1, 0}, {240, -0.5, -0.866}, {300, 0.5, -0.866}, {-90, 0, -1},
};

RefPtr<CCTexture2D> tailAndHead() {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            pixels.insert(pixels.end(),
                          {std::uint8_t(y < 2 || x < 16 ? 0 : 255), std::uint8_t(y < 2 || x >= 16 ? 0 : 255),
                           std::uint8_t(y < 2 ? 255 : 0), 255});
    auto texture = makeRef<CCTexture2D>();
    EXPECT_TRUE(texture->initWithData(pixels.data(), CCPixelFormatRGBA8888, 32, 8, CGSizeMake(32, 8)));
    return texture;
}

TEST(ScreenOrientation, PositiveRotationTurnsASpriteClockwiseInThePicture) {
    for (const int projection : {CCProjection2D, CCProjection3D}) {
        startest::HeadlessDirector engine(
            {.device = "small-phone", .projection = projection, .retina = false});
        const RefPtr<CCTexture2D> texture = tailAndHead();
        auto sprite = CCSprite::spriteWithTexture(texture.get());
        sprite->setPosition(ccp(160, 240));
        auto scene = CCScene::node();
        scene->addChild(sprite.get());
        engine.director->runWithScene(scene.get());
        for (const Turn& turn : kTurns) {
            SCOPED_TRACE(std::string(projection == CCProjection2D ? "2D " : "3D ") +
                         std::to_string(turn.degrees));
            sprite->setRotation(turn.degrees);
            engine.director->drawScene();
            // Rows from the top, as every screenshot is stored.
            const std::vector<std::uint8_t> picture = engine.backend->readPixels();
            double sums[3][3] = {}; // red, green, blue: count, x, y
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 320; ++x) {
                    const std::uint8_t* p = &picture[(std::size_t(y) * 320 + x) * 4];
                    for (int c = 0; c < 3; ++c)
                        if (p[c] > 128 && p[(c + 1) % 3] < 64 && p[(c + 2) % 3] < 64)
                            sums[c][0] += 1, sums[c][1] += x, sums[c][2] += y;
                }
            for (const auto& colour : sums)
                ASSERT_GT(colour[0], 40);
            const auto centre = [&](int c) {
                return CGPointMake(sums[c][1] / sums[c][0], sums[c][2] / sums[c][0]);
            };
            const CGPoint head = centre(0), tail = centre(1), top = centre(2);
            const CGPoint middle = CGPointMake((head.x + tail.x) / 2, (head.y + tail.y) / 2);
            EXPECT_NEAR((head.x - tail.x) / 16, turn.dx, 0.05);
            EXPECT_NEAR((head.y - tail.y) / 16, turn.dy, 0.05);
            // The top edge (4 units above the middle of the rest) is the
            // head's direction turned a quarter anticlockwise.
            EXPECT_NEAR((top.x - middle.x) / 4, turn.dy, 0.1);
            EXPECT_NEAR((top.y - middle.y) / 4, -turn.dx, 0.1);
            // Centred where it was put: (160, 240) from the bottom is row 240
            // (the middle of the red and green rows one unit below the centre).
            EXPECT_NEAR(middle.x + turn.dy, 160, 1);
            EXPECT_NEAR(middle.y - turn.dx, 480 - 240, 1);
        }
    }
}

TEST(ScreenInfoShifts, CountOnlyOnTallScreens) {
    ScreenInfo::reset();
    ScreenInfo::configBottomShift(62.5f);
    ScreenInfo::configTopShift(-30);
    EXPECT_EQ(ScreenInfo::bottomShift(), 0);
    EXPECT_EQ(ScreenInfo::topShift(), 0);
    EXPECT_EQ(ScreenInfo::isPhoneX(), 0);
    ScreenInfo::configScreenAsPhoneX();
    EXPECT_EQ(ScreenInfo::bottomShift(), 62.5f);
    EXPECT_EQ(ScreenInfo::topShift(), -30);
    EXPECT_EQ(ScreenInfo::leftShift(), 0);
    ScreenInfo::reset();
}

} // namespace
