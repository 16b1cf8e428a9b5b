#pragma once
// The drawable particle system: one textured quad per pool slot, rewritten
// for every live particle during the update, uploaded at its end (the vertex
// buffer orphaned, then written) and drawn with one indexed draw call. Inside
// a CCParticleBatchNode the quads live in the batch node's atlas instead, in
// the system's own slice, and the batch node draws them.
//
// Quads are indexed with 16 bits, so a pool holds at most kMaxParticles; a
// larger pool is refused (initialiser) or left as it was (setTotalParticles).
// The GL objects belong to the context current at creation: a system is made
// and dies on the thread that owns the engine's context.

#include <string_view>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/effects/CCParticleSystem.h"

class CCSpriteFrame;

class CCParticleSystemQuad : public CCParticleSystem {
public:
    static constexpr unsigned long kMaxParticles = 16384;

    static RefPtr<CCParticleSystemQuad> node() {
        return makeInit<CCParticleSystemQuad>(&CCParticleSystemQuad::init);
    }
    static RefPtr<CCParticleSystemQuad> particleWithTotalParticles(unsigned long count) {
        return makeInit<CCParticleSystemQuad>(&CCParticleSystemQuad::initWithTotalParticles, count);
    }
    static RefPtr<CCParticleSystemQuad> particleWithFile(std::string_view file) {
        return makeInit<CCParticleSystemQuad>(&CCParticleSystemQuad::initWithFile, file);
    }

    CCParticleSystemQuad() = default;
    // The pool, its quads and indices, the GL buffers and the
    // "ShaderPositionTextureColor" program.
    bool initWithTotalParticles(unsigned long count) override;

    // Grows the pool, quads and indices when needed (refused beyond
    // kMaxParticles or when memory runs out, leaving everything as it was);
    // inside a batch node the system's slice of the atlas follows the new
    // count. Every live particle dies at the next update.
    void setTotalParticles(unsigned long count) override;

    // The whole texture.
    void setTexture(CCTexture2D* texture) override;
    // `rect` in points: the part of the texture every particle shows.
    void setTexture(CCTexture2D* texture, CGRect rect);
    // The frame's texture and rectangle.
    void setDisplayFrame(CCSpriteFrame* frame);
    // Writes the texture coordinates of `rect` (points) into every quad.
    void initTexCoordsWithRect(CGRect rect);

    void updateQuadWithParticle(sCCParticle* particle, CGPoint newPosition) override;
    void postStep() override;
    void draw() override;
    void setBatchNode(CCParticleBatchNode* batchNode) override;

    // The system's own quads (empty while in a batch node).
    const std::vector<ccV3F_C4B_T2F_Quad>& quads() const noexcept { return quads_; }
    const std::vector<GLushort>& indices() const noexcept { return indices_; }
    GLuint VAOname() const noexcept { return VAOname_; }

protected:
    ~CCParticleSystemQuad() override;

    // Zeroed quads and indices for the whole pool; false when memory runs out.
    bool allocMemory();
    void initIndices();
    void initVAO();

private:
    void deleteBuffers();

    std::vector<ccV3F_C4B_T2F_Quad> quads_;
    std::vector<GLushort> indices_;
    GLuint VAOname_ = 0;
    GLuint buffersVBO_[2] = {0, 0};
    // The rectangle the texture coordinates show, rewritten into new quads.
    CGRect textureRect_;
};
