/*
 * Keeps a fixed-capacity array of textured quads in client memory, mirrors it into a GL vertex
 * buffer, and draws it through a static index buffer that holds six indices per quad.
 * Initialisation picks the index width, allocates the quad and index arrays, fills the indices and
 * creates the vertex array and both buffers. After that, every edit works on the client array and
 * sets dirty_. drawNumberOfQuads re-uploads the vertex store only while dirty_ is set, then clears
 * it. totalQuads_ counts the quads in use from index 0 and is kept at or below capacity_, which
 * each edit checks before touching memory.
 */
#include "engine/textures/CCTextureAtlas.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <new>

#include <GLES3/gl3.h>

#include "engine/core/ccFormat.h"
#include "engine/core/ccRedraw.h"
#include "engine/gl/CCConfiguration.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/gl/ccDrawCallCount.h"
#include "engine/gl/ccGLBuffers.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"

namespace {

using Quad = ccV3F_C4B_T2F_Quad;
constexpr std::size_t kQuadBytes = sizeof(Quad);
using engine::bufferOffset;
using engine::kIndicesPerQuad;

// Moves `count` quads within the array (the ranges may overlap).
void moveQuads(Quad* quads, std::size_t from, std::size_t to, std::size_t count) {
    // memmove is needed because every shifting caller moves a run onto a range that overlaps it; a
    // zero count skips the call.
    if (count) std::memmove(quads + to, quads + from, count * kQuadBytes);
}

} // namespace

RefPtr<CCTextureAtlas> CCTextureAtlas::textureAtlasWithFile(std::string_view file, unsigned long capacity) {
    return makeInit<CCTextureAtlas>(&CCTextureAtlas::initWithFile, file, capacity);
}

RefPtr<CCTextureAtlas> CCTextureAtlas::textureAtlasWithTexture(CCTexture2D* texture, unsigned long capacity) {
    return makeInit<CCTextureAtlas>(&CCTextureAtlas::initWithTexture, texture, capacity);
}

bool CCTextureAtlas::initWithFile(std::string_view file, unsigned long capacity) {
    // A texture the cache already holds for this path is reused; a null result makes init fail
    // before any array or GL object is made.
    const RefPtr<CCTexture2D> texture = CCTextureCache::sharedTextureCache()->addImage(file);
    return texture && initWithTexture(texture.get(), capacity);
}

bool CCTextureAtlas::initWithTexture(CCTexture2D* texture, unsigned long capacity) {
    // The width is chosen before the capacity check because maxCapacity() depends on it.
    indexType_ = CCConfiguration::sharedConfiguration()->supportsElementIndexUint() ? GL_UNSIGNED_INT
                                                                                    : GL_UNSIGNED_SHORT;
    // With 16-bit indices the cap of 16384 quads is exact: the last quad's highest index is 4 ×
    // 16383 + 3 = 65535, the largest GLushort.
    if (capacity > maxCapacity()) return false;
    try {
        // Only the array of the chosen width is filled; the other stays empty. If bad_alloc is
        // thrown, all three arrays are emptied and init returns false before any GL object exists.
        quads_.assign(capacity, Quad{});
        if (indexType_ == GL_UNSIGNED_INT)
            indices32_.assign(capacity * kIndicesPerQuad, 0);
        else
            indices_.assign(capacity * kIndicesPerQuad, 0);
    } catch (const std::bad_alloc&) {
        quads_ = {};
        indices_ = {};
        indices32_ = {};
        return false;
    }
    totalQuads_ = 0;
    capacity_ = capacity;
    texture_ = retainRef(texture);
    // The indices must be filled before setupVBOandVAO, which copies them into the static element
    // buffer.
    setupIndices();
    setupVBOandVAO();
    // Set so the first draw uploads the quads even if nothing has been edited yet.
    dirty_ = true;
    engine::markNeedsRedraw();
    return true;
}

CCTextureAtlas::~CCTextureAtlas() {
    deleteBuffers();
}

std::string CCTextureAtlas::description() const {
    return ccFormat("<%s = %p | totalQuads =  %lu>", className().c_str(), static_cast<const void*>(this),
                    totalQuads_);
}

void CCTextureAtlas::outOfRange(const char* operation) {
    // Every range check calls this before touching memory, so a bad index becomes a CCException
    // rather than a write outside quads_.
    throw CCException("CCTextureAtlas", std::string(operation) + ": index out of range");
}

// ---------------------------------------------------------------------------
// GL buffers

