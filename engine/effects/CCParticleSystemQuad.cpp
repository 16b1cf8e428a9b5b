/*
 * Keeps one quad per pool slot for a particle system and turns particle state into vertices:
 * updateQuadWithParticle writes one particle's quad, postStep uploads the live quads and draw
 * issues one indexed call over them. Standalone, the quads and a shared index list live in this
 * object and are uploaded into its own vertex array and buffers. Inside a batch node the quads are
 * written straight into the batch node's atlas from atlasIndex_ on, and this object's buffers are
 * dropped. setTotalParticles and setBatchNode move the system between those layouts, and
 * initTexCoordsWithRect reapplies textureRect_ whenever quads are made anew.
 */
#include "engine/effects/CCParticleSystemQuad.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include <GLES3/gl3.h>

#include "engine/actions/CCActionInterval.h"
#include "engine/core/ccAngles.h"
#include "engine/effects/CCParticleBatchNode.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccDrawCallCount.h"
#include "engine/gl/ccGLBuffers.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/nodes/CCSpriteFrame.h"
#include "engine/nodes/ccContentScale.h"
#include "engine/textures/CCTextureAtlas.h"

namespace {

using Quad = ccV3F_C4B_T2F_Quad;
using engine::kIndicesPerQuad;
using engine::kMinusDegreesToRadians;

} // namespace

// The count is refused before any other work, and the order after that matters: allocMemory sizes
// from allocatedParticles_, and initVAO uploads the indices that initIndices has just filled.
bool CCParticleSystemQuad::initWithTotalParticles(unsigned long count) {
    if (count > kMaxParticles) return false;
    if (!CCParticleSystem::initWithTotalParticles(count)) return false;
    if (!allocMemory()) return false;
    initIndices();
    initVAO();
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    return true;
}

CCParticleSystemQuad::~CCParticleSystemQuad() {
    // Only a standalone system owns GL buffers here; setBatchNode deletes them when the system
    // joins a batch node.
    if (!batchNode_) deleteBuffers();
}

bool CCParticleSystemQuad::allocMemory() {
    // The whole pool, so that a count raised again within it has its quads.
    try {
        quads_.assign(allocatedParticles_, Quad{});
        indices_.assign(allocatedParticles_ * kIndicesPerQuad, 0);
    } catch (const std::bad_alloc&) {
        // On failure both vectors are emptied, so quads_ and indices_ never disagree about the
        // pool size.
        quads_ = {};
        indices_ = {};
        return false;
    }
    return true;
}

void CCParticleSystemQuad::initIndices() {
    ccFillQuadIndices(indices_);
}

// Systems are made on the thread that owns the engine's context (nothing
// loads them elsewhere), so the vertex array is made here and now.
void CCParticleSystemQuad::initVAO() {
    // Both vectors are uploaded whole, so this must follow allocMemory and initIndices; sizes are
    // in bytes, so a pool of 100 gives 100 * sizeof(Quad) of vertex data.
    ccCreateQuadBuffers(VAOname_, buffersVBO_, quads_.data(), quads_.size() * sizeof(Quad), indices_.data(),
                        indices_.size() * sizeof(GLushort), 2);
}

void CCParticleSystemQuad::deleteBuffers() {
    ccDeleteQuadBuffers(VAOname_, buffersVBO_);
}

// ---- pool ---------------------------------------------------------------------

