// The GL state cache against a real ES 2.0 context: the state is read back
// with glGet queries, and the calls the cache makes are counted on their way
// to GL.

#include <GLES3/gl3.h> // vertex-array entry points, as the cache uses them
#include <gtest/gtest.h>

#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccGLStateCache.h"
#include "tests/support/GLTestContext.h"

namespace {

// Counts each GL entry point the cache calls. total lets a test assert that a step reached GL not
// at all.
struct CallCounts {
    int useProgram = 0, deleteProgram = 0, enable = 0, disable = 0, blendFunc = 0, activeTexture = 0,
        bindTexture = 0, deleteTextures = 0, bindVertexArray = 0, deleteVertexArrays = 0, enableAttrib = 0,
        disableAttrib = 0;
    int total() const {
        return useProgram + deleteProgram + enable + disable + blendFunc + activeTexture + bindTexture +
               deleteTextures + bindVertexArray + deleteVertexArrays + enableAttrib + disableAttrib;
    }
};

// The lambdas in counting capture nothing, so the tallies live at namespace scope. SetUp zeroes
// them, and tests zero them again between steps.
CallCounts counts;
// Filled from the default call table in SetUp, before counting is installed, so each counting
// entry forwards to GL itself.
ccgl::GLStateCacheCalls real;

// Each entry bumps its tally and then forwards the call unchanged, using the comma operator.
const ccgl::GLStateCacheCalls counting = {
    [](GLuint p) { ++counts.useProgram, real.useProgram(p); },
    [](GLuint p) { ++counts.deleteProgram, real.deleteProgram(p); },
    [](GLenum c) { ++counts.enable, real.enable(c); },
    [](GLenum c) { ++counts.disable, real.disable(c); },
    [](GLenum s, GLenum d) { ++counts.blendFunc, real.blendFunc(s, d); },
    [](GLenum u) { ++counts.activeTexture, real.activeTexture(u); },
    [](GLenum t, GLuint n) { ++counts.bindTexture, real.bindTexture(t, n); },
    [](GLsizei k, const GLuint* n) { ++counts.deleteTextures, real.deleteTextures(k, n); },
    [](GLuint v) { ++counts.bindVertexArray, real.bindVertexArray(v); },
    [](GLsizei k, const GLuint* n) { ++counts.deleteVertexArrays, real.deleteVertexArrays(k, n); },
    [](GLuint a) { ++counts.enableAttrib, real.enableVertexAttribArray(a); },
    [](GLuint a) { ++counts.disableAttrib, real.disableVertexAttribArray(a); },
};

GLint getInteger(GLenum query) {
    // Starts at −1, so a query GL rejects leaves a value no test expects.
    GLint value = -1;
    glGetIntegerv(query, &value);
    return value;
}

bool attribEnabled(GLuint index) {
    GLint enabled = -1;
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    return enabled == GL_TRUE;
}

// Compile errors are not read here. A failed compile shows up as the link failure checked in
// makeProgram.
GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

GLuint makeProgram() {
    const GLuint vertex = compile(GL_VERTEX_SHADER, "attribute vec4 a_position;\n"
                                                    "void main() { gl_Position = a_position; }\n");
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, "precision mediump float;\n"
                                                        "void main() { gl_FragColor = vec4(1.0); }\n");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // The shaders are attached and the program is linked, so deleting them here only flags them
    // for deletion.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    return program;
}

