#pragma once
// Quads that share one texture, drawn with one GL call. The quads live in
// client memory; a vertex buffer mirrors them, refreshed only when they have
// changed (orphaned, then written through a mapping), and a fixed index buffer
// gives two triangles per quad. A vertex-array object records the layout.
//
//     auto atlas = CCTextureAtlas::textureAtlasWithTexture(texture, 16);
//     atlas->updateQuad(quad, 0);            // totalQuads() is now 1
//     program->use(); program->setUniformsForBuiltins(); glCacheBlendFunc(...);
//     atlas->drawQuads();                    // one draw call
//
// Every operation checks its indices against the capacity (and removals
// against the quads in use) and throws CCException("CCTextureAtlas", ...)
// when they fall outside, instead of touching memory it does not own. Growing is the
// caller's job (resizeCapacity); a resize that fails leaves the atlas as it
// was. The GL objects belong to the context current at creation, so the atlas
// must die on that context's thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/core/CCObject.h"
#include "engine/core/ccRedraw.h"
#include "engine/core/ccTypes.h"

class CCTexture2D;

// Fills `indices` with two triangles per quad (corners 0, 1, 2 and 3, 2, 1)
// for as many whole quads as it holds: the index layout every quad drawer uses.
void ccFillQuadIndices(std::span<GLushort> indices) noexcept;
void ccFillQuadIndices(std::span<GLuint> indices) noexcept;

// Makes the vertex array and the two buffers (quad vertices, indices) of a run
// of quads, with the three vertex attributes described; `positionComponents`
// is 3 for sprites and 2 for particles. Leaves vertex array 0 bound.
void ccCreateQuadBuffers(GLuint& vao, GLuint (&vbo)[2], const void* quads, std::size_t quadBytes,
                         const void* indices, std::size_t indexBytes, GLint positionComponents);
// Deletes what ccCreateQuadBuffers made and zeroes the names.
void ccDeleteQuadBuffers(GLuint& vao, GLuint (&vbo)[2]);

class CCTextureAtlas : public CCObject {
public:
    // With 16-bit element indices no atlas can hold more quads than this.
    static constexpr unsigned long kMaxCapacity16 = 16384;
    // With 32-bit ones (where the GL takes them): far beyond any batch, and
    // a draw of every quad still counts its indices in a GLsizei.
    static constexpr unsigned long kMaxCapacity32 = 1ul << 24;

    static RefPtr<CCTextureAtlas> textureAtlasWithFile(std::string_view file, unsigned long capacity);
    static RefPtr<CCTextureAtlas> textureAtlasWithTexture(CCTexture2D* texture, unsigned long capacity);

    CCTextureAtlas() = default;
    // The texture through the shared texture cache; refused when there is none.
    virtual bool initWithFile(std::string_view file, unsigned long capacity);
    // Zeroed quads; refused for a capacity above maxCapacity(). The texture
    // may be null (nothing is bound when drawing then). The index width is
    // chosen here, once: 32 bits when CCConfiguration says the GL takes them.
    virtual bool initWithTexture(CCTexture2D* texture, unsigned long capacity);

    std::string description() const override;

    // Fills the index array for the whole capacity: quad i uses
    // 4i, 4i+1, 4i+2, 4i+3, 4i+2, 4i+1.
    void setupIndices();
    // Creates the vertex-array object and both buffers from the arrays.
    void setupVBOandVAO();
    // Replaces both buffers' whole contents from the arrays.
    void mapBuffers();

    // The quad array (capacity quads), for writing: marks the atlas dirty.
    ccV3F_C4B_T2F_Quad* quads();
    // The same for reading, leaving the atlas as it is.
    const ccV3F_C4B_T2F_Quad* quads() const { return quads_.data(); }
    // Takes over `quads` as the quad array, cut or zero-extended to the capacity.
    void setQuads(std::vector<ccV3F_C4B_T2F_Quad> quads);