void CCParticleSystemQuad::setTotalParticles(unsigned long count) {
    // Only a count beyond the allocated pool needs new arrays; a count at or below it reuses them
    // and changes only totalParticles_ and, in a batch node, the slice.
    if (count > allocatedParticles_) {
        if (count > kMaxParticles) return;
        // Everything new is made before anything changes, so that a failure
        // leaves the system as it was.
        std::vector<sCCParticle> pool;
        std::vector<Quad> quads;
        std::vector<GLushort> indices;
        try {
            pool.assign(count, sCCParticle{});
            if (!batchNode_) {
                // The existing quads are copied so their texture coordinates survive, and resize
                // appends zeroed quads for the new slots.
                quads = quads_;
                quads.resize(count);
                indices.assign(count * kIndicesPerQuad, 0);
            }
        } catch (const std::bad_alloc&) {
            return;
        }
        // Inside a batch node the slice grows first, so that no particle is
        // ever written past it.
        if (batchNode_ && !batchNode_->resizeSliceOf(this, count)) return;
        // Live particles keep their count and die at the next update, which
        // also collapses their quads in a batch node.
        particles_ = std::move(pool);
        // Both counts move together, so after growth the pool is exactly full.
        allocatedParticles_ = totalParticles_ = count;
        if (batchNode_) {
            numberRecords();
            batchNode_->updateAllAtlasIndexes();
        } else {
            quads_ = std::move(quads);
            indices_ = std::move(indices);
            initIndices();
            // The old buffers are sized for the old pool, so they are dropped and rebuilt from the
            // new arrays.
            deleteBuffers();
            initVAO();
        }
        // New quads show the same part of the texture as the others.
        if (texture_) initTexCoordsWithRect(textureRect_);
    } else {
        // A standalone system keeps its larger arrays and simply draws fewer quads, since draw and
        // postStep clamp to totalParticles_.
        if (batchNode_ && count != totalParticles_) {
            if (!batchNode_->resizeSliceOf(this, count)) return;
            totalParticles_ = count;
            batchNode_->updateAllAtlasIndexes();
        }
        totalParticles_ = count;
    }
    resetSystem();
}

// ---- texture --------------------------------------------------------------------

void CCParticleSystemQuad::setTexture(CCTexture2D* texture) {
    const CGSize size = texture ? texture->contentSize() : CGSizeZero;
    setTexture(texture, CGRectMake(0, 0, size.width, size.height));
}

void CCParticleSystemQuad::setTexture(CCTexture2D* texture, CGRect rect) {
    // Textures are compared by GL name, with null as 0, so the same texture with a new rect skips
    // the base setter and only rewrites coordinates.
    const GLuint current = texture_ ? texture_->name() : 0;
    const GLuint next = texture ? texture->name() : 0;
    if (current != next) CCParticleSystem::setTexture(texture);
    initTexCoordsWithRect(rect);
}

void CCParticleSystemQuad::setDisplayFrame(CCSpriteFrame* frame) {
    if (!frame) return;
    // The frame's texture is held in a local reference for the whole call.
    const RefPtr<CCTexture2D> texture = frame->texture();
    setTexture(texture.get(), frame->rect());
}

void CCParticleSystemQuad::initTexCoordsWithRect(CGRect pointRect) {
    textureRect_ = pointRect;
    // textureRect_ is stored even without a usable texture, so a texture set later can reapply it;
    // a zero-sized texture would divide by zero below.
    if (!texture_ || texture_->pixelsWide() == 0 || texture_->pixelsHigh() == 0) return;
    const CGFloat f = ccContentScaleFactor();
    // Point rect to pixels, then to 0..1 coordinates: rect (0,0,32,32) at scale 2 on a 128x128
    // texture gives pixels (0,0,64,64), left 0, bottom 0, right 0.5, top 0.5.
    const CGRect rect = CGRectMake(pointRect.origin.x * f, pointRect.origin.y * f, pointRect.size.width * f,
                                   pointRect.size.height * f);
    const auto wide = static_cast<GLfloat>(texture_->pixelsWide());
    const auto high = static_cast<GLfloat>(texture_->pixelsHigh());
    const auto left = static_cast<GLfloat>(rect.origin.x / wide);
    const auto bottom = static_cast<GLfloat>(rect.origin.y / high);
    const auto right = static_cast<GLfloat>(left + rect.size.width / wide);
    const auto top = static_cast<GLfloat>(bottom + rect.size.height / high);

    Quad* quads = nullptr;
    unsigned long start = 0, count = 0;
    if (batchNode_) {
        CCTextureAtlas* atlas = batchNode_->textureAtlas();
        quads = atlas->quads();
        start = atlasIndex_;
        // Only the system's own slice, however the atlas is filled.
        count =
            std::min<unsigned long>(totalParticles_, atlas->capacity() - std::min(start, atlas->capacity()));
    } else {
        quads = quads_.data();
        count = std::min<unsigned long>(totalParticles_, quads_.size());
    }
    // Rows are stored top first: the quad's bottom shows the rectangle's far edge.
    for (unsigned long i = start; i < start + count; ++i) {
        quads[i].bl.texCoords = {left, top};
        quads[i].br.texCoords = {right, top};
        quads[i].tl.texCoords = {left, bottom};
        quads[i].tr.texCoords = {right, bottom};
    }
}