// Each test starts from a freshly reset cache in step with GL: nothing bound,
// blending off, attribute arrays off, and the calls counted.
class GLStateCacheTest : public startest::GLTest {
protected:
    // First drives GL into the baseline through direct calls. Then the cache is reset to match it,
    // and only after that are counting installed and the tallies zeroed, so each test counts only
    // its own calls.
    void SetUp() override {
        startest::GLTest::SetUp();
        real = ccgl::glStateCacheDefaultCalls();
        glUseProgram(0);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        for (GLuint unit = 0; unit < kCCMaxTextureUnits; ++unit) {
            glActiveTexture(GL_TEXTURE0 + unit);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glActiveTexture(GL_TEXTURE0);
        // A reset keeps the cached vertex-array binding, so the cache is told 0 and GL is set to 0
        // directly, which makes the two agree.
        glCacheBindVertexArray(0); // the one piece a reset keeps
        real.bindVertexArray(0);
        for (GLuint a = 0; a < 3; ++a)
            glDisableVertexAttribArray(a);
        glCacheReset();
        ccgl::glStateCacheCalls() = counting;
        counts = {};
    }
    void TearDown() override {
        // The default calls go back in before the reset, so the reset's calls are not counted and
        // no counting lambda outlives the test.
        ccgl::glStateCacheCalls() = ccgl::glStateCacheDefaultCalls();
        glCacheReset();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
};

} // namespace

TEST_F(GLStateCacheTest, UsesAProgramOnlyWhenItChanges) {
    const GLuint a = makeProgram(), b = makeProgram();
    glCacheUseProgram(a);
    glCacheUseProgram(a);
    EXPECT_EQ(counts.useProgram, 1);
    EXPECT_EQ(getInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(a));
    glCacheUseProgram(b);
    glCacheUseProgram(b);
    EXPECT_EQ(counts.useProgram, 2);
    EXPECT_EQ(getInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(b));

    // Deleting another program keeps the cache; deleting the current one forgets it.
    glCacheDeleteProgram(a);
    glCacheUseProgram(b);
    EXPECT_EQ(counts.useProgram, 2);
    // b was current, and its deletion makes the cache forget it rather than record 0. That is why
    // the later use of 0 still reaches GL and the count becomes 3.
    glCacheDeleteProgram(b);
    EXPECT_EQ(counts.deleteProgram, 2);
    glCacheUseProgram(0);
    EXPECT_EQ(counts.useProgram, 3);
    EXPECT_EQ(getInteger(GL_CURRENT_PROGRAM), 0);
}

TEST_F(GLStateCacheTest, BlendsOnlyWhenThePairChangesAndOneZeroTurnsBlendingOff) {
    const struct {
        GLenum src, dst;
        bool blending;
        // Each row is one glCacheBlendFunc call and the GL calls it should make.
        int enables, disables, blendFuncs; // calls made by this step
    } steps[] = {
        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true, 1, 0, 1},
        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, true, 0, 0, 0},
        {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, true, 1, 0, 1},
        {GL_ONE, GL_ZERO, false, 0, 1, 0},
        {GL_ONE, GL_ZERO, false, 0, 0, 0},
        {GL_ONE, GL_ONE_MINUS_SRC_ALPHA, true, 1, 0, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << "0x" << std::hex << s.src << ", 0x" << s.dst);
        counts = {};
        glCacheBlendFunc(s.src, s.dst);
        EXPECT_EQ(counts.enable, s.enables);
        EXPECT_EQ(counts.disable, s.disables);
        EXPECT_EQ(counts.blendFunc, s.blendFuncs);
        EXPECT_EQ(glIsEnabled(GL_BLEND), s.blending ? GL_TRUE : GL_FALSE);
        if (s.blending) {
            EXPECT_EQ(getInteger(GL_BLEND_SRC_RGB), static_cast<GLint>(s.src));
            EXPECT_EQ(getInteger(GL_BLEND_DST_RGB), static_cast<GLint>(s.dst));
        }
    }
}