namespace {

template <class Index> void fillQuadIndices(std::span<Index> indices) noexcept {
    // Integer division ignores a trailing partial quad; quad 2, for example, gets 8, 9, 10, 11,
    // 10, 9. An empty span writes nothing.
    for (std::size_t i = 0; i < indices.size() / kIndicesPerQuad; ++i) {
        const auto first = static_cast<Index>(i * 4);
        Index* out = &indices[i * kIndicesPerQuad];
        out[0] = first;
        out[1] = static_cast<Index>(first + 1);
        out[2] = static_cast<Index>(first + 2);
        out[3] = static_cast<Index>(first + 3);
        out[4] = static_cast<Index>(first + 2);
        out[5] = static_cast<Index>(first + 1);
    }
}

} // namespace

void ccFillQuadIndices(std::span<GLushort> indices) noexcept {
    fillQuadIndices(indices);
}

void ccFillQuadIndices(std::span<GLuint> indices) noexcept {
    fillQuadIndices(indices);
}

void CCTextureAtlas::setupIndices() {
    // One of the two arrays is always empty, so only the array of the atlas's width gets filled.
    ccFillQuadIndices(indices_);
    ccFillQuadIndices(indices32_);
}

std::size_t CCTextureAtlas::indexBytesPerQuad() const noexcept {
    // With six indices per quad, this is 24 bytes for 32-bit indices and 12 bytes for 16-bit ones.
    return kIndicesPerQuad * (indexType_ == GL_UNSIGNED_INT ? sizeof(GLuint) : sizeof(GLushort));
}

const void* CCTextureAtlas::indexData() const noexcept {
    return indexType_ == GL_UNSIGNED_INT ? static_cast<const void*>(indices32_.data())
                                         : static_cast<const void*>(indices_.data());
}

// Vertex-array objects belong to one context. Atlases are made on the thread
// that owns the engine's context (the texture cache's loader makes no GL
// objects), so the array is made here and now.
void CCTextureAtlas::setupVBOandVAO() {
    // Deleting first lets this run again without leaking the previous names; on the first call all
    // names are zero and nothing is deleted.
    deleteBuffers();
    createBuffers();
}

void ccCreateQuadBuffers(GLuint& vao, GLuint (&vbo)[2], const void* quads, std::size_t quadBytes,
                         const void* indices, std::size_t indexBytes, GLint positionComponents) {
    glGenVertexArrays(1, &vao);
    glCacheBindVertexArray(vao);
    glGenBuffers(2, vbo);

    glBindBuffer(GL_ARRAY_BUFFER, vbo[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quadBytes), quads, GL_DYNAMIC_DRAW);
    // The stride is one whole vertex, and each attribute is read at its field's offset within
    // ccV3F_C4B_T2F.
    constexpr GLsizei stride = sizeof(ccV3F_C4B_T2F);
    glEnableVertexAttribArray(kCCVertexAttrib_Position);
    glVertexAttribPointer(kCCVertexAttrib_Position, positionComponents, GL_FLOAT, GL_FALSE, stride,
                          bufferOffset(offsetof(ccV3F_C4B_T2F, vertices)));
    glEnableVertexAttribArray(kCCVertexAttrib_Color);
    // Colours are normalised, so a byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          bufferOffset(offsetof(ccV3F_C4B_T2F, colors)));
    glEnableVertexAttribArray(kCCVertexAttrib_TexCoords);
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                          bufferOffset(offsetof(ccV3F_C4B_T2F, texCoords)));

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, vbo[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexBytes), indices, GL_STATIC_DRAW);

    // The vertex array is unbound before the element buffer because the element binding is
    // vertex-array state. Unbinding the buffer first would detach it from the array just built.
    glCacheBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void ccDeleteQuadBuffers(GLuint& vao, GLuint (&vbo)[2]) {
    // Names are zeroed after deletion, so a second call, such as the destructor after
    // setupVBOandVAO, deletes nothing.
    if (vbo[0] || vbo[1]) glDeleteBuffers(2, vbo);
    vbo[0] = vbo[1] = 0;
    if (vao) glCacheDeleteVertexArray(vao);
    vao = 0;
}

void CCTextureAtlas::createBuffers() {
    // Atlas quads use three position components.
    ccCreateQuadBuffers(VAOname_, buffersVBO_, quads_.data(), capacity_ * kQuadBytes, indexData(),
                        capacity_ * indexBytesPerQuad(), 3);
}

void CCTextureAtlas::deleteBuffers() {
    ccDeleteQuadBuffers(VAOname_, buffersVBO_);
}