// ---- drawing ----------------------------------------------------------------------

void CCParticleSystemQuad::updateQuadWithParticle(sCCParticle* p, CGPoint newPosition) {
    Quad* quad = nullptr;
    if (batchNode_) {
        CCTextureAtlas* atlas = batchNode_->textureAtlas();
        // p->atlasIndex counts from the start of the system's slice; an index past the atlas
        // capacity writes nothing. A standalone quad is picked by particleIdx_, not by the
        // particle.
        const unsigned long index = atlasIndex_ + p->atlasIndex;
        if (index >= atlas->capacity()) return;
        quad = &atlas->quads()[index];
    } else {
        if (particleIdx_ >= quads_.size()) return;
        quad = &quads_[particleIdx_];
    }

    const ccColor4F& c = p->color;
    // With opacityModifyRGB_ the colour channels are multiplied by alpha, so r 1 and a 0.5 gives 1
    // * 0.5 * 255 = 127.5 before clampToByte; otherwise each channel is only scaled to 0..255.
    const ccColor4B colour =
        opacityModifyRGB_
            ? ccColor4B{engine::clampToByte(c.r * c.a * 255), engine::clampToByte(c.g * c.a * 255),
                        engine::clampToByte(c.b * c.a * 255), engine::clampToByte(c.a * 255)}
            : ccColor4B{engine::clampToByte(c.r * 255), engine::clampToByte(c.g * 255),
                        engine::clampToByte(c.b * 255), engine::clampToByte(c.a * 255)};
    quad->bl.colors = quad->br.colors = quad->tl.colors = quad->tr.colors = colour;

    const GLfloat half = p->size / 2;
    // A rotated particle turns its corners (offsets of plus or minus half) about its centre by the
    // angle converted through kMinusDegreesToRadians, then moves them to newPosition; unrotated,
    // size 10 at (50,50) spans 45..55 in x and y.
    if (p->rotation != 0) {
        const GLfloat x1 = -half, y1 = -half, x2 = half, y2 = half;
        const auto x = static_cast<GLfloat>(newPosition.x);
        const auto y = static_cast<GLfloat>(newPosition.y);
        const GLfloat r = p->rotation * kMinusDegreesToRadians;
        const GLfloat cr = std::cos(r), sr = std::sin(r);
        quad->bl.vertices.x = x1 * cr - y1 * sr + x;
        quad->bl.vertices.y = x1 * sr + y1 * cr + y;
        quad->br.vertices.x = x2 * cr - y1 * sr + x;
        quad->br.vertices.y = x2 * sr + y1 * cr + y;
        quad->tr.vertices.x = x2 * cr - y2 * sr + x;
        quad->tr.vertices.y = x2 * sr + y2 * cr + y;
        quad->tl.vertices.x = x1 * cr - y2 * sr + x;
        quad->tl.vertices.y = x1 * sr + y2 * cr + y;
    } else {
        quad->bl.vertices.x = static_cast<GLfloat>(newPosition.x - half);
        quad->bl.vertices.y = static_cast<GLfloat>(newPosition.y - half);
        quad->br.vertices.x = static_cast<GLfloat>(newPosition.x + half);
        quad->br.vertices.y = static_cast<GLfloat>(newPosition.y - half);
        quad->tl.vertices.x = static_cast<GLfloat>(newPosition.x - half);
        quad->tl.vertices.y = static_cast<GLfloat>(newPosition.y + half);
        quad->tr.vertices.x = static_cast<GLfloat>(newPosition.x + half);
        quad->tr.vertices.y = static_cast<GLfloat>(newPosition.y + half);
    }
}