TEST_F(GLStateCacheTest, BindsATextureOnlyWhenTheUnitsNameChanges) {
    GLuint textures[2];
    glGenTextures(2, textures);
    // The first bind also selects unit 0 once, because after a reset the cache has no record of
    // the active unit.
    glCacheBindTexture(textures[0]);
    glCacheBindTexture(textures[0]);
    EXPECT_EQ(counts.bindTexture, 1);
    EXPECT_EQ(counts.activeTexture, 1);
    EXPECT_EQ(getInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[0]));

    // Another unit has its own entry.
    glCacheBindTextureUnit(1, textures[0]);
    glCacheBindTextureUnit(1, textures[1]);
    glCacheBindTextureUnit(1, textures[1]);
    // Unit 1 binds twice, first textures[0] and then textures[1]. The repeat of textures[1] is
    // skipped.
    EXPECT_EQ(counts.bindTexture, 3);
    EXPECT_EQ(getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_EQ(getInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[1]));
    // Unit 0's entry still holds textures[0], so there is no bind even though GL's active unit is
    // 1.
    glCacheBindTexture(textures[0]);
    EXPECT_EQ(counts.bindTexture, 3);

    // A deleted name is forgotten, so a texture given that name again is bound.
    glCacheDeleteTexture(textures[0]);
    EXPECT_EQ(counts.deleteTextures, 1);
    glCacheBindTexture(textures[0]);
    EXPECT_EQ(counts.bindTexture, 4);
    // Binding a second time also moved the active unit back to 0.
    EXPECT_EQ(getInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
    EXPECT_EQ(getInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(textures[0]));
    // ... on every unit that held it, not only unit 0.
    glCacheDeleteTexture(textures[1]);
    // textures[1] was held only by unit 1, which shows that the deletion cleared units other than
    // 0.
    glCacheBindTextureUnit(1, textures[1]);
    EXPECT_EQ(counts.bindTexture, 5);

    // Returns to unit 0 before deleting, so the fixture starts its next reset from the baseline
    // unit.
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(2, textures);
}

TEST_F(GLStateCacheTest, TextureUnitsBeyondTheCachedOnesGoStraightToGL) {
    if (getInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS) <= static_cast<GLint>(kCCMaxTextureUnits))
        GTEST_SKIP() << "this GL has no texture unit past the cached ones";
    GLuint texture;
    glGenTextures(1, &texture);
    // The unit index is one past the cached range, so both calls reach GL and the repeat is not
    // skipped.
    glCacheBindTextureUnit(kCCMaxTextureUnits, texture);
    glCacheBindTextureUnit(kCCMaxTextureUnits, texture);
    EXPECT_EQ(counts.bindTexture, 2);
    EXPECT_EQ(getInteger(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0 + kCCMaxTextureUnits));
    EXPECT_EQ(getInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture));
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &texture);
}