void CCTextureAtlas::mapBuffers() {
    // The index buffer binding is part of the vertex array: none may be bound.
    glCacheBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
    // Re-specifying the store under the same buffer name keeps the vertex array's attribute
    // pointers valid, because they refer to the buffer object rather than its store.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * kQuadBytes), quads_.data(),
                 GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffersVBO_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity_ * indexBytesPerQuad()),
                 indexData(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// ---------------------------------------------------------------------------
// Quads

ccV3F_C4B_T2F_Quad* CCTextureAtlas::quads() {
    // Marks dirty even when the caller only reads; the const overload avoids a needless upload.
    dirty_ = true;
    engine::markNeedsRedraw();
    return quads_.data();
}

void CCTextureAtlas::setQuads(std::vector<ccV3F_C4B_T2F_Quad> quads) {
    // The vector is cut or value-initialised to exactly capacity_ quads; totalQuads_ is left
    // unchanged.
    quads.resize(capacity_);
    quads_ = std::move(quads);
    dirty_ = true;
    engine::markNeedsRedraw();
}

void CCTextureAtlas::setTexture(CCTexture2D* texture) {
    // Does not set dirty_: the quads are unchanged, and the texture is bound again on every draw.
    texture_ = retainRef(texture);
    engine::markNeedsRedraw();
}

void CCTextureAtlas::updateQuad(const ccV3F_C4B_T2F_Quad& quad, unsigned long index) {
    if (index >= capacity_) outOfRange("updateQuad");
    // With totalQuads 3 and index 7, totalQuads becomes 8; quads 3 to 6 keep whatever they held.
    totalQuads_ = std::max(totalQuads_, index + 1);
    quads_[index] = quad;
    dirty_ = true;
    engine::markNeedsRedraw();
}

void CCTextureAtlas::insertQuad(const ccV3F_C4B_T2F_Quad& quad, unsigned long index) {
    insertQuads(&quad, index, 1);
}

void CCTextureAtlas::insertQuads(const ccV3F_C4B_T2F_Quad* quads, unsigned long index, unsigned long amount) {
    // amount is tested first so that capacity_ - amount cannot wrap. With capacity 10, totalQuads
    // 8 and amount 3, 8 > 7 throws.
    if (amount > capacity_ || index > capacity_ - amount || totalQuads_ > capacity_ - amount)
        outOfRange("insertQuads");
    // Quads taken from this very atlas would move under the copy: keep them aside.
    std::vector<Quad> own;
    const std::less<const Quad*> before;
    // std::less gives a total order even for pointers into unrelated arrays, where a plain < is
    // unspecified.
    if (!before(quads, quads_.data()) && before(quads, quads_.data() + quads_.size())) {
        own.assign(quads, quads + amount);
        quads = own.data();
    }
    // With totalQuads 5, index 2 and amount 2, quads 2 to 4 move to 4 to 6 and totalQuads becomes
    // 7.
    const unsigned long moved = totalQuads_ > index ? totalQuads_ - index : 0;
    totalQuads_ += amount;
    moveQuads(quads_.data(), index, index + amount, moved);
    std::copy_n(quads, amount, quads_.begin() + static_cast<std::ptrdiff_t>(index));
    dirty_ = true;
    engine::markNeedsRedraw();
}

void CCTextureAtlas::insertQuadFromIndex(unsigned long oldIndex, unsigned long newIndex) {
    if (oldIndex >= capacity_ || newIndex >= capacity_) outOfRange("insertQuadFromIndex");
    if (oldIndex == newIndex) return;
    // Copied first because the shift overwrites its slot. With oldIndex 5 and newIndex 2, quads 2
    // to 4 move to 3 to 5 and the copy lands at 2. totalQuads_ is unchanged.
    const Quad quad = quads_[oldIndex];
    if (newIndex < oldIndex)
        moveQuads(quads_.data(), newIndex, newIndex + 1, oldIndex - newIndex);
    else
        moveQuads(quads_.data(), oldIndex + 1, oldIndex, newIndex - oldIndex);
    quads_[newIndex] = quad;
    dirty_ = true;
    engine::markNeedsRedraw();
}

void CCTextureAtlas::moveQuadsFromIndex(unsigned long oldIndex, unsigned long amount,
                                        unsigned long newIndex) {
    if (amount > capacity_ || oldIndex > capacity_ - amount || newIndex > capacity_ - amount)
        outOfRange("moveQuadsFromIndex");
    if (oldIndex == newIndex) return;
    // The run is saved because the shift overwrites it. With oldIndex 6, amount 2 and newIndex 2,
    // quads 2 to 5 move to 4 to 7, then the saved pair fills 2 and 3.
    const std::vector<Quad> saved(quads_.begin() + static_cast<std::ptrdiff_t>(oldIndex),
                                  quads_.begin() + static_cast<std::ptrdiff_t>(oldIndex + amount));
    if (newIndex < oldIndex)
        moveQuads(quads_.data(), newIndex, newIndex + amount, oldIndex - newIndex);
    else
        moveQuads(quads_.data(), oldIndex + amount, oldIndex, newIndex - oldIndex);
    std::copy(saved.begin(), saved.end(), quads_.begin() + static_cast<std::ptrdiff_t>(newIndex));
    dirty_ = true;
    engine::markNeedsRedraw();
}

void CCTextureAtlas::removeQuadAtIndex(unsigned long index) {
    removeQuadsAtIndex(index, 1);
}

void CCTextureAtlas::removeQuadsAtIndex(unsigned long index, unsigned long amount) {
    // With totalQuads 6, index 1 and amount 2, quads 3 to 5 move down to 1 to 3 and totalQuads
    // becomes 4. Slots past the new end keep their old contents.
    if (amount > totalQuads_ || index > totalQuads_ - amount) outOfRange("removeQuadsAtIndex");
    moveQuads(quads_.data(), index + amount, index, totalQuads_ - index - amount);
    totalQuads_ -= amount;
    dirty_ = true;
    engine::markNeedsRedraw();
}

bool CCTextureAtlas::resizeCapacity(unsigned long newCapacity) {
    if (newCapacity == capacity_) return true;
    // Refused before anything is allocated, so the atlas is untouched.
    if (newCapacity > maxCapacity()) return false;
    // Both arrays are made before either replaces the old one, so that a
    // failure leaves the atlas whole; new quads are zeroed, never garbage.
    std::vector<Quad> quads;
    std::vector<GLushort> indices;
    std::vector<GLuint> indices32;
    try {
        quads.assign(newCapacity, Quad{});
        if (indexType_ == GL_UNSIGNED_INT)
            indices32.assign(newCapacity * kIndicesPerQuad, 0);
        else
            indices.assign(newCapacity * kIndicesPerQuad, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Only the overlapping quads are copied; any extra slots stay zeroed from assign.
    std::copy_n(quads_.begin(), std::min(capacity_, newCapacity), quads.begin());
    quads_ = std::move(quads);
    indices_ = std::move(indices);
    indices32_ = std::move(indices32);
    totalQuads_ = std::min(totalQuads_, newCapacity);
    capacity_ = newCapacity;
    // The new index array is filled before mapBuffers re-specifies both GL stores at the new size.
    setupIndices();
    mapBuffers();
    dirty_ = true;
    engine::markNeedsRedraw();
    return true;
}

void CCTextureAtlas::fillWithEmptyQuadsFromIndex(unsigned long index, unsigned long amount) {
    if (amount > capacity_ || index > capacity_ - amount) outOfRange("fillWithEmptyQuadsFromIndex");
    // dirty_ is not set, so the change reaches the GPU only after setDirty(true) or another
    // marking edit.
    std::fill_n(quads_.begin() + static_cast<std::ptrdiff_t>(index), amount, Quad{});
}

void CCTextureAtlas::increaseTotalQuadsWith(unsigned long amount) {
    // totalQuads_ never exceeds capacity_, so the subtraction cannot wrap.
    if (amount > capacity_ - totalQuads_) outOfRange("increaseTotalQuadsWith");
    totalQuads_ += amount;
}

void CCTextureAtlas::moveQuadsFromIndex(unsigned long oldIndex, unsigned long newIndex) {
    // With totalQuads 5, oldIndex 2 and newIndex 4, quads 2 to 4 move to 4 to 6. This needs
    // capacity at least 7.
    if (oldIndex > totalQuads_ || newIndex > capacity_ - (totalQuads_ - oldIndex))
        outOfRange("moveQuadsFromIndex");
    moveQuads(quads_.data(), oldIndex, newIndex, totalQuads_ - oldIndex);
}

// ---------------------------------------------------------------------------
// Drawing

void CCTextureAtlas::drawQuads() {
    drawNumberOfQuads(totalQuads_, 0);
}

void CCTextureAtlas::drawNumberOfQuads(unsigned long n) {
    drawNumberOfQuads(n, 0);
}

void CCTextureAtlas::drawNumberOfQuads(unsigned long n, unsigned long start) {
    if (n > capacity_ || start > capacity_ - n) outOfRange("drawNumberOfQuads");
    // A null texture binds name 0.
    glCacheBindTexture(texture_ ? texture_->name() : 0);

    if (dirty_) {
        // One copy, straight from the quad array: re-specifying the store
        // orphans the old one, so the upload never waits for a draw still
        // reading it.
        const auto bytes = static_cast<GLsizeiptr>((start + n) * kQuadBytes);
        glBindBuffer(GL_ARRAY_BUFFER, buffersVBO_[0]);
        glBufferData(GL_ARRAY_BUFFER, bytes, bytes ? quads_.data() : nullptr, GL_DYNAMIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        dirty_ = false;
    }

    glCacheBindVertexArray(VAOname_);
    // The offset skips start quads of indices, which is 48 bytes for start 4 at 16 bits. The
    // indices already hold absolute vertex numbers, so no base vertex is needed.
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * kIndicesPerQuad), indexType_,
                   bufferOffset(start * indexBytesPerQuad()));
    // Counts each glDrawElements call, one per drawNumberOfQuads.
    ++CCDrawCallCount;
}
