#pragma once
// The GL state cache: every change of the current program, the 2D texture on
// a unit, the blend function, the bound vertex-array object and the enabled
// vertex-attribute arrays goes through these functions, which remember what
// they last set and skip calls that would change nothing. A call made around
// the cache leaves it stale (the next cached call with that value is skipped).
//
// Each function here that reaches GL first draws the sprites waiting in the quad batch
// (ccQuadBatch.h), whether or not the cached value changes: every drawing
// routine passes through them before it draws, so none draws ahead of
// sprites drawn before it.
//
// Process-wide state mirroring one GL context; only the thread that owns the
// current context may call these.

#include <cstdint>

#include <GLES2/gl2.h>

// Bits of the flag word of glCacheEnableVertexAttribs. The attribute indices
// are fixed throughout the engine: 0 position, 1 colour, 2 texture coordinates.
inline constexpr unsigned kCCVertexAttribFlag_None = 0;
inline constexpr unsigned kCCVertexAttribFlag_Position = 1 << 0;
inline constexpr unsigned kCCVertexAttribFlag_Color = 1 << 1;
inline constexpr unsigned kCCVertexAttribFlag_TexCoords = 1 << 2;
inline constexpr unsigned kCCVertexAttribFlag_PosColorTex =
    kCCVertexAttribFlag_Position | kCCVertexAttribFlag_Color | kCCVertexAttribFlag_TexCoords;

// Texture units the cache remembers; binds on higher units go straight to GL.
inline constexpr unsigned kCCMaxTextureUnits = 16;

void glCacheUseProgram(GLuint program);
// Forgets the program when it is the current one, then deletes it.
void glCacheDeleteProgram(GLuint program);
void glCacheBlendFunc(GLenum sfactor, GLenum dfactor);
// Applies a blend pair uncached: (GL_ONE, GL_ZERO) disables blending.
void glCacheApplyBlend(GLenum sfactor, GLenum dfactor);
void glCacheBindTextureUnit(GLuint textureUnit, GLuint textureId);
// Unit 0, the only one the engine draws with.
void glCacheBindTexture(GLuint textureId);
// Forgets the name on every unit that holds it, then deletes the texture.
void glCacheDeleteTexture(GLuint textureId);
void glCacheBindVertexArray(GLuint vaoId);
// Forgets the name when it is the bound one, then deletes the vertex array,
// so that a new array given the same name is bound again.
void glCacheDeleteVertexArray(GLuint vaoId);
// Unbinds any vertex array first: arrays carry their own enable state.
void glCacheEnableVertexAttribs(unsigned flags);
// Stands where server-state and projection-changed hooks would act.
void glCacheNoOp(std::uint32_t value);
// Frees the matrix stacks and forgets the program, textures, blend pair and
// attribute flags. The bound vertex array is kept.
void glCacheReset();

namespace ccgl {

// The GL entry points behind the cache. They point at GL itself; a test may
// route them through counters that forward to GL to see which calls the cache
// makes and which it skips.
struct GLStateCacheCalls {
    void (*useProgram)(GLuint);
    void (*deleteProgram)(GLuint);
    void (*enable)(GLenum);
    void (*disable)(GLenum);
    void (*blendFunc)(GLenum, GLenum);
    void (*activeTexture)(GLenum);
    void (*bindTexture)(GLenum, GLuint);
    void (*deleteTextures)(GLsizei, const GLuint*);
    void (*bindVertexArray)(GLuint);
    void (*deleteVertexArrays)(GLsizei, const GLuint*);
    void (*enableVertexAttribArray)(GLuint);
    void (*disableVertexAttribArray)(GLuint);
};

GLStateCacheCalls& glStateCacheCalls();
// The entry points of GL itself.
GLStateCacheCalls glStateCacheDefaultCalls();

} // namespace ccgl
