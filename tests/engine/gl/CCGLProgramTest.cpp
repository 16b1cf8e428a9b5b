// Shader programs and the shader cache on a real OpenGL ES 2.0 context: the
// built-in programs are compiled, cached and drawn with, uniform values are
// read back from GL, and bad user shaders are reported.

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/CCFileUtils.h"
#include "engine/core/ccEngineContext.h"
#include "engine/core/ccFormat.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccGLStateCache.h"
#include "platform/core/Random.h"
#include "tests/support/GLTestContext.h"

namespace fs = std::filesystem;

namespace {

using startest::kGLTestHeight;
using startest::kGLTestWidth;

// The built-in keys that the caching and lazy-build tests loop over. A built-in missing from this
// list goes unchecked by those two tests.
constexpr const char* kBuiltinKeys[] = {
    kCCShader_PositionTextureColor, kCCShader_PositionTextureColorAlphaTest, kCCShader_PositionColor,
    kCCShader_PositionTexture,      kCCShader_PositionTexture_uColor,        kCCShader_PositionTextureA8Color,
    kCCShader_Position_uColor,      kCCShader_PositionLengthTexureColor,
};

using RGBA = std::array<std::uint8_t, 4>;

class ShaderTest : public startest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Forgets whatever the state cache recorded as bound or enabled during an earlier test.
        glCacheReset();
        // The window in points is the framebuffer in pixels.
        kmMat4 ortho;
        // An orthographic projection over 0..width and 0..height makes one point one pixel, so
        // drawQuad's vertex coordinates cover the framebuffer exactly.
        mat4MakeOrtho(&ortho, 0, kGLTestWidth, 0, kGLTestHeight, -1024, 1024);
        matrixModeSelect(kMatrixModeProjection);
        matrixModeLoadIdentity();
        matrixModeMultiply(&ortho);
        matrixModeSelect(kMatrixModeModelView);
        matrixModeLoadIdentity();
        // ONE, ZERO writes each fragment over what is there, so a pixel read back is the shader's
        // output unchanged.
        glCacheBlendFunc(GL_ONE, GL_ZERO);
        // Pixels left undrawn or discarded read back as (0, 0, 0, 0).
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Tests change totalFrames and animationInterval; TearDown puts this copy back.
        savedContext_ = engine::context();
    }
    void TearDown() override {
        // Each test starts with a new cache whose built-ins are not built yet, which the
        // lazy-build test relies on.
        CCShaderCache::purgeSharedShaderCache();
        for (GLuint texture : textures_)
            glCacheDeleteTexture(texture);
        engine::context() = savedContext_;
        // Any GL error the test leaves behind fails here. This is also the only check that the
        // setters called on absent locations raise no error.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // A 1×1 texture of one colour (RGBA, or alpha only).
    GLuint texture(RGBA colour, GLenum format = GL_RGBA) {
        GLuint name = 0;
        glGenTextures(1, &name);
        textures_.push_back(name);
        glCacheBindTexture(name);
        // NEAREST keeps a texture with no mipmaps complete, since the default minifying filter
        // needs mipmaps and an incomplete texture samples as black. With one texel, every
        // coordinate, including −1..1, reads that texel.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // For GL_ALPHA the upload takes one byte, the colour's alpha; for RGBA it takes all four.
        const std::uint8_t alpha = colour[3];
        glTexImage2D(GL_TEXTURE_2D, 0, format, 1, 1, 0, format, GL_UNSIGNED_BYTE,
                     format == GL_ALPHA ? &alpha : colour.data());
        return name;
    }

    // The whole framebuffer covered by one quad drawn with `program`: vertex
    // colour `colour`, texture coordinates from (-1, -1) to (1, 1).
    void drawQuad(CCGLProgram* program, RGBA colour = {255, 255, 255, 255}) {
        // In triangle-strip order: bottom-left, bottom-right, top-left, top-right.
        const GLfloat w = kGLTestWidth, h = kGLTestHeight;
        const GLfloat positions[] = {0, 0, w, 0, 0, h, w, h};
        // Texture coordinates run from −1 to 1, so the centre maps to (0, 0) and the corners lie
        // at length √2, which the dot program's disc test relies on.
        const GLfloat texCoords[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        std::vector<std::uint8_t> colours;
        for (int i = 0; i < 4; ++i)
            colours.insert(colours.end(), colour.begin(), colour.end());

        program->use();
        program->setUniformsForBuiltins();
        glCacheEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);
        // These are client-side arrays that GL reads during glDrawArrays; as locals they last past
        // that call.
        glVertexAttribPointer(kCCVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, colours.data());
        glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // Disabling the attributes stops a later draw from reading these arrays after they are
        // gone.
        glCacheEnableVertexAttribs(kCCVertexAttribFlag_None);
    }

    RGBA pixel(int x, int y) {
        RGBA p{};
        // glReadPixels counts y from the bottom row.
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
    RGBA centre() { return pixel(kGLTestWidth / 2, kGLTestHeight / 2); }

    std::vector<GLuint> textures_;
    engine::Context savedContext_;
};

std::array<float, 4> uniformValue(const CCGLProgram& program, GLint location) {
    // glGetUniformfv writes only as many floats as the uniform holds; the rest stay 0.
    std::array<float, 4> v{};
    glGetUniformfv(program.program(), location, v.data());
    return v;
}

TEST_F(ShaderTest, BuiltinProgramsAreCompiledAndCachedByKey) {
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    EXPECT_EQ(CCShaderCache::sharedShaderCache(), cache);
    std::vector<GLuint> names;
    for (const char* key : kBuiltinKeys) {
        CCGLProgram* program = cache->programForKey(key);
        ASSERT_NE(program, nullptr) << key;
        EXPECT_EQ(cache->programForKey(key), program);
        EXPECT_NE(program->program(), 0u);
        EXPECT_EQ(program->vertShader(), 0u); // deleted by the link
        EXPECT_TRUE(program->flags().usesMVP) << key;
        EXPECT_FALSE(program->flags().usesTime) << key;
        names.push_back(program->program());
    }
    std::sort(names.begin(), names.end());
    // std::unique leaves the end in place only when no two sorted names are equal, so every key
    // got its own GL program.
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    // An unknown key gives null, not a new program.
    EXPECT_EQ(cache->programForKey("ShaderNeverStored"), nullptr);

    // Attributes at the engine's fixed indices.
    const GLuint full = cache->programForKey(kCCShader_PositionTextureColor)->program();
    // Every program binds the attribute names to the same fixed locations, so one vertex layout
    // feeds them all.
    EXPECT_EQ(glGetAttribLocation(full, "a_position"), 0);
    EXPECT_EQ(glGetAttribLocation(full, "a_color"), 1);
    EXPECT_EQ(glGetAttribLocation(full, "a_texCoord"), 2);
    EXPECT_EQ(
        glGetAttribLocation(cache->programForKey(kCCShader_PositionLengthTexureColor)->program(), "a_color"),
        1);
    EXPECT_NE(cache->programForKey(kCCShader_PositionTexture)->uniform(kCCUniformSampler), -1);
    // A program without a texture has no sampler uniform, and GL reports that location as −1.
    EXPECT_EQ(cache->programForKey(kCCShader_PositionColor)->uniform(kCCUniformSampler), -1);

    // A purge makes a new cache; a program kept elsewhere lives on.
    RefPtr<CCGLProgram> kept = retainRef(cache->programForKey(kCCShader_PositionColor));
    CCShaderCache::purgeSharedShaderCache();
    // The test's reference keeps the program and its GL object through the purge. The new cache
    // builds another program for the same key.
    EXPECT_TRUE(glIsProgram(kept->program()));
    EXPECT_NE(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor), kept.get());
}