    // The quad at index (< capacity) for writing in place: totalQuads grows
    // to index + 1 when it was below, and the atlas is marked dirty.
    ccV3F_C4B_T2F_Quad& quadAt(unsigned long index) {
        if (index >= capacity_) outOfRange("quadAt");
        if (index >= totalQuads_) totalQuads_ = index + 1;
        dirty_ = true;
        engine::markNeedsRedraw();
        return quads_[index];
    }
    // index < capacity; totalQuads grows to index + 1 when it was below.
    void updateQuad(const ccV3F_C4B_T2F_Quad& quad, unsigned long index);
    // index < capacity, totalQuads < capacity; the quads from index to the end
    // move up by one.
    void insertQuad(const ccV3F_C4B_T2F_Quad& quad, unsigned long index);
    // index + amount ≤ capacity, totalQuads + amount ≤ capacity.
    void insertQuads(const ccV3F_C4B_T2F_Quad* quads, unsigned long index, unsigned long amount);
    // Both < capacity: the quad at oldIndex moves to newIndex, the ones
    // between shift by one towards oldIndex.
    void insertQuadFromIndex(unsigned long oldIndex, unsigned long newIndex);
    // The run of `amount` quads at oldIndex moves to newIndex; both runs
    // within the capacity.
    void moveQuadsFromIndex(unsigned long oldIndex, unsigned long amount, unsigned long newIndex);
    // index < totalQuads.
    void removeQuadAtIndex(unsigned long index);
    // index + amount ≤ totalQuads.
    void removeQuadsAtIndex(unsigned long index, unsigned long amount);
    // totalQuads 0; the quads and the dirty flag stay as they are.
    void removeAllQuads() noexcept {
        totalQuads_ = 0;
        engine::markNeedsRedraw();
    }
    // False (nothing changed) for a capacity above maxCapacity() or when memory
    // runs out. Quads beyond the old capacity are zeroed; totalQuads is cut to
    // the new capacity.
    bool resizeCapacity(unsigned long newCapacity);
    // Zeroes `amount` quads from index (within the capacity); dirty untouched.
    void fillWithEmptyQuadsFromIndex(unsigned long index, unsigned long amount);
    // totalQuads + amount ≤ capacity; nothing else changes.
    void increaseTotalQuadsWith(unsigned long amount);
    // The quads from oldIndex to totalQuads move to start at newIndex (within
    // the capacity); totalQuads and dirty untouched.
    void moveQuadsFromIndex(unsigned long oldIndex, unsigned long newIndex);

    // Binds the texture, uploads the quads when dirty, draws. The caller has
    // made its program current with its uniforms and set the blend function.
    void drawQuads();
    void drawNumberOfQuads(unsigned long n);
    // start + n ≤ capacity. The upload covers quads 0 to start + n.
    void drawNumberOfQuads(unsigned long n, unsigned long start);

    unsigned long totalQuads() const noexcept { return totalQuads_; }
    unsigned long capacity() const noexcept { return capacity_; }
    CCTexture2D* texture() const noexcept { return texture_.get(); }
    void setTexture(CCTexture2D* texture);
    // Whether the quads changed since the last upload.
    bool isDirty() const noexcept { return dirty_; }
    void setDirty(bool dirty) noexcept {
        dirty_ = dirty;
        if (dirty) engine::markNeedsRedraw();
    }
    // GL_UNSIGNED_INT or GL_UNSIGNED_SHORT, and the capacity it allows.
    GLenum indexType() const noexcept { return indexType_; }
    unsigned long maxCapacity() const noexcept {
        return indexType_ == GL_UNSIGNED_INT ? kMaxCapacity32 : kMaxCapacity16;
    }
    // The index array of the atlas's width (the other one is empty).
    const std::vector<GLushort>& indices() const noexcept { return indices_; }
    const std::vector<GLuint>& indices32() const noexcept { return indices32_; }
    GLuint VAOname() const noexcept { return VAOname_; }

protected:
    ~CCTextureAtlas() override;

private:
    void createBuffers();
    void deleteBuffers();
    std::size_t indexBytesPerQuad() const noexcept;
    const void* indexData() const noexcept;
    [[noreturn]] static void outOfRange(const char* operation);

    unsigned long totalQuads_ = 0;
    unsigned long capacity_ = 0;
    std::vector<ccV3F_C4B_T2F_Quad> quads_;
    std::vector<GLushort> indices_;
    std::vector<GLuint> indices32_;
    GLenum indexType_ = GL_UNSIGNED_SHORT;
    RefPtr<CCTexture2D> texture_;
    GLuint buffersVBO_[2] = {0, 0};
    bool dirty_ = false;
    GLuint VAOname_ = 0;
};
