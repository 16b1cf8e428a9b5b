/*
 * Batches particle systems that share one texture into a single texture atlas and draws them all
 * with one drawQuads call. The children stay in the node's children array sorted by z, ties in
 * arrival order, and each child's atlasIndex marks the start of its slice, with the slices laid
 * end to end in that same order. addChild places the child in the array through addChildHelper,
 * takes its slice start from the previous sibling, and lets insertChild open room and renumber.
 * reorderChild and removeChild move or drop quads and then renumber; resizeSliceOf leaves the
 * renumbering to its caller.
 */
#include "engine/effects/CCParticleBatchNode.h"

#include "engine/core/ccFormat.h"
#include "engine/effects/CCGrid.h"
#include "engine/effects/CCParticleSystem.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureCache.h"

namespace {

// Unchecked cast that relies on addChild(child, z, tag) refusing every child that is not a
// CCParticleSystem.
CCParticleSystem* systemAt(CCArray* children, std::uint64_t i) {
    return static_cast<CCParticleSystem*>(children->objectAtIndex(i));
}

} // namespace

RefPtr<CCParticleBatchNode> CCParticleBatchNode::batchNodeWithTexture(CCTexture2D* texture,
                                                                      unsigned long capacity) {
    return makeInit<CCParticleBatchNode>(&CCParticleBatchNode::initWithTexture, texture, capacity);
}

RefPtr<CCParticleBatchNode> CCParticleBatchNode::batchNodeWithFile(std::string_view file,
                                                                   unsigned long capacity) {
    return makeInit<CCParticleBatchNode>(&CCParticleBatchNode::initWithFile, file, capacity);
}

bool CCParticleBatchNode::initWithTexture(CCTexture2D* texture, unsigned long capacity) {
    if (!CCNode::init()) return false;
    textureAtlas_ = CCTextureAtlas::textureAtlasWithTexture(texture, capacity);
    // The atlas factory gives null when the atlas cannot be made, and the whole init then fails.
    if (!textureAtlas_) return false;
    // Premultiplied-alpha blending until the first child or setTexture changes it.
    blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    return true;
}

bool CCParticleBatchNode::initWithFile(std::string_view file, unsigned long capacity) {
    const RefPtr<CCTexture2D> texture = CCTextureCache::sharedTextureCache()->addImage(file);
    return initWithTexture(texture.get(), capacity);
}

CCParticleBatchNode::~CCParticleBatchNode() {
    // Systems that others still hold are drawn on their own from now on.
    if (CCArray* kids = children())
        for (CCObject* child : *kids) {
            auto* system = static_cast<CCParticleSystem*>(child);
            if (system->retainCount() > 1) system->setBatchNode(nullptr);
        }
}

std::string CCParticleBatchNode::description() const {
    return ccFormat("<%s = %p | Tag = %ld>", className().c_str(), static_cast<const void*>(this), tag());
}

// ---- drawing ------------------------------------------------------------------

void CCParticleBatchNode::visit() {
    if (!visible()) return;
    matrixModePush();
    CCGridBase* grid = this->grid();
    const bool gridActive = grid && grid->active();
    if (gridActive) {
        grid->beforeDraw();
        // With a grid active, the ancestors' transforms are applied on top of the grid's
        // projection before the node's own transform, so the node is placed in the texture as it
        // would be on screen.
        transformAncestors();
    }
    transform();
    // Children are never visited: this one draw renders every system's quads from the shared
    // atlas.
    draw();
    if (gridActive) grid->afterDraw(this);
    matrixModePop();
}

void CCParticleBatchNode::draw() {
    // An empty atlas draws nothing and sets no GL state.
    if (textureAtlas_->totalQuads() == 0) return;
    glCacheNoOp(static_cast<std::uint32_t>(glServerState()));
    if (CCGLProgram* program = shaderProgram()) {
        program->use();
        program->setUniformsForBuiltins();
    }
    // One blend function serves every child, so all systems draw with the batch's blend function,
    // whatever their own.
    glCacheBlendFunc(blendFunc_.src, blendFunc_.dst);
    textureAtlas_->drawQuads();
}