TEST_F(ShaderTest, BuiltinProgramsAreBuiltWhenFirstUsed) {
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    for (const char* key : kBuiltinKeys)
        EXPECT_FALSE(cache->programForKey(key)->isBuilt()) << key;

    CCGLProgram* color = cache->programForKey(kCCShader_PositionColor);
    color->use();
    ASSERT_TRUE(color->isBuilt());
    GLint current = 0;
    // use() made it GL's current program.
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), color->program());
    const GLuint name = color->program();
    color->use();
    EXPECT_EQ(color->program(), name) << "built once";
    // Building one key leaves the other keys unbuilt.
    EXPECT_FALSE(cache->programForKey(kCCShader_PositionTexture)->isBuilt());

    // A program that does not compile says so, naming itself, where it is first used.
    RefPtr<CCGLProgram> broken = CCGLProgram::programBuiltOnFirstUse(
        {"Broken", "void main() { gl_Position = undeclared; }", "void main() {}", {}});
    // The compile failure comes out of use() as a CCException whose message contains the name the
    // program was given.
    try {
        broken->use();
        ADD_FAILURE() << "no exception";
    } catch (const CCException& e) {
        EXPECT_NE(std::string(e.what()).find("Broken"), std::string::npos) << e.what();
    }
}

TEST_F(ShaderTest, AddProgramReplacesTheOneUnderTheKey) {
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    RefPtr<CCGLProgram> mine = retainRef(cache->programForKey(kCCShader_PositionColor));
    // The test holds its own reference, so the program stays valid whatever the cache does with
    // the key it came from.
    cache->addProgram(mine.get(), "Mine");
    // Storing under a key that exists replaces its entry; both keys now give the texture program.
    cache->addProgram(cache->programForKey(kCCShader_PositionTexture), kCCShader_PositionColor);
    EXPECT_EQ(cache->programForKey("Mine"), mine.get());
    EXPECT_EQ(cache->programForKey(kCCShader_PositionColor), cache->programForKey(kCCShader_PositionTexture));
}