TEST_F(GLStateCacheTest, BindsAVertexArrayOnlyWhenItChanges) {
    GLuint vaos[2];
    glGenVertexArrays(2, vaos);
    glCacheBindVertexArray(vaos[0]);
    glCacheBindVertexArray(vaos[0]);
    EXPECT_EQ(counts.bindVertexArray, 1);
    EXPECT_EQ(getInteger(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(vaos[0]));
    glCacheBindVertexArray(vaos[1]);
    EXPECT_EQ(counts.bindVertexArray, 2);

    // Deleting the bound array through the cache: GL falls back to array 0,
    // and a new array, which may well get the freed name, is bound.
    glCacheDeleteVertexArray(vaos[1]);
    EXPECT_EQ(counts.deleteVertexArrays, 1);
    EXPECT_EQ(getInteger(GL_VERTEX_ARRAY_BINDING), 0);
    glGenVertexArrays(1, &vaos[1]);
    glCacheBindVertexArray(vaos[1]);
    EXPECT_EQ(counts.bindVertexArray, 3);
    EXPECT_EQ(getInteger(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(vaos[1]));
    glCacheBindVertexArray(0);
    glDeleteVertexArrays(2, vaos);
}

TEST_F(GLStateCacheTest, EnablesAttributeArraysOnlyWhenTheirFlagChanges) {
    const struct {
        // Bit a of flags stands for attribute a, which is what the loop below reads back for
        // attributes 0 to 2.
        unsigned flags;
        int enables, disables;
    } steps[] = {
        {kCCVertexAttribFlag_PosColorTex, 3, 0},
        {kCCVertexAttribFlag_PosColorTex, 0, 0},
        {kCCVertexAttribFlag_Position | kCCVertexAttribFlag_TexCoords, 0, 1},
        {kCCVertexAttribFlag_Color, 1, 2},
        {kCCVertexAttribFlag_None, 0, 1},
        {kCCVertexAttribFlag_None, 0, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.flags);
        counts = {};
        glCacheEnableVertexAttribs(s.flags);
        EXPECT_EQ(counts.enableAttrib, s.enables);
        EXPECT_EQ(counts.disableAttrib, s.disables);
        EXPECT_EQ(counts.bindVertexArray, 0); // none was bound
        for (GLuint a = 0; a < 3; ++a)
            EXPECT_EQ(attribEnabled(a), ((s.flags >> a) & 1u) != 0) << a;
    }
}

TEST_F(GLStateCacheTest, EnablingAttributesUnbindsTheVertexArrayFirst) {
    GLuint vao;
    glGenVertexArrays(1, &vao);
    glCacheBindVertexArray(vao);
    counts = {};
    // The cache first unbinds the bound array, so the enable lands on array 0.
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_Position);
    EXPECT_EQ(counts.bindVertexArray, 1);
    EXPECT_EQ(counts.enableAttrib, 1);
    EXPECT_EQ(getInteger(GL_VERTEX_ARRAY_BINDING), 0);
    EXPECT_TRUE(attribEnabled(0)); // on array 0 ...
    // Binds through real, without counting or the cache seeing it, to inspect the array object
    // directly.
    real.bindVertexArray(vao);
    EXPECT_FALSE(attribEnabled(0)); // ... not on the vertex array object
    real.bindVertexArray(0);

    // The cache now records array 0 as bound and position as on, so this call makes no GL call.
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_Position);
    EXPECT_EQ(counts.bindVertexArray, 1);
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_None);
    glDeleteVertexArrays(1, &vao);
}

TEST_F(GLStateCacheTest, ResetForgetsEverythingButTheVertexArrayAndFreesTheMatrices) {
    const GLuint program = makeProgram();
    GLuint texture, vao;
    glGenTextures(1, &texture);
    glGenVertexArrays(1, &vao);
    glCacheUseProgram(program);
    glCacheBindTexture(texture);
    glCacheBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
    glCacheBindVertexArray(vao);
    // Moves the model-view top away from the identity, so a rebuilt stack can be told apart after
    // the reset.
    matrixModeTranslate(1, 2, 3);

    glCacheReset();
    counts = {};
    glCacheBindVertexArray(vao);
    // Only the vertex-array binding survives a reset, so rebinding the same array makes no call.
    EXPECT_EQ(counts.total(), 0);
    glCacheUseProgram(program);
    glCacheBindTexture(texture);
    glCacheBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
    EXPECT_EQ(counts.useProgram, 1);
    EXPECT_EQ(counts.bindTexture, 1);
    EXPECT_EQ(counts.blendFunc, 1);
    EXPECT_EQ(counts.enableAttrib, 3);    // the cache believes them off again
    EXPECT_EQ(counts.bindVertexArray, 1); // enabling attributes unbinds the array

    kmMat4 top;
    matrixModeGetTop(kMatrixModeModelView, &top);
    EXPECT_EQ(top.mat[12], 0); // the stacks were rebuilt with an identity

    const int calls = counts.total();
    // Makes no GL call, whatever its argument.
    glCacheNoOp(42);
    EXPECT_EQ(counts.total(), calls);

    // Turns the attribute arrays off and the program to 0 through the cache, so both are cleared
    // before their objects are deleted.
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_None);
    glCacheUseProgram(0);
    glCacheDeleteProgram(program);
    glCacheDeleteTexture(texture);
    glDeleteVertexArrays(1, &vao);
}