// ---- children --------------------------------------------------------------------

void CCParticleBatchNode::addChild(CCNode* child, long z, long tag) {
    if (!child) return;
    auto* system = dynamic_cast<CCParticleSystem*>(child);
    if (!system)
        throw CCException("CCParticleBatchNode",
                          "CCParticleBatchNode only supports CCParticleSystems as children");
    // A system can have only one parent, so one that is already attached, here or elsewhere, is
    // refused.
    if (system->parent())
        throw CCException("CCParticleBatchNode", "child already added. It can't be added again");
    // Checked before anything changes: with maxCapacity 1000 and 800 quads in use, a 300-particle
    // system is refused because 300 > 200.
    if (system->totalParticles() > textureAtlas_->maxCapacity() - textureAtlas_->totalQuads())
        throw CCException("CCParticleBatchNode", "the atlas cannot hold the system's particles");

    CCArray* kids = children();
    // Only the first child sets the batch's blend function; later children keep the one already
    // chosen.
    if (!kids || kids->count() == 0) blendFunc_ = system->blendFunc();
    const std::uint64_t pos = addChildHelper(system, z, tag);
    // Fetched again because the array may not have existed before the first child joined.
    kids = children();
    unsigned long atlasIndex = 0;
    // The slice starts at 0 for the front child, else just past the previous sibling's slice: a
    // previous start of 100 with a pool of 50 gives 150.
    if (pos != 0) {
        const CCParticleSystem* previous = systemAt(kids, pos - 1);
        atlasIndex = previous->atlasIndex() + previous->totalParticles();
    }
    // insertChild opens the room in the atlas and renumbers every slice.
    insertChild(system, atlasIndex);
    system->setBatchNode(this);
}

std::uint64_t CCParticleBatchNode::addChildHelper(CCParticleSystem* child, long z, long tag) {
    // Searched before the child joins, so its own z is not counted; a child with an equal z lands
    // after the existing ones.
    const std::uint64_t pos = searchNewPositionInChildrenForZ(z);
    // The node's own insertion appends (and enters a running child); the
    // child then moves to its place in z order.
    CCNode::addChild(child, z, tag);
    CCArray* kids = children();
    const std::uint64_t last = kids->count() - 1;
    if (pos != last) {
        // Held across the remove and the insert so that the array dropping its reference cannot
        // free the child.
        const RefPtr<CCObject> held = retainRef(static_cast<CCObject*>(child));
        kids->removeObjectAtIndex(last);
        kids->insertObject(child, pos);
    }
    // The batch keeps its children in order itself.
    setReorderChildDirty(false);
    return pos;
}

// Uses a strict >: with zs [0, 1, 1, 3] and z 1 the result is 3, after both equal children.
std::uint64_t CCParticleBatchNode::searchNewPositionInChildrenForZ(long z) const {
    CCArray* kids = children();
    if (!kids) return 0;
    const std::uint64_t count = kids->count();
    for (std::uint64_t i = 0; i < count; ++i)
        if (static_cast<CCNode*>(kids->objectAtIndex(i))->zOrder() > z) return i;
    return count;
}

// oldIndex is the child's current place and newIndex the place to insert at once the child is
// removed. If the child lies before the first greater z, its removal shifts that place down one,
// hence minusOne: zs [child 0, 2, 5] moving to z 3 give old 0 and new 2 − 1 = 1, which yields [2,
// child, 5].
void CCParticleBatchNode::getCurrentIndex(std::uint64_t* oldIndex, std::uint64_t* newIndex, CCNode* child,
                                          long z) const {
    bool foundCurrent = false, foundNew = false;
    bool minusOne = false;
    *oldIndex = 0;
    *newIndex = 0;
    CCArray* kids = children();
    const std::uint64_t count = kids ? kids->count() : 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto* node = static_cast<CCNode*>(kids->objectAtIndex(i));
        if (node->zOrder() > z && !foundNew) {
            *newIndex = i;
            foundNew = true;
            if (foundCurrent) break;
        }
        if (node == child) {
            *oldIndex = i;
            foundCurrent = true;
            if (!foundNew) minusOne = true;
            if (foundNew) break;
        }
    }
    // No greater z means the end: count, less one when the child itself was counted.
    if (!foundNew) *newIndex = count;
    if (minusOne && *newIndex > 0) --*newIndex;
}

