// The draw node's shapes as vertex tables (counts, growth, the outline
// switch, degenerate input) and as pixels on the headless framebuffer.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/gl/ccDrawCallCount.h"
#include "engine/nodes/CCDrawNode.h"
#include "tests/engine/textures/TextureTestSupport.h"

namespace {

using texturetest::near;
using texturetest::Rgba;

constexpr ccColor4F kRed{1, 0, 0, 1};
constexpr ccColor4F kGreen{0, 1, 0, 1};
constexpr ccColor4F kBlue{0, 0, 1, 1};

class DrawNodeTest : public texturetest::TextureGLTest {
protected:
    void SetUp() override {
        TextureGLTest::SetUp();
        node = CCDrawNode::node();
    }

    RefPtr<CCDrawNode> node;

    std::uint64_t render() {
        glClear(GL_COLOR_BUFFER_BIT);
        CCDrawCallCount = 0;
        node->visit();
        return CCDrawCallCount;
    }
};

TEST_F(DrawNodeTest, StartsWithRoomFor512AndGrowsByAtLeastDoubling) {
    ASSERT_TRUE(node);
    EXPECT_EQ(node->bufferCapacity(), 512u);
    for (int i = 0; i < 85; ++i)
        node->drawDot(ccp(i, i), 1, kRed);
    EXPECT_EQ(node->bufferCount(), 510);
    EXPECT_EQ(node->bufferCapacity(), 512u);
    node->drawDot(ccp(0, 0), 1, kRed);
    EXPECT_EQ(node->bufferCapacity(), 1024u);

    // A first shape larger than the capacity grows it by its own size.
    auto big = CCDrawNode::node();
    std::vector<CGPoint> ring;
    for (int i = 0; i < 223; ++i)
        ring.push_back(ccp(32 + 20 * std::cos(i * 2 * M_PI / 223), 32 + 20 * std::sin(i * 2 * M_PI / 223)));
    big->drawPolyWithVerts(ring.data(), ring.size(), kRed, 0, kRed);
    EXPECT_EQ(big->bufferCount(), 2001);
    EXPECT_EQ(big->bufferCapacity(), 2513u);
}

TEST_F(DrawNodeTest, ClearDrawsNothingAndKeepsTheStorage) {
    for (int i = 0; i < 100; ++i)
        node->drawDot(ccp(32, 32), 10, kRed);
    const std::uint64_t capacity = node->bufferCapacity();
    EXPECT_EQ(render(), 1u);
    node->clear();
    EXPECT_EQ(node->bufferCount(), 0);
    render();
    EXPECT_TRUE(near(pixel(32, 32), {0, 0, 0, 0}));
    for (int i = 0; i < 100; ++i)
        node->drawDot(ccp(32, 32), 10, kRed);
    EXPECT_EQ(node->bufferCapacity(), capacity);
}

TEST_F(DrawNodeTest, DotCornersLieOnTheUnitSquare) {
    node->drawDot(ccp(10, 20), 5, ccc4f(0.5f, 1, 0, 1));
    ASSERT_EQ(node->bufferCount(), 6);
    const ccV2F_C4B_T2F* v = node->buffer();
    EXPECT_FLOAT_EQ(v[0].vertices.x, 5);
    EXPECT_FLOAT_EQ(v[0].vertices.y, 15);
    EXPECT_FLOAT_EQ(v[2].vertices.x, 15);
    EXPECT_FLOAT_EQ(v[2].vertices.y, 25);
    EXPECT_EQ(v[0].colors.r, 127); // 0.5 × 255 truncated
    EXPECT_EQ(v[0].colors.g, 255);
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(std::hypot(v[i].texCoords.u, v[i].texCoords.v), std::sqrt(2.0f)) << i;
}

TEST_F(DrawNodeTest, OutlineOnlyWithWidthAndVisibleColour) {
    const CGPoint tri[] = {ccp(10, 10), ccp(50, 10), ccp(30, 50)};
    struct Case {
        CGFloat width;
        ccColor4F border;
        bool outline;
    } cases[] = {{0, kBlue, false}, {2, ccc4f(0, 0, 1, 0), false}, {2, kBlue, true}};
    for (const Case& c : cases) {
        node->clear();
        node->drawPolyWithVerts(tri, 3, kRed, c.width, c.border);
        ASSERT_EQ(node->bufferCount(), 21); // 3 fill + 18 edge vertices
        const ccV2F_C4B_T2F* v = node->buffer();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(v[i].colors.r, 255);
            EXPECT_EQ(v[i].texCoords.u, 0);
            EXPECT_EQ(v[i].texCoords.v, 0);
        }
        // Edge 0 runs along y = 10 from (10, 10) to (50, 10): its normal f is (0, 1).
        EXPECT_EQ(v[3].colors.b, c.outline ? 255 : 0);
        EXPECT_FLOAT_EQ(v[3].texCoords.v, c.outline ? -1.0f : 0.0f); // inner
        EXPECT_FLOAT_EQ(v[5].texCoords.v, 1.0f);                     // outer
        // Without an outline the fill moves half a point along the corner's
        // mitre, whose component along the edge normal is 1.
        EXPECT_FLOAT_EQ(std::abs(v[0].vertices.y - 10.0f), c.outline ? 0.0f : 0.5f);
    }
}

TEST_F(DrawNodeTest, DegenerateShapesStayFinite) {
    const CGPoint one[] = {ccp(5, 5)};
    node->drawPolyWithVerts(one, 1, kRed, 1, kRed);
    node->drawPolyWithVerts(nullptr, 0, kRed, 1, kRed);
    EXPECT_EQ(node->bufferCount(), 0);
    // Two vertices: no fill, two edge bands.
    const CGPoint two[] = {ccp(5, 5), ccp(20, 5)};
    node->drawPolyWithVerts(two, 2, kRed, 1, kBlue);
    EXPECT_EQ(node->bufferCount(), 12);
    node->clear();
    node->drawSegmentFrom(ccp(7, 7), ccp(7, 7), 3, kRed); // no direction: a dot
    ASSERT_EQ(node->bufferCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(std::isfinite(node->buffer()[i].vertices.x));
        EXPECT_TRUE(std::isfinite(node->buffer()[i].vertices.y));
    }
}

TEST_F(DrawNodeTest, ShapesDrawRoundAndSoftInOneCall) {
    node->drawDot(ccp(16, 48), 10, kRed);
    node->drawSegmentFrom(ccp(30, 48), ccp(50, 48), 3, kGreen);
    const CGPoint square[] = {ccp(10, 10), ccp(30, 10), ccp(30, 30), ccp(10, 30)};
    node->drawPolyWithVerts(square, 4, kBlue, 0, kBlue);
    EXPECT_EQ(render(), 1u);

    struct Probe {
        int x, y;
        Rgba colour;
    } probes[] = {
        {16, 48, {255, 0, 0, 255}}, {23, 48, {255, 0, 0, 255}}, // inside the dot
        {24, 56, {0, 0, 0, 0}},                                 // the square's corner, outside the disc
        {40, 48, {0, 255, 0, 255}}, {40, 53, {0, 0, 0, 0}},     // the segment's body and beside it
        {51, 48, {0, 255, 0, 255}}, {55, 48, {0, 0, 0, 0}},     // round cap beyond the end
        {20, 20, {0, 0, 255, 255}}, {11, 11, {0, 0, 255, 255}}, // the filled square
        {33, 20, {0, 0, 0, 0}},
    };
    for (const Probe& p : probes)
        EXPECT_TRUE(near(pixel(p.x, p.y), p.colour, 8)) << p.x << ", " << p.y;
}

} // namespace