void CCParticleSystemQuad::postStep() {
    // With no vertex buffer name there is nothing to upload into.
    if (!buffersVBO_[0]) return;
    const unsigned long slots = std::min<unsigned long>(totalParticles_, quads_.size());
    // Example: totalParticles_ 100, 100 quads, particleIdx_ 30: the buffer is sized for 100 quads,
    // but only the first 30 are copied.
    const unsigned long live = std::min(particleIdx_, slots);
    const auto bytes = static_cast<GLsizeiptr>(slots * sizeof(Quad));
    const auto liveBytes = static_cast<GLsizeiptr>(live * sizeof(Quad));
    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
    // Orphaned first, so the copy never waits for a draw still reading it;
    // then the live quads go in with one copy, straight from the array.
    glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
    if (liveBytes) glBufferSubData(GL_ARRAY_BUFFER, 0, liveBytes, quads_.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void CCParticleSystemQuad::draw() {
    // A zero vertex array name draws nothing.
    if (!VAOname_) return;
    CCGLProgram* program = shaderProgram();
    glCacheNoOp(static_cast<std::uint32_t>(glServerState()));
    if (program) {
        program->use();
        program->setUniformsForBuiltins();
    }
    glCacheBindTexture(texture_ ? texture_->name() : 0);
    glCacheBlendFunc(blendFunc_.src, blendFunc_.dst);
    glCacheBindVertexArray(VAOname_);
    // Only live quads, clamped as in postStep, so the draw never reads past what was uploaded;
    // each quad takes kIndicesPerQuad indices from the shared index buffer.
    const unsigned long drawn =
        std::min<unsigned long>(particleIdx_, std::min<unsigned long>(totalParticles_, quads_.size()));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(drawn * kIndicesPerQuad), GL_UNSIGNED_SHORT, nullptr);
    glCacheBindVertexArray(0);
    ++CCDrawCallCount;
}

// ---- batching ---------------------------------------------------------------------

void CCParticleSystemQuad::setBatchNode(CCParticleBatchNode* batchNode) {
    // Three cases: the same batch node does nothing, leaving one rebuilds standalone storage, and
    // joining from standalone moves the quads; moving between two batch nodes only updates the
    // base class.
    if (batchNode_ == batchNode) return;
    CCParticleBatchNode* oldBatch = batchNode_;
    CCParticleSystem::setBatchNode(batchNode);

    if (!batchNode) {
        // Drawn on its own again.
        if (!allocMemory()) throw std::bad_alloc();
        initIndices();
        // The texture comes back from the old batch node, and this setTexture overload also writes
        // whole-texture coordinates into the fresh zeroed quads, replacing textureRect_.
        setTexture(oldBatch ? oldBatch->texture() : nullptr);
        initVAO();
    } else if (!oldBatch) {
        // The quads move into the batch node's slice; the own buffers go.
        CCTextureAtlas* atlas = batchNode->textureAtlas();
        // Example: 100 quads, capacity 150 and atlasIndex_ 80 copy 70 quads; an index past the
        // capacity copies none.
        const unsigned long n = std::min<unsigned long>(
            {totalParticles_, static_cast<unsigned long>(quads_.size()),
             atlas->capacity() - std::min<unsigned long>(atlasIndex_, atlas->capacity())});
        if (n) std::memcpy(atlas->quads() + atlasIndex_, quads_.data(), n * sizeof(Quad));
        quads_ = {};
        indices_ = {};
        deleteBuffers();
    }
}