TEST_F(ShaderTest, EachBuiltinProgramDraws) {
    CCShaderCache* cache = CCShaderCache::sharedShaderCache();
    // clear is green with alpha 0, for the alpha test to discard; alphaOnly is a one-byte GL_ALPHA
    // texture.
    const GLuint green = texture({0, 255, 0, 255});
    const GLuint white = texture({255, 255, 255, 255});
    const GLuint clear = texture({0, 255, 0, 0});
    const GLuint alphaOnly = texture({0, 0, 0, 255}, GL_ALPHA);

    const struct {
        const char* key;
        GLuint texture;
        RGBA colour;
        RGBA expected;
    } cases[] = {
        {kCCShader_PositionColor, 0, {255, 0, 0, 255}, {255, 0, 0, 255}},
        {kCCShader_PositionTextureColor, green, {255, 255, 255, 255}, {0, 255, 0, 255}},
        {kCCShader_PositionTextureColor, white, {0, 0, 255, 255}, {0, 0, 255, 255}},
        {kCCShader_PositionTexture, green, {255, 0, 0, 255}, {0, 255, 0, 255}},
        {kCCShader_PositionTextureA8Color, alphaOnly, {0, 0, 255, 255}, {0, 0, 255, 255}},
        {kCCShader_PositionTextureColorAlphaTest, green, {255, 255, 255, 255}, {0, 255, 0, 255}},
        {kCCShader_PositionTextureColorAlphaTest, clear, {255, 255, 255, 255}, {0, 0, 0, 0}}, // discarded
        {kCCShader_PositionLengthTexureColor, 0, {255, 0, 0, 255}, {255, 0, 0, 255}},
    };
    // Traced case by case. A green texel with white vertex colour gives green, and a white texel
    // with blue gives blue, so texture and vertex colour multiply. PositionTexture ignores the
    // vertex colour. With a full-alpha texel, the A8 program shows the vertex colour. The clear
    // texel's alpha of 0 is below the 0.5 threshold, so the pixel is discarded and stays cleared.
    // The dot program's centre lies at length 0, inside its disc.
    for (const auto& c : cases) {
        CCGLProgram* program = cache->programForKey(c.key);
        glClear(GL_COLOR_BUFFER_BIT);
        glCacheBindTexture(c.texture);
        program->use();
        // Programs without the alpha-test uniform get location −1, where the setter does nothing,
        // so one call serves every case.
        program->setUniformLocationWithF1(program->uniformLocationForName(kCCUniformAlphaTestValue), 0.5f);
        drawQuad(program, c.colour);
        EXPECT_EQ(centre(), c.expected) << c.key;
    }

    // One colour for the whole quad, through a uniform.
    CCGLProgram* uColor = cache->programForKey(kCCShader_Position_uColor);
    uColor->use();
    uColor->setUniformLocationWithF1(uColor->uniformLocationForName("u_color"), 0, 0, 1, 1);
    uColor->setUniformLocationWithF1(uColor->uniformLocationForName("u_pointSize"), 1);
    drawQuad(uColor);
    EXPECT_EQ(centre(), (RGBA{0, 0, 255, 255}));

    CCGLProgram* tinted = cache->programForKey(kCCShader_PositionTexture_uColor);
    glCacheBindTexture(white);
    tinted->use();
    // The white texel tinted by the red uniform gives red.
    tinted->setUniformLocationWithF1(tinted->uniformLocationForName("u_color"), 1, 0, 0, 1);
    drawQuad(tinted);
    EXPECT_EQ(centre(), (RGBA{255, 0, 0, 255}));

    // The dot program keeps the unit disc of its texture coordinates: the
    // corners (length √2) stay clear.
    glClear(GL_COLOR_BUFFER_BIT);
    drawQuad(cache->programForKey(kCCShader_PositionLengthTexureColor), {255, 0, 0, 255});
    // Pixel (0, 0) has texture coordinates near (−1, −1), about √2 from the centre and outside the
    // disc.
    EXPECT_EQ(pixel(0, 0), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(pixel(kGLTestWidth - 1, kGLTestHeight - 1), (RGBA{0, 0, 0, 0}));
}

TEST_F(ShaderTest, TheMatricesComeFromTheStacks) {
    CCGLProgram* program = CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionColor);
    // Halved and moved right by a quarter: only the third quarter is covered.
    matrixModeSelect(kMatrixModeModelView);
    // Translate, then scale: a vertex x becomes width/2 + x/2, so 0..width lands on width/2..width
    // and the left half stays clear.
    matrixModeTranslate(kGLTestWidth / 2.0f, 0, 0);
    kmMat4 half;
    mat4LoadIdentity(&half);
    half.mat[0] = 0.5f;
    matrixModeMultiply(&half);
    drawQuad(program, {255, 0, 0, 255});
    EXPECT_EQ(pixel(kGLTestWidth / 4, 10), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(pixel(kGLTestWidth * 5 / 8, 10), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(pixel(kGLTestWidth * 7 / 8, 10), (RGBA{255, 0, 0, 255}));
}

// A program that uses every built-in but the MVP matrix.
constexpr const char* kBuiltinsVert = R"(
attribute vec4 a_position;
void main() { gl_Position = CC_PMatrix * CC_MVMatrix * a_position; }
)";
// Adding every time and random vector into the output keeps each one active, so each gets a
// uniform location and sets its usage flag.
constexpr const char* kBuiltinsFrag = R"(
void main() { gl_FragColor = CC_Time + CC_SinTime + CC_CosTime + CC_Random01; }
)";