void CCParticleBatchNode::reorderChild(CCNode* child, long z) {
    // A null child or an unchanged z does nothing.
    if (!child || z == child->zOrder()) return;
    CCArray* kids = children();
    if (!kids || !kids->containsObject(child)) return;
    auto* system = static_cast<CCParticleSystem*>(child);
    // A lone child only needs its new z stored.
    if (kids->count() > 1) {
        std::uint64_t oldIndex = 0, newIndex = 0;
        getCurrentIndex(&oldIndex, &newIndex, child, z);
        // Equal indices mean the array order and the slices are already right.
        if (oldIndex != newIndex) {
            const RefPtr<CCParticleSystem> held = retainRef(system);
            kids->removeObjectAtIndex(oldIndex);
            kids->insertObject(system, newIndex);
            // Read before the renumbering overwrites it.
            const unsigned long oldAtlasIndex = system->atlasIndex();
            updateAllAtlasIndexes();
            // The quads move from the old slice start to the new one: with pools A 100 and B 50,
            // moving A behind B moves its 100 quads from 0 to 50.
            textureAtlas_->moveQuadsFromIndex(oldAtlasIndex, system->totalParticles(), system->atlasIndex());
            system->updateWithNoTime();
        }
    }
    // Stored in every case, including when nothing moved.
    child->_setZOrder(z);
}

void CCParticleBatchNode::removeChild(CCNode* child, bool cleanup) {
    if (!child) return;
    CCArray* kids = children();
    if (!kids || !kids->containsObject(child)) return;
    auto* system = static_cast<CCParticleSystem*>(child);
    // Keeps the system alive after CCNode::removeChild drops the array's reference, since its
    // atlasIndex and pool are read below.
    const RefPtr<CCParticleSystem> held = retainRef(system);
    CCNode::removeChild(child, cleanup);
    // atlasIndex is still the start before removal, because renumbering comes last.
    textureAtlas_->removeQuadsAtIndex(system->atlasIndex(), system->totalParticles());
    // The tail past the new total gets empty quads in place of the freed ones.
    textureAtlas_->fillWithEmptyQuadsFromIndex(textureAtlas_->totalQuads(), system->totalParticles());
    system->setBatchNode(nullptr);
    // Later slices move down by the removed pool to close the gap.
    updateAllAtlasIndexes();
}

void CCParticleBatchNode::removeChildAtIndex(std::uint64_t index, bool cleanup) {
    CCArray* kids = children();
    // An index out of range does nothing.
    if (!kids || index >= kids->count()) return;
    removeChild(static_cast<CCNode*>(kids->objectAtIndex(index)), cleanup);
}

void CCParticleBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    if (CCArray* kids = children())
        for (std::uint64_t i = 0; i < kids->count(); ++i) {
            // Every system is detached while the array still holds it; the children are then
            // removed through CCNode without per-child atlas work, and all quads are dropped at
            // once.
            const RefPtr<CCParticleSystem> system = retainRef(systemAt(kids, i));
            system->setBatchNode(nullptr);
        }
    CCNode::removeAllChildrenWithCleanup(cleanup);
    textureAtlas_->removeAllQuads();
}

// ---- atlas --------------------------------------------------------------------------

void CCParticleBatchNode::insertChild(CCParticleSystem* system, unsigned long index) {
    // Provisional; the renumbering at the end sets it again from child order.
    system->setAtlasIndex(index);
    const unsigned long n = system->totalParticles();
    // With capacity 500, 450 quads in use and n 100, the atlas grows to 550 and its last 100
    // quads, 450 to 549, are filled with empty quads.
    if (textureAtlas_->totalQuads() + n > textureAtlas_->capacity()) {
        if (!increaseAtlasCapacityTo(textureAtlas_->totalQuads() + n))
            throw CCException("CCParticleBatchNode", "the atlas cannot grow to hold the system's particles");
        textureAtlas_->fillWithEmptyQuadsFromIndex(textureAtlas_->capacity() - n, n);
    }
    // An insertion at the end needs no move; otherwise the quads from index onward move up n to
    // open the slice.
    if (index < textureAtlas_->totalQuads()) textureAtlas_->moveQuadsFromIndex(index, index + n);
    textureAtlas_->increaseTotalQuadsWith(n);
    updateAllAtlasIndexes();
}

