/*
 * Checks the offscreen ES 2 context used by GL tests. The fixture supplies a current context with
 * its own RGBA8 framebuffer bound, backed by 24-bit depth and 8-bit stencil. The member readPixels
 * reads the whole framebuffer either top row first or bottom row first. A static overload reads
 * any rectangle of whatever framebuffer is bound. Several contexts can exist at the same time, and
 * create refuses sizes it cannot serve, optionally filling an error string.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "platform/headless/HeadlessGLContext.h"
#include "tests/support/GLTestContext.h"

using platform::HeadlessGLContext;
using RowOrder = HeadlessGLContext::RowOrder;

namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// Gives the bytes of pixel x in the given row of a tightly packed RGBA buffer. Whether row 0 is
// the top or the bottom depends on the RowOrder used for the read.
Rgba pixelAt(const std::vector<std::uint8_t>& pixels, int width, int x, int row) {
    const size_t i = (static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

// Red everywhere, then green over the bottom quarter of rows only, so that the
// row order of a read-back shows.
void paintRedWithGreenBottom(int width, int height) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // GL rows 0 to height/4 - 1 are the bottom rows, so the green shows up at the end of a
    // top-down read.
    glScissor(0, 0, width, height / 4);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

} // namespace

using HeadlessGLContextTest = startest::GLTest;

TEST_F(HeadlessGLContextTest, IsATrueES2ContextWithAnRGBA8DepthStencilFramebuffer) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // Only the first 13 characters are compared, the length of "OpenGL ES 2.0", so any text the
    // driver appends after them is ignored.
    EXPECT_EQ(std::strncmp(version, "OpenGL ES 2.0", 13), 0) << version;

    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(static_cast<GLuint>(binding), context().framebuffer());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    const struct {
        GLenum query;
        GLint bits;
    } expected[] = {{GL_RED_BITS, 8},   {GL_GREEN_BITS, 8},  {GL_BLUE_BITS, 8},
                    {GL_ALPHA_BITS, 8}, {GL_DEPTH_BITS, 24}, {GL_STENCIL_BITS, 8}};
    for (const auto& e : expected) {
        GLint bits = -1;
        glGetIntegerv(e.query, &bits);
        EXPECT_EQ(bits, e.bits) << "query 0x" << std::hex << e.query;
    }
    EXPECT_EQ(context().width(), startest::kGLTestWidth);
    EXPECT_EQ(context().height(), startest::kGLTestHeight);
}

TEST_F(HeadlessGLContextTest, ReadsBackAClearedColourInBothRowOrders) {
    const int w = context().width(), h = context().height();
    glClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<std::uint8_t> pixels = context().readPixels();
    // The default read holds w*h*4 bytes. Every pixel is checked, so the row order does not matter
    // for a uniform clear.
    ASSERT_EQ(pixels.size(), static_cast<size_t>(w * h * 4));
    // 0.2 × 255 = 51, 0.4 × 255 = 102, 0.6 × 255 = 153, 0.8 × 255 = 204
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(pixelAt(pixels, w, x, row), (Rgba{51, 102, 153, 204}));

    paintRedWithGreenBottom(w, h);
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
    const auto topDown = context().readPixels(RowOrder::TopDown);
    const auto bottomUp = context().readPixels(RowOrder::BottomUp);
    // A top-down read puts the top (red) row at index 0 and the bottom (green) row at h - 1; a
    // bottom-up read is the reverse.
    EXPECT_EQ(pixelAt(topDown, w, 3, 0), red);
    EXPECT_EQ(pixelAt(topDown, w, 3, h - 1), green);
    EXPECT_EQ(pixelAt(bottomUp, w, 3, 0), green);
    EXPECT_EQ(pixelAt(bottomUp, w, 3, h - 1), red);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(HeadlessGLContextTest, ReadsARectangleOfTheBoundFramebufferAndRestoresTheBinding) {
    const int w = context().width(), h = context().height();
    paintRedWithGreenBottom(w, h);
    // Rows h/4 - 1 (green) and h/4 (red), bottom-up.
    const auto strip = HeadlessGLContext::readPixels(5, h / 4 - 1, 3, 2, RowOrder::BottomUp);
    ASSERT_EQ(strip.size(), 3u * 2u * 4u);
    EXPECT_EQ(pixelAt(strip, 3, 2, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(strip, 3, 2, 1), (Rgba{255, 0, 0, 255}));
    // A zero width or a negative height yields an empty vector rather than an error.
    EXPECT_TRUE(HeadlessGLContext::readPixels(0, 0, 0, 4).empty());
    EXPECT_TRUE(HeadlessGLContext::readPixels(0, 0, 4, -1).empty());

    // The whole-framebuffer read puts back whatever framebuffer was bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The read still returns the full w*h*4 bytes while framebuffer 0 is bound, and afterwards 0
    // is bound again.
    EXPECT_EQ(context().readPixels().size(), static_cast<size_t>(w * h * 4));
    GLint binding = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(binding, 0);
}

TEST_F(HeadlessGLContextTest, ContextsLiveSideBySideAndOneGoingLeavesTheOtherCurrent) {
    std::string error;
    // The new context becomes current with its framebuffer bound, which is why the clear below
    // lands in it.
    auto other = HeadlessGLContext::create(8, 4, &error);
    ASSERT_NE(other, nullptr) << error;
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // (7, 3) is the last pixel of the 8x4 buffer.
    EXPECT_EQ(pixelAt(other->readPixels(), 8, 7, 3), (Rgba{0, 0, 255, 255}));

    // Drawing to the fixture's context again takes both makeCurrent and bindFramebuffer.
    ASSERT_TRUE(context().makeCurrent());
    context().bindFramebuffer();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    other.reset(); // deleting the other's objects must not leave this context unusable
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    EXPECT_EQ(static_cast<GLuint>(binding), context().framebuffer());
    EXPECT_EQ(pixelAt(context().readPixels(), context().width(), 0, 0), (Rgba{255, 255, 255, 255}));
}

TEST(HeadlessGLContextCreate, RefusesUnusableSizesWithAMessage) {
    // Zero sizes, a negative width and a width of 1 << 20 (1048576) must all be refused.
    const struct { int width, height; } cases[] = {{0, 16}, {16, 0}, {-1, 4}, {1 << 20, 4}};
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(HeadlessGLContext::create(c.width, c.height, &error), nullptr)
            << c.width << "x" << c.height;
        EXPECT_FALSE(error.empty()) << c.width << "x" << c.height;
    }
    // The error pointer is optional; without it a refusal still returns null.
    EXPECT_EQ(HeadlessGLContext::create(0, 0), nullptr); // no message asked for
}