// Returns null instead of using ASSERT, which gtest allows only in functions returning void;
// callers assert on the result.
RefPtr<CCGLProgram> linkedProgram(const char* vert, const char* frag) {
    std::string error;
    RefPtr<CCGLProgram> program = CCGLProgram::programWithVertexShaderByteArray(vert, frag, &error);
    EXPECT_NE(program, nullptr) << error;
    if (!program) return nullptr;
    // The attribute binding has to be made before link, which is when it takes effect.
    program->addAttribute(kCCAttributeNamePosition, kCCVertexAttrib_Position);
    EXPECT_TRUE(program->link()) << program->error();
    // Done after link, because uniform locations exist only in a linked program.
    program->updateUniforms();
    return program;
}

TEST_F(ShaderTest, BuiltinUniformsFollowTheFrameCountAndTheRandomSource) {
    RefPtr<CCGLProgram> program = linkedProgram(kBuiltinsVert, kBuiltinsFrag);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->flags().usesTime);
    EXPECT_TRUE(program->flags().usesMV);
    EXPECT_TRUE(program->flags().usesRandom);
    EXPECT_FALSE(program->flags().usesMVP);

    long draws = 0;
    const long values[] = {0, 1L << 30, 3L << 29, 0x7FFFFFFF};
    // Each call to setUniformsForBuiltins draws four values, one for each CC_Random01 component,
    // cycling through these.
    platform::ScopedEffectsRandomSource random([&] { return values[draws++ % 4]; });

    engine::context().totalFrames = 0;
    engine::context().animationInterval = 1.0 / 60;
    program->use();
    program->setUniformsForBuiltins();
    using V = std::array<float, 4>;
    EXPECT_EQ(uniformValue(*program, program->uniform(kCCUniformSinTime)), (V{0, 0, 0, 0}));
    EXPECT_EQ(uniformValue(*program, program->uniform(kCCUniformCosTime)), (V{1, 1, 1, 1}));
    // Each component is the drawn value over 2^31: 0 gives 0, 2^30 gives 0.5, 3·2^29 gives 0.75,
    // and 2^31 − 1 gives just under 1.
    EXPECT_EQ(uniformValue(*program, program->uniform(kCCUniformRandom01)),
              (V{0, 0.5f, 0.75f, static_cast<float>(0x7FFFFFFF) / 2147483648.0f}));
    EXPECT_EQ(draws, 4);

    engine::context().totalFrames = 120; // two seconds at 60 frames per second
    program->setUniformsForBuiltins();
    // Here t = 120 × 1/60 = 2 s. CC_Time is (t/10, t, 2t, 4t), and CC_SinTime is the sine of (t/8,
    // t/4, t/2, t); at frame 0 the sines were 0 and the cosines 1.
    EXPECT_EQ(uniformValue(*program, program->uniform(kCCUniformTime)), (V{0.2f, 2, 4, 8}));
    EXPECT_EQ(uniformValue(*program, program->uniform(kCCUniformSinTime)),
              (V{std::sin(0.25f), std::sin(0.5f), std::sin(1.0f), std::sin(2.0f)}));

    kmMat4 projection;
    matrixModeGetTop(kMatrixModeProjection, &projection);
    std::array<float, 16> sent{};
    glGetUniformfv(program->program(), program->uniform(kCCUniformPMatrix), sent.data());
    // The projection uniform equals the projection stack's top, bit for bit.
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), projection.mat));
}