// Pools 100, 50 and 30 give slice starts 0, 100 and 150.
void CCParticleBatchNode::updateAllAtlasIndexes() {
    CCArray* kids = children();
    if (!kids) return;
    unsigned long index = 0;
    for (CCObject* child : *kids) {
        auto* system = static_cast<CCParticleSystem*>(child);
        system->setAtlasIndex(index);
        index += system->totalParticles();
    }
}

bool CCParticleBatchNode::increaseAtlasCapacityTo(unsigned long quantity) {
    return textureAtlas_->resizeCapacity(quantity);
}

void CCParticleBatchNode::disableParticle(unsigned long index) {
    // The bound is the capacity, not the quads in use; a larger index is ignored.
    if (index >= textureAtlas_->capacity()) return;
    ccV3F_C4B_T2F_Quad& quad = textureAtlas_->quads()[index];
    // Only x and y are zeroed, so all four corners meet at one point and the quad has no area.
    quad.br.vertices.x = quad.br.vertices.y = 0;
    quad.tr.vertices.x = quad.tr.vertices.y = 0;
    quad.tl.vertices.x = quad.tl.vertices.y = 0;
    quad.bl.vertices.x = quad.bl.vertices.y = 0;
}

bool CCParticleBatchNode::resizeSliceOf(CCParticleSystem* system, unsigned long count) {
    const unsigned long start = system->atlasIndex();
    const unsigned long old = system->totalParticles();
    const unsigned long total = textureAtlas_->totalQuads();
    // Tested without adding start and old; a slice that does not lie inside the quads in use is
    // refused.
    if (start > total || old > total - start) return false;
    const unsigned long end = start + old;
    // Growing: start 100, old 50, total 180 and count 80 give more 30; quads 150 to 179 move to
    // 180 to 209, 150 to 179 become empty, and the total becomes 210.
    if (count > old) {
        const unsigned long more = count - old;
        if (more > textureAtlas_->maxCapacity() - total) return false;
        if (total + more > textureAtlas_->capacity() && !increaseAtlasCapacityTo(total + more)) return false;
        if (end < total) textureAtlas_->moveQuadsFromIndex(end, end + more);
        textureAtlas_->fillWithEmptyQuadsFromIndex(end, more);
        textureAtlas_->increaseTotalQuadsWith(more);
    } else if (count < old) {
        const unsigned long fewer = old - count;
        textureAtlas_->removeQuadsAtIndex(start + count, fewer);
        textureAtlas_->fillWithEmptyQuadsFromIndex(textureAtlas_->totalQuads(), fewer);
    }
    // Marked dirty on every success, even when the count was unchanged.
    textureAtlas_->setDirty(true);
    return true;
}

// ---- texture ---------------------------------------------------------------------------

CCTexture2D* CCParticleBatchNode::texture() const {
    return textureAtlas_->texture();
}

void CCParticleBatchNode::setTexture(CCTexture2D* texture) {
    textureAtlas_->setTexture(texture);
    // Only the default premultiplied pair switches to GL_SRC_ALPHA for a texture without
    // premultiplied alpha; a blend function set by hand stays.
    if (texture && !texture->hasPremultipliedAlpha() && blendFunc_.src == GL_ONE &&
        blendFunc_.dst == GL_ONE_MINUS_SRC_ALPHA)
        blendFunc_.src = GL_SRC_ALPHA;
}

void CCParticleBatchNode::updateBlendFunc() {
    CCTexture2D* texture = textureAtlas_->texture();
    // Unlike setTexture, this overwrites any blend function; a texture with premultiplied alpha
    // leaves it as it is.
    if (texture && !texture->hasPremultipliedAlpha()) blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}
