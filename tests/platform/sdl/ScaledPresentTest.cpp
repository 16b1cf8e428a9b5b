// The window backend's two ways to the screen, on a headless context: drawing
// straight into the target, and drawing into an offscreen texture that the
// scaled pass then stretches over the target.

#include <GLES3/gl3.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/HeadlessGLContext.h"
#include "platform/sdl/ScaledPresent.h"

using platform::HeadlessGLContext;
using platform::PixelSize;
using platform::ScaledPresent;

namespace {

// The context's size; the twice-size test draws its scene at half of each, 32 × 24.
constexpr int kWidth = 64, kHeight = 48;

// A frame whose every pixel differs from its neighbours: any shift, flip or
// blur shows. Scissored clears only, so nothing else of the GL is involved.
void drawScene(int width, int height) {
    glEnable(GL_SCISSOR_TEST);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A one-pixel scissor makes each clear fill exactly pixel (x, y). At (3, 2) the colour
            // is 12, 10 and 7 out of 255, since 3 ^ 2 is 1. Red stays below 256 for all 64 columns
            // (63 × 4 = 252), and green for all 48 rows (47 × 5 = 235).
            glScissor(x, y, 1, 1);
            glClearColor(float(x * 4 % 256) / 255, float(y * 5 % 256) / 255, float((x ^ y) * 7 % 256) / 255,
                         1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    // Switched off so that a later full clear, such as the black one in the one-to-one test,
    // reaches every pixel.
    glDisable(GL_SCISSOR_TEST);
}

struct Offscreen {
    GLuint framebuffer = 0, texture = 0;
    // Leaves its framebuffer bound: throughTheScaledPass checks completeness and draws the scene
    // right after constructing one, without binding it again. The texture has storage but no
    // contents until something is drawn into it.
    Offscreen(PixelSize size, GLenum filter) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
        // Clamped so that filtering at the border never reads from the opposite edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    }
    ~Offscreen() {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
};

struct ScaledPresentTest : ::testing::Test {
    std::unique_ptr<HeadlessGLContext> gl;
    ScaledPresent pass;

    // A failed assertion here ends SetUp and skips the test body, but TearDown still runs, hence
    // its null check.
    void SetUp() override {
        std::string error;
        gl = HeadlessGLContext::create(kWidth, kHeight, &error);
        ASSERT_NE(gl, nullptr) << error;
        ASSERT_TRUE(pass.create(&error)) << error;
    }
    void TearDown() override {
        if (gl) pass.destroy();
    }

    // The scene drawn at `size` into a texture, then shown over the whole
    // context by the scaled pass.
    std::vector<std::uint8_t> throughTheScaledPass(PixelSize size) {
        // The filter is the one the backend would choose for this scale: GL_NEAREST at 1:1 and
        // 2:1, by the cases below.
        const Offscreen offscreen(size, platform::scaledPresentFilter(size, {kWidth, kHeight}));
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        drawScene(size.width, size.height);
        // The last argument is the framebuffer expected to be bound again after the draw, as the
        // check below asserts.
        pass.draw(offscreen.texture, gl->framebuffer(), {kWidth, kHeight}, offscreen.framebuffer);
        GLint bound = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), offscreen.framebuffer) << "the drawable stays bound";
        return gl->readPixels();
    }
};

// Each axis must be a whole multiple on its own, so 960 × 1136 (3 by 2) stays nearest. 1137 is no
// multiple of 568, halving is no whole scale, and an empty drawable falls back to GL_LINEAR.
TEST(ScaledPresentFilter, NearestOnlyAtWholeNumberScales) {
    struct Case {
        PixelSize drawable, target;
        GLenum filter;
    } cases[] = {
        {{320, 568}, {320, 568}, GL_NEAREST},  {{320, 568}, {640, 1136}, GL_NEAREST},
        {{320, 568}, {960, 1136}, GL_NEAREST}, {{640, 1136}, {320, 568}, GL_LINEAR},
        {{768, 1024}, {806, 1075}, GL_LINEAR}, {{320, 568}, {640, 1137}, GL_LINEAR},
        {{0, 0}, {320, 568}, GL_LINEAR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::scaledPresentFilter(c.drawable, c.target), c.filter)
            << c.drawable.width << "x" << c.drawable.height << " on " << c.target.width << "x"
            << c.target.height;
}

TEST_F(ScaledPresentTest, AtOneToOneTheScaledPassShowsExactlyWhatDrawingStraightOnTheWindowShows) {
    gl->bindFramebuffer();
    drawScene(kWidth, kHeight);
    const std::vector<std::uint8_t> straight = gl->readPixels();

    // Black before the pass, so that a pass which drew nothing, or only part of the target, cannot
    // match the reference.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(throughTheScaledPass({kWidth, kHeight}), straight);
}

TEST_F(ScaledPresentTest, AtTwiceTheSizeEveryDrawablePixelBecomesASharpTwoByTwoBlock) {
    gl->bindFramebuffer();
    drawScene(kWidth / 2, kHeight / 2);
    // The lower-left 32 × 24 region the scene was just drawn into, bottom row first.
    const std::vector<std::uint8_t> small =
        HeadlessGLContext::readPixels(0, 0, kWidth / 2, kHeight / 2, HeadlessGLContext::RowOrder::BottomUp);

    const std::vector<std::uint8_t> shown = throughTheScaledPass({kWidth / 2, kHeight / 2});
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                // readPixels() answers top row first; `small` is bottom-up.
                const int sy = (kHeight - 1 - y) / 2;
                wrong += shown[(y * kWidth + x) * 4 + c] != small[(sy * (kWidth / 2) + x / 2) * 4 + c];
            }
    EXPECT_EQ(wrong, 0);
}

// Non-default state is set on purpose: texture unit 1 is active while unit 0 holds a texture, with
// an odd viewport, blending, scissoring and a partial colour mask. Each must read back unchanged
// after the draw.
TEST_F(ScaledPresentTest, ThePassPutsBackTheStateItTouches) {
    const Offscreen offscreen({kWidth, kHeight}, GL_NEAREST);
    GLuint program = glCreateProgram(), texture = 0, vertexArray = 0;
    glGenTextures(1, &texture);
    glGenVertexArrays(1, &vertexArray);
    const char* vs = "attribute vec4 p; void main() { gl_Position = p; }";
    const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
    for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        // Deleting after attaching is allowed: GL frees the shader only once it is detached from
        // the program.
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glActiveTexture(GL_TEXTURE1);
    glBindVertexArray(vertexArray);
    glViewport(3, 4, 5, 6);
    glEnable(GL_BLEND);
    glEnable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);

    pass.draw(offscreen.texture, gl->framebuffer(), {kWidth, kHeight}, offscreen.framebuffer);

    GLint value = 0, viewport[4] = {};
    glGetIntegerv(GL_CURRENT_PROGRAM, &value);
    EXPECT_EQ(GLuint(value), program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE1);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(GLuint(value), texture);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(GLuint(value), vertexArray);
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The four viewport values are packed into one number: 3, 4, 5 and 6 give 6543.
    EXPECT_EQ(viewport[0] + viewport[1] * 10 + viewport[2] * 100 + viewport[3] * 1000, 3 + 40 + 500 + 6000);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    // Depth testing was off before the draw and must not be left on.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0] && !mask[1] && mask[2] && !mask[3]);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Back to the defaults, so that TearDown and the next test start from plain state.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
}

} // namespace