TEST_F(ShaderTest, MVNeedsBothMatrices) {
    RefPtr<CCGLProgram> program = linkedProgram(R"(
attribute vec4 a_position;
void main() { gl_Position = CC_PMatrix * a_position; }
)",
                                                "void main() { gl_FragColor = vec4(1.0); }");
    ASSERT_NE(program, nullptr);
    // Only CC_PMatrix is referenced, so GL gives the unused CC_MVMatrix no location, and neither
    // MV flag is set.
    EXPECT_FALSE(program->flags().usesMV);
    EXPECT_FALSE(program->flags().usesMVP);
    EXPECT_NE(program->uniform(kCCUniformPMatrix), -1);
    EXPECT_EQ(program->uniform(kCCUniformMVMatrix), -1);
}

TEST_F(ShaderTest, TheUniformCacheSkipsRedundantUploads) {
    RefPtr<CCGLProgram> program = linkedProgram(kBuiltinsVert, R"(
uniform float u_value;
void main() { gl_FragColor = vec4(u_value); }
)");
    ASSERT_NE(program, nullptr);
    program->use();
    const GLint location = program->uniformLocationForName("u_value");
    ASSERT_NE(location, -1);

    program->setUniformLocationWithF1(location, 0.5f);
    EXPECT_EQ(uniformValue(*program, location)[0], 0.5f);
    // Set behind the cache's back: an equal value is not sent again...
    glUniform1f(location, 0.25f);
    program->setUniformLocationWithF1(location, 0.5f);
    EXPECT_EQ(uniformValue(*program, location)[0], 0.25f);
    // ...another one is.
    program->setUniformLocationWithF1(location, 0.75f);
    EXPECT_EQ(uniformValue(*program, location)[0], 0.75f);

    // The cache itself, byte for byte; a value of another length replaces the
    // stored one whole.
    const float two[2] = {1, 2};
    const float four[4] = {1, 2, 3, 4};
    // updateUniformLocation returns true when the value must be sent, that is, for a new location
    // or different bytes, and false for location −1. Locations 40 and 41 need no uniform behind
    // them, because only the cache is consulted.
    EXPECT_FALSE(program->updateUniformLocation(-1, two, sizeof(two)));
    EXPECT_TRUE(program->updateUniformLocation(40, two, sizeof(two)));
    EXPECT_FALSE(program->updateUniformLocation(40, two, sizeof(two)));
    EXPECT_TRUE(program->updateUniformLocation(40, four, sizeof(four)));
    EXPECT_FALSE(program->updateUniformLocation(40, four, sizeof(four)));
    EXPECT_TRUE(program->updateUniformLocation(40, two, sizeof(two)));
    // Each location has its own entry.
    EXPECT_TRUE(program->updateUniformLocation(41, two, sizeof(two)));

    // Every setter on a location the program lacks does nothing.
    program->setUniformLocationWithMatrix4fv(-1, four, 1);
    program->setUniformLocationWith4fv(location, four, 0);
}

