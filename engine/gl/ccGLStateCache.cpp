#include "engine/gl/ccGLStateCache.h"

// The vertex-array entry points: Mesa gives ES 2.0 contexts with the
// vertex-array-object extension the same functions under their core names,
// which are the ones the GL library exports.
#include <GLES3/gl3.h>

#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccQuadBatch.h"

#include <cstdint>
#include <type_traits>

// ccTypes.h spells GL's value types in standard ones so that the GL-free
// engine base can share them; vertex arrays and blend functions reach GL
// as they stand only while the two stay the same types.
static_assert(std::is_same_v<GLubyte, std::uint8_t> && std::is_same_v<GLfloat, float> &&
              std::is_same_v<GLenum, std::uint32_t>);
static_assert(GL_ONE == 1 && GL_ZERO == 0);

namespace ccgl {

GLStateCacheCalls glStateCacheDefaultCalls() {
    return {&glUseProgram,
            &glDeleteProgram,
            &glEnable,
            &glDisable,
            &glBlendFunc,
            &glActiveTexture,
            &glBindTexture,
            &glDeleteTextures,
            &glBindVertexArray,
            &glDeleteVertexArrays,
            &glEnableVertexAttribArray,
            &glDisableVertexAttribArray};
}

GLStateCacheCalls& glStateCacheCalls() {
    static GLStateCacheCalls calls = glStateCacheDefaultCalls();
    return calls;
}

} // namespace ccgl

namespace {

constexpr GLint kNotCached = -1;

struct GLStateCache {
    GLint currentProgram = kNotCached;
    GLint boundTextures[kCCMaxTextureUnits] = {
        kNotCached, kNotCached, kNotCached, kNotCached, kNotCached, kNotCached, kNotCached, kNotCached,
        kNotCached, kNotCached, kNotCached, kNotCached, kNotCached, kNotCached, kNotCached, kNotCached};
    GLint blendSource = kNotCached;
    GLint blendDestination = kNotCached;
    GLuint vertexArray = 0;
    bool attribEnabled[3] = {false, false, false}; // position, colour, texture coordinates
};

GLStateCache& cache() {
    static GLStateCache state;
    return state;
}

ccgl::GLStateCacheCalls& gl() {
    return ccgl::glStateCacheCalls();
}

} // namespace

void glCacheUseProgram(GLuint program) {
    ccgl::flushQuadBatch();
    GLStateCache& c = cache();
    if (static_cast<GLint>(program) == c.currentProgram) return;
    c.currentProgram = static_cast<GLint>(program);
    gl().useProgram(program);
}

void glCacheDeleteProgram(GLuint program) {
    ccgl::flushQuadBatch();
    GLStateCache& c = cache();
    if (static_cast<GLint>(program) == c.currentProgram) c.currentProgram = kNotCached;
    gl().deleteProgram(program);
}

void glCacheBlendFunc(GLenum sfactor, GLenum dfactor) {
    ccgl::flushQuadBatch();
    GLStateCache& c = cache();
    if (static_cast<GLint>(sfactor) == c.blendSource && static_cast<GLint>(dfactor) == c.blendDestination)
        return;
    c.blendSource = static_cast<GLint>(sfactor);
    c.blendDestination = static_cast<GLint>(dfactor);
    glCacheApplyBlend(sfactor, dfactor);
}

void glCacheApplyBlend(GLenum sfactor, GLenum dfactor) {
    ccgl::flushQuadBatch();
    if (sfactor == GL_ONE && dfactor == GL_ZERO) {
        gl().disable(GL_BLEND);
    } else {
        gl().enable(GL_BLEND);
        gl().blendFunc(sfactor, dfactor);
    }
}

void glCacheBindTextureUnit(GLuint textureUnit, GLuint textureId) {
    ccgl::flushQuadBatch();
    if (textureUnit < kCCMaxTextureUnits) {
        GLint& cached = cache().boundTextures[textureUnit];
        if (cached == static_cast<GLint>(textureId)) return;
        cached = static_cast<GLint>(textureId);
    }
    gl().activeTexture(GL_TEXTURE0 + textureUnit);
    gl().bindTexture(GL_TEXTURE_2D, textureId);
}

void glCacheBindTexture(GLuint textureId) {
    glCacheBindTextureUnit(0, textureId);
}

void glCacheDeleteTexture(GLuint textureId) {
    ccgl::flushQuadBatch();
    // GL unbinds a deleted texture from every unit, so every unit must forget
    // it, or a new texture given the same name would not be bound there.
    for (GLint& cached : cache().boundTextures)
        if (cached == static_cast<GLint>(textureId)) cached = kNotCached;
    gl().deleteTextures(1, &textureId);
}

void glCacheBindVertexArray(GLuint vaoId) {
    ccgl::flushQuadBatch();
    GLStateCache& c = cache();
    if (c.vertexArray == vaoId) return;
    c.vertexArray = vaoId;
    gl().bindVertexArray(vaoId);
}

void glCacheDeleteVertexArray(GLuint vaoId) {
    ccgl::flushQuadBatch();
    GLStateCache& c = cache();
    if (c.vertexArray == vaoId) c.vertexArray = 0; // GL falls back to array 0
    gl().deleteVertexArrays(1, &vaoId);
}

void glCacheEnableVertexAttribs(unsigned flags) {
    glCacheBindVertexArray(0);
    GLStateCache& c = cache();
    for (GLuint attrib = 0; attrib < 3; ++attrib) {
        const bool enabled = (flags >> attrib) & 1u;
        if (enabled == c.attribEnabled[attrib]) continue;
        if (enabled)
            gl().enableVertexAttribArray(attrib);
        else
            gl().disableVertexAttribArray(attrib);
        c.attribEnabled[attrib] = enabled;
    }
}

void glCacheNoOp(std::uint32_t) {}

void glCacheReset() {
    ccgl::flushQuadBatch();
    matrixModeFreeAll();
    GLStateCache& c = cache();
    const GLuint vertexArray = c.vertexArray;
    c = GLStateCache{};
    c.vertexArray = vertexArray;
}
