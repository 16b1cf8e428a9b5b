#include "engine/gl/ccQuadBatch.h"

#include <cstddef>
#include <vector>

#include "engine/core/CCObject.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/MatrixMath.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccDrawCallCount.h"
#include "engine/gl/ccGLStateCache.h"
#include "platform/core/PendingDraws.h"

namespace ccgl {

unsigned gQuadBatchPending = 0;

namespace quadbatch {

// A vertex in clip space: the position keeps its w, so a perspective
// projection batches as exactly as the orthographic one.
struct ClipVertex {
    float x, y, z, w;
    ccColor4B colors;
    ccTex2F texCoords;
};
static_assert(sizeof(ClipVertex) == 28, "GL reads the vertex as 28 packed bytes");

// 16-bit indices address 65536 vertices.
constexpr unsigned kMaxQuads = 16384;

struct State {
    bool enabled = true;
    bool hooked = false;
    // Held while quads wait, so the program outlives its draw; released after.
    RefPtr<CCGLProgram> program;
    GLuint texture = 0;
    ccBlendFunc blend;
    std::vector<ClipVertex> vertices;
    // Two triangles a quad, as a strip of its four corners (top-left,
    // bottom-left, top-right, bottom-right) makes them: (0, 1, 2), (2, 1, 3).
    std::vector<GLushort> indices;
};

// Never destroyed: a program still held at exit could not be deleted without
// its context.
State& state() {
    static State* s = new State();
    return *s;
}

// The vertex shader's `CC_MVPMatrix * a_position`, in the order GL sums it,
// so a quad lands where its own draw would have put it.
inline ClipVertex toClip(const kmMat4& m, const ccV3F_C4B_T2F& v) {
    const float* a = m.mat;
    const float x = v.vertices.x, y = v.vertices.y, z = v.vertices.z;
    return {a[0] * x + a[4] * y + a[8] * z + a[12],
            a[1] * x + a[5] * y + a[9] * z + a[13],
            a[2] * x + a[6] * y + a[10] * z + a[14],
            a[3] * x + a[7] * y + a[11] * z + a[15],
            v.colors,
            v.texCoords};
}

void growIndices(State& s, unsigned quads) {
    std::size_t have = s.indices.size() / 6;
    s.indices.reserve(static_cast<std::size_t>(quads) * 6);
    for (; have < quads; ++have) {
        const auto base = static_cast<GLushort>(have * 4);
        for (const int corner : {0, 1, 2, 2, 1, 3})
            s.indices.push_back(static_cast<GLushort>(base + corner));
    }
}

} // namespace quadbatch

void setQuadBatching(bool on) {
    flushQuadBatch();
    quadbatch::state().enabled = on;
}

bool quadBatching() noexcept {
    return quadbatch::state().enabled;
}

bool programBatchesQuads(CCGLProgram* program) {
    const CCGLProgram::Flags flags = program->flags();
    return flags.usesMVP && !flags.usesMV && !flags.usesTime && !flags.usesRandom;
}

void batchQuad(CCGLProgram* program, GLuint texture, ccBlendFunc blend, const ccV3F_C4B_T2F_Quad& quad) {
    using namespace quadbatch;
    State& s = state();
    if (gQuadBatchPending != 0 &&
        (s.program.get() != program || s.texture != texture || s.blend.src != blend.src ||
         s.blend.dst != blend.dst || gQuadBatchPending == kMaxQuads))
        drawPendingQuads();
    if (gQuadBatchPending == 0) {
        if (!s.hooked) {
            platform::setPendingDrawsFlush(&flushQuadBatch);
            s.hooked = true;
        }
        s.program = retainRef(program);
        s.texture = texture;
        s.blend = blend;
    }

    // The matrix the program's own upload would send: projection × model-view.
    kmMat4 projection, modelView, mvp;
    matrixModeGetTop(kMatrixModeProjection, &projection);
    matrixModeGetTop(kMatrixModeModelView, &modelView);
    mat4Multiply(&mvp, &projection, &modelView);

    const std::size_t first = static_cast<std::size_t>(gQuadBatchPending) * 4;
    if (s.vertices.size() < first + 4) s.vertices.resize(first + 4);
    ClipVertex* out = s.vertices.data() + first;
    out[0] = toClip(mvp, quad.tl);
    out[1] = toClip(mvp, quad.bl);
    out[2] = toClip(mvp, quad.tr);
    out[3] = toClip(mvp, quad.br);
    ++gQuadBatchPending;
}

void drawPendingQuads() {
    using namespace quadbatch;
    State& s = state();
    const unsigned quads = gQuadBatchPending;
    // The state set below goes through the cache, which flushes: it must
    // find nothing waiting.
    gQuadBatchPending = 0;
    if (quads == 0) return;
    const RefPtr<CCGLProgram> program = std::move(s.program);
    growIndices(s, quads);

    static const kmMat4 identity = [] {
        kmMat4 m;
        mat4LoadIdentity(&m);
        return m;
    }();
    program->use();
    program->setUniformLocationWithMatrix4fv(program->uniform(kCCUniformMVPMatrix), identity.mat, 1);
    glCacheBlendFunc(s.blend.src, s.blend.dst);
    glCacheBindTexture(s.texture);
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);

    constexpr GLsizei stride = sizeof(ClipVertex);
    const auto* base = reinterpret_cast<const char*>(s.vertices.data());
    glVertexAttribPointer(kCCVertexAttrib_Position, 4, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ClipVertex, x));
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ClipVertex, texCoords));
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(ClipVertex, colors));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * 6), GL_UNSIGNED_SHORT, s.indices.data());
    ++CCDrawCallCount;
}

} // namespace ccgl