TEST_F(ShaderTest, TheDerivativesDirectiveMovesToTheFront) {
    const std::string directive = "#extension GL_OES_standard_derivatives : enable";
    const std::string text = CCGLProgram::shaderSourceWithHeader(
        GL_FRAGMENT_SHADER, "a\n" + directive + "\nb\n" + directive + "\nc\n");
    const std::string header =
        "uniform mat4 CC_PMatrix;\nuniform mat4 CC_MVMatrix;\nuniform mat4 CC_MVPMatrix;\n"
        "uniform vec4 CC_Time;\nuniform vec4 CC_SinTime;\nuniform vec4 CC_CosTime;\n"
        "uniform vec4 CC_Random01;\n//CC INCLUDES END\n\n";
    // Each occurrence of the directive is replaced in place by a newline, and one copy goes first,
    // because an #extension line has to come before the other tokens. Fragment shaders then get
    // mediump and vertex shaders highp, followed by the same uniform header.
    EXPECT_EQ(text, directive + "\nprecision mediump float;\n" + header + "a\n\n\nb\n\n\nc\n");
    EXPECT_EQ(CCGLProgram::shaderSourceWithHeader(GL_VERTEX_SHADER, "x"),
              "precision highp float;\n" + header + "x");

    // And such a source compiles.
    RefPtr<CCGLProgram> program = linkedProgram(kBuiltinsVert, R"(
#extension GL_OES_standard_derivatives : enable
void main() { gl_FragColor = vec4(fwidth(gl_FragCoord.x)); }
#extension GL_OES_standard_derivatives : enable
)");
    // Both occurrences are lifted out, including the one after main, so the source compiles.
    EXPECT_NE(program, nullptr);
}

TEST_F(ShaderTest, BadUserShadersAreReportedNotFatal) {
    std::string error;
    EXPECT_EQ(CCGLProgram::programWithVertexShaderByteArray("void main() { nonsense; }", nullptr, &error),
              nullptr);
    // The error text names the stage that failed.
    EXPECT_NE(error.find("vertex shader does not compile"), std::string::npos) << error;
    EXPECT_EQ(CCGLProgram::programWithVertexShaderByteArray(kBuiltinsVert,
                                                            "void main() { gl_FragColor = 1; }", &error),
              nullptr);
    EXPECT_NE(error.find("fragment shader does not compile"), std::string::npos) << error;

    // A link failure is a failure: the fragment stage reads a varying the
    // vertex stage never declares.
    RefPtr<CCGLProgram> program = CCGLProgram::programWithVertexShaderByteArray(
        kBuiltinsVert, "varying lowp vec4 v_missing;\nvoid main() { gl_FragColor = v_missing; }", &error);
    ASSERT_NE(program, nullptr) << error;
    // programWithVertexShaderByteArray only compiles, so link() is where this case fails. It
    // deletes the shaders even on failure, as the zeros below show.
    EXPECT_FALSE(program->link());
    EXPECT_NE(program->error().find("does not link"), std::string::npos) << program->error();
    EXPECT_EQ(program->vertShader(), 0u);
    EXPECT_EQ(program->fragShader(), 0u);

    // description shows the GL program name and both shader names, here 0.
    EXPECT_EQ(program->description(), "<CCGLProgram = " + ccFormat("%p", static_cast<void*>(program.get())) +
                                          " | Program = " + std::to_string(program->program()) +
                                          ", VertexShader = 0, FragmentShader = 0>");
}

TEST_F(ShaderTest, ShaderFilesThroughTheFileLookup) {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern has to be writable, which
    // data() of a std::string gives.
    std::string pattern = (fs::temp_directory_path() / "star-shaders-XXXXXX").string();
    const fs::path root = mkdtemp(pattern.data());
    // Each temporary ofstream closes at the end of its statement, so every file is complete before
    // any lookup.
    std::ofstream(root / "plain.vsh") << kBuiltinsVert;
    std::ofstream(root / "plain.fsh") << "void main() { gl_FragColor = vec4(1.0); }";
    std::ofstream(root / "broken.fsh") << "void main() { gl_FragColor = ; }";
    // The length 22 keeps the embedded NUL and the bytes after it: 14 bytes of code, the NUL, then
    // 7 more.
    std::ofstream(root / "binary.fsh") << std::string("void main() {}\0garbage", 22);

    CCFileUtils* files = CCFileUtils::sharedFileUtils();
    files->setBundle(platform::ResourceBundle(root));
    // Purged so that lookups go to the new bundle instead of any cached result.
    files->purgeCachedEntries();

    std::string error;
    RefPtr<CCGLProgram> program =
        CCGLProgram::programWithVertexShaderFilename("plain.vsh", "plain.fsh", &error);
    ASSERT_NE(program, nullptr) << error;
    program->addAttribute(kCCAttributeNamePosition, kCCVertexAttrib_Position);
    EXPECT_TRUE(program->link()) << program->error();

    EXPECT_EQ(CCGLProgram::programWithVertexShaderFilename("plain.vsh", "broken.fsh", &error), nullptr);
    EXPECT_NE(error.find("fragment shader does not compile"), std::string::npos) << error;
    EXPECT_EQ(CCGLProgram::programWithVertexShaderFilename("plain.vsh", "binary.fsh", &error), nullptr);
    // The NUL byte in the fragment file is rejected, and the error says so.
    EXPECT_NE(error.find("NUL"), std::string::npos) << error;
    EXPECT_EQ(CCGLProgram::programWithVertexShaderFilename("none.vsh", "none.fsh", &error), nullptr);
    EXPECT_NE(error.find("neither shader file"), std::string::npos) << error;
    // One missing file gives no source for its stage.
    EXPECT_NE(CCGLProgram::programWithVertexShaderFilename("none.vsh", "plain.fsh", &error), nullptr)
        << error;

    // The main bundle is restored and the cache purged again, so later tests find no path into the
    // removed directory.
    files->setBundle(platform::ResourceBundle::mainBundle());
    files->purgeCachedEntries();
    fs::remove_all(root);
}

} // namespace
