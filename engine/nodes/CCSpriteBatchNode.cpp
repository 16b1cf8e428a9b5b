/*
 * Keeps a texture atlas and the descendants_ array in step with a tree of CCSprite nodes, so that
 * the whole tree draws with one drawQuads call. Joining checks the texture and the subtree and
 * reserves capacity before anything changes. It then links each sprite to this batch and places
 * its quad, while removal takes quads out and shifts later indices down. Appended sprites mark the
 * node reorder-dirty, and on the next visit sortAllChildren sorts the tree and updateAtlasIndex
 * swaps quads and descendants into drawing order. Before each draw, updateQuads refreshes the
 * quads that changed.
 */
#include "engine/nodes/CCSpriteBatchNode.h"

#include <algorithm>

#include "engine/core/ccFormat.h"
#include "engine/effects/CCGrid.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/MatrixStack.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/nodes/CCSprite.h"
#include "engine/textures/CCTexture2D.h"
#include "engine/textures/CCTextureAtlas.h"
#include "engine/textures/CCTextureCache.h"

namespace {

// Unchecked cast: callers use it only on arrays whose entries are sprites, such as children of
// this batch or descendants_.
CCSprite* spriteAt(const CCArray* array, std::uint64_t index) {
    return static_cast<CCSprite*>(array->objectAtIndex(index));
}

// A null texture maps to name 0, so two null textures compare equal in countJoining.
GLuint nameOf(const CCTexture2D* texture) {
    return texture ? texture->name() : 0;
}

} // namespace

// ---- creation ------------------------------------------------------------------------

RefPtr<CCSpriteBatchNode> CCSpriteBatchNode::batchNodeWithTexture(CCTexture2D* texture,
                                                                  unsigned long capacity) {
    auto batch = makeRef<CCSpriteBatchNode>();
    // A failed init gives nullptr rather than a half-made node.
    if (!batch->initWithTexture(texture, capacity)) return nullptr;
    return batch;
}

RefPtr<CCSpriteBatchNode> CCSpriteBatchNode::batchNodeWithFile(std::string_view file,
                                                               unsigned long capacity) {
    auto batch = makeRef<CCSpriteBatchNode>();
    if (!batch->initWithFile(file, capacity)) return nullptr;
    return batch;
}

bool CCSpriteBatchNode::init() {
    // Starting at capacity 0 still works: the first join grows the atlas to (0·4 + 4) ÷ 3 = 1
    // quad.
    RefPtr<CCTexture2D> empty = makeRef<CCTexture2D>();
    return initWithTexture(empty.get(), 0);
}

bool CCSpriteBatchNode::initWithFile(std::string_view file, unsigned long capacity) {
    RefPtr<CCTexture2D> texture = CCTextureCache::sharedTextureCache()->addImage(file);
    return initWithTexture(texture.get(), capacity);
}

bool CCSpriteBatchNode::initWithTexture(CCTexture2D* texture, unsigned long capacity) {
    if (!CCNode::init()) return false;
    // Premultiplied-alpha blending is the default; updateBlendFunc switches it to straight alpha
    // once the atlas and its texture exist.
    blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    textureAtlas_ = CCTextureAtlas::textureAtlasWithTexture(texture, capacity);
    if (!textureAtlas_) return false;
    updateBlendFunc();
    // descendants_ starts with room for the same number of sprites as the atlas has quads.
    descendants_ = CCArray::arrayWithCapacity(capacity);
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    return true;
}

CCSpriteBatchNode::~CCSpriteBatchNode() {
    // Sprites that others keep alive must not point at a batch that is gone:
    // every one holding a record here, descendant or not, stands alone again.
    records_.forEachSlot([](ccSpriteRecord&, ccSpriteShape&, CCSprite* const& sprite) {
        if (sprite) sprite->setBatchNode(nullptr);
    });
}

std::string CCSpriteBatchNode::description() const {
    // Class name, address and tag, for logging.
    return ccFormat("<%s = %p | Tag = %ld>", className().c_str(), static_cast<const void*>(this), tag());
}

// ---- node ----------------------------------------------------------------------------------

void CCSpriteBatchNode::visit() {
    // An invisible batch skips its whole tree, since the children are drawn only through this
    // node's atlas.
    if (!visible()) return;
    matrixModePush();
    CCGridBase* grid = this->grid();
    const bool gridActive = grid && grid->active();
    if (gridActive) {
        grid->beforeDraw();
        // With an active grid, the ancestors' transforms are applied again inside the grid's
        // render target before this node's own transform.
        transformAncestors();
    }
    // Sorting must come before draw so the quads are already in tree drawing order when the atlas
    // is drawn.
    sortAllChildren();
    transform();
    draw();
    if (gridActive) grid->afterDraw(this);
    matrixModePop();
    setOrderOfArrival(0);
}

void CCSpriteBatchNode::draw() {
    // With no quads there is nothing to draw, and no shader or blend state is touched.
    if (textureAtlas_->totalQuads() == 0) return;
    CCGLProgram* program = shaderProgram();
    glCacheNoOp(static_cast<std::uint32_t>(glServerState()));
    if (program) {
        program->use();
        program->setUniformsForBuiltins();
    }
    // Quads are refreshed after the program is set up and before the single draw call, so moved
    // sprites show their current frame.
    updateQuads();
    glCacheBlendFunc(blendFunc_.src, blendFunc_.dst);
    textureAtlas_->drawQuads();
}

void CCSpriteBatchNode::updateQuads() {
    // The walk goes through the records, in their order, not the sprites: a
    // fast record that is dirty is the whole work for its sprite. A sprite
    // whose record is not fast updates itself when it is a child (a deeper
    // descendant is taken by its ancestor's update; a sprite of the batch
    // outside the tree by whoever placed it). The walk itself removes nobody,
    // so the sprites need no holding here.
    if (!children()) return;
    CCTextureAtlas* atlas = textureAtlas_.get();
    records_.forEachSlot(
        [this, atlas](ccSpriteRecord& r, const ccSpriteShape& shape, CCSprite* const& sprite) {
            // A fast record holds everything needed to rebuild its quad; a clean one is skipped,
            // so unchanged sprites cost nothing.
            if (r.fast) {
                if (!r.dirty) return;
                ccSpriteRecordWriteVertices(r, shape, atlas->quadAt(r.atlasIndex));
                // Both flags are cleared so the sprite is not rewritten next frame unless it moves
                // again.
                r.dirty = r.recursiveDirty = false;
            } else if (sprite && sprite->parent() == this) {
                sprite->updateTransform();
            }
        });
}

void CCSpriteBatchNode::addChild(CCNode* child, long z, long tag) {
    if (!child) return;
    auto* sprite = dynamic_cast<CCSprite*>(child);
    // Any other node type cannot have a quad in the atlas.
    if (!sprite)
        throw CCException("CCSpriteBatchNode", "CCSpriteBatchNode only supports CCSprites as children");
    // Checking and reserving first means a throw here leaves both the tree and the atlas
    // untouched.
    prepareToJoin(sprite);
    CCNode::addChild(child, z, tag);
    // The subtree is appended at the end after CCNode::addChild has made this its parent; the
    // reorder flag set there moves it into place on the next visit.
    appendSubtree(sprite);
}

void CCSpriteBatchNode::reorderChild(CCNode* child, long z) {
    if (!child || z == child->zOrder()) return;
    // No quad moves here; the atlas follows the tree only in sortAllChildren, which runs while the
    // reorder flag is set.
    CCNode::reorderChild(child, z);
}

void CCSpriteBatchNode::removeChild(CCNode* child, bool cleanup) {
    // A node that is not a direct child is ignored, so a deeper descendant cannot be removed
    // through this call.
    if (!child || !children() || !children()->containsObject(child)) return;
    // The quads of the child and its whole subtree leave the atlas before the node is detached.
    removeSpriteFromAtlas(static_cast<CCSprite*>(child));
    CCNode::removeChild(child, cleanup);
}

void CCSpriteBatchNode::removeChildAtIndex(std::uint64_t index, bool cleanup) {
    // An out-of-range index is ignored.
    if (children() && index < children()->count())
        removeChild(static_cast<CCNode*>(children()->objectAtIndex(index)), cleanup);
}

void CCSpriteBatchNode::removeAllChildrenWithCleanup(bool cleanup) {
    // Each descendant, at any depth, is unlinked first, so none keeps pointing at this batch after
    // the removal.
    for (CCObject* o : *descendants_)
        static_cast<CCSprite*>(o)->setBatchNode(nullptr);
    CCNode::removeAllChildrenWithCleanup(cleanup);
    descendants_->removeAllObjects();
    // The atlas and descendants_ are emptied together, which keeps the index invariant at zero
    // sprites.
    textureAtlas_->removeAllQuads();
}

// ---- atlas order ------------------------------------------------------------------------------

void CCSpriteBatchNode::sortAllChildren() {
    if (!isReorderChildDirty()) return;
    CCArray* kids = children();
    if (kids && kids->count() > 0) {
        CCNode::sortAllChildren();
        // Each child sorts its own children before indices are handed out, because
        // updateAtlasIndex reads their z order.
        forEachChild([](CCNode* child) { child->sortAllChildren(); });
        std::int64_t index = 0;
        // One running index, starting at 0, crosses all children in their sorted order, so every
        // descendant gets consecutive positions.
        forEachChild([&](CCNode* child) { updateAtlasIndex(static_cast<CCSprite*>(child), &index); });
    }
    setReorderChildDirty(false);
}

void CCSpriteBatchNode::assignAtlasIndex(CCSprite* sprite, std::int64_t* currentIndex) {
    const std::uint64_t oldIndex = sprite->atlasIndex();
    const auto newIndex = static_cast<std::uint64_t>(*currentIndex);
    sprite->setAtlasIndex(newIndex);
    // Order of arrival is reset once the sprite has a settled place.
    sprite->setOrderOfArrival(0);
    // All positions below currentIndex are already final, so swapping brings this sprite's quad
    // and entry to newIndex without disturbing them.
    if (oldIndex != newIndex) swap(oldIndex, newIndex);
    ++*currentIndex;
}

void CCSpriteBatchNode::updateAtlasIndex(CCSprite* sprite, std::int64_t* currentIndex) {
    CCArray* kids = sprite->children();
    if (!kids || kids->count() == 0) {
        assignAtlasIndex(sprite, currentIndex);
        return;
    }
    // The sprite goes just before its first child with z ≥ 0, or after all
    // of them when every child lies behind it.
    bool needNewIndex = true;
    // Example: children with z −1 and 2 give child(−1) = 0, sprite = 1, child(2) = 2. If the first
    // child already has z ≥ 0, the sprite comes before all of them.
    if (spriteAt(kids, 0)->zOrder() >= 0) {
        assignAtlasIndex(sprite, currentIndex);
        needNewIndex = false;
    }
    for (std::uint64_t i = 0; i < kids->count(); ++i) {
        CCSprite* child = spriteAt(kids, i);
        if (needNewIndex && child->zOrder() >= 0) {
            assignAtlasIndex(sprite, currentIndex);
            needNewIndex = false;
        }
        updateAtlasIndex(child, currentIndex);
    }
    if (needNewIndex) assignAtlasIndex(sprite, currentIndex);
}

void CCSpriteBatchNode::swap(std::uint64_t oldIndex, std::uint64_t newIndex) {
    // Only the sprite that lands at oldIndex needs a new index; the one at newIndex was set by
    // assignAtlasIndex.
    descendants_->exchangeObjectAtIndex(oldIndex, newIndex);
    ccV3F_C4B_T2F_Quad* quads = textureAtlas_->quads();
    std::swap(quads[oldIndex], quads[newIndex]);
    spriteAt(descendants_.get(), oldIndex)->setAtlasIndex(oldIndex);
}

bool CCSpriteBatchNode::increaseAtlasCapacity() {
    const unsigned long capacity = textureAtlas_->capacity();
    // The last step stops at the atlas's maximum rather than failing short of it.
    const unsigned long grown = std::min((capacity * 4 + 4) / 3, textureAtlas_->maxCapacity());
    if (grown <= capacity) return false;
    return textureAtlas_->resizeCapacity(grown);
}

std::uint64_t CCSpriteBatchNode::rebuildIndexInOrder(CCNode* node, std::uint64_t index) {
    // Children with negative z come first, then the node, then the rest. Only indices are set
    // here; no quad or descendants_ entry moves.
    CCArray* kids = node->children();
    if (kids)
        for (CCObject* o : *kids)
            if (static_cast<CCNode*>(o)->zOrder() < 0)
                index = rebuildIndexInOrder(static_cast<CCNode*>(o), index);
    // The batch node and any non-sprite node take no index and add nothing to the count.
    if (node != this)
        if (auto* sprite = dynamic_cast<CCSprite*>(node)) {
            sprite->setAtlasIndex(index);
            ++index;
        }
    if (kids)
        for (CCObject* o : *kids)
            if (static_cast<CCNode*>(o)->zOrder() >= 0)
                index = rebuildIndexInOrder(static_cast<CCNode*>(o), index);
    return index;
}

std::uint64_t CCSpriteBatchNode::highestAtlasIndexInChild(CCSprite* sprite) {
    CCArray* kids = sprite->children();
    if (!kids || kids->count() == 0) return sprite->atlasIndex();
    // Following the last child down finds the quad drawn last in the subtree, which relies on
    // children being sorted by z.
    return highestAtlasIndexInChild(static_cast<CCSprite*>(kids->lastObject()));
}

std::uint64_t CCSpriteBatchNode::lowestAtlasIndexInChild(CCSprite* sprite) {
    CCArray* kids = sprite->children();
    if (!kids || kids->count() == 0) return sprite->atlasIndex();
    // The first child's chain gives the subtree's first-drawn quad.
    return lowestAtlasIndexInChild(spriteAt(kids, 0));
}

std::uint64_t CCSpriteBatchNode::atlasIndexForChild(CCSprite* sprite, long z) {
    CCNode* parentNode = sprite->parent();
    CCArray* siblings = parentNode ? parentNode->children() : nullptr;
    const std::uint64_t position = siblings ? siblings->indexOfObject(sprite) : CCNotFound;
    // A sprite with no parent, or one missing from its parent's children, gets 0.
    if (position == CCNotFound) return 0;
    CCSprite* previous = position > 0 ? spriteAt(siblings, position - 1) : nullptr;

    if (parentNode == this) return previous ? highestAtlasIndexInChild(previous) + 1 : 0;

    auto* parentSprite = static_cast<CCSprite*>(parentNode);
    // Example: parent at 5. A first child with z < 0 takes 5 and pushes the parent later;
    // otherwise it gets 6.
    if (!previous) return z < 0 ? parentSprite->atlasIndex() : parentSprite->atlasIndex() + 1;
    // A previous sibling on the same side of the parent means this sprite goes right after that
    // sibling's last-drawn quad.
    if ((previous->zOrder() < 0) == (z < 0)) return highestAtlasIndexInChild(previous) + 1;
    // The previous sibling is behind the parent and this one is in front, so this sprite follows
    // the parent directly.
    return parentSprite->atlasIndex() + 1;
}

// ---- keeping atlas and descendants in step ---------------------------------------------------------

std::uint64_t CCSpriteBatchNode::countJoining(CCSprite* sprite) const {
    if (nameOf(sprite->texture()) != nameOf(textureAtlas_->texture()))
        throw CCException("CCSpriteBatchNode", "CCSprite is not using the same texture id");
    // Example: a sprite with two children, one of which has a child, counts 4 quads.
    std::uint64_t count = 1;
    if (CCArray* kids = sprite->children())
        for (CCObject* o : *kids) {
            auto* child = dynamic_cast<CCSprite*>(o);
            if (!child)
                throw CCException("CCSpriteBatchNode",
                                  "CCSpriteBatchNode only supports CCSprites as children");
            count += countJoining(child);
        }
    return count;
}

void CCSpriteBatchNode::reserveQuads(std::uint64_t count) {
    // Grown in the usual steps first, so a failure never leaves a write behind.
    while (textureAtlas_->totalQuads() + count > textureAtlas_->capacity())
        if (!increaseAtlasCapacity())
            throw CCException("CCSpriteBatchNode", ccFormat("Cannot grow the texture atlas beyond %lu quads",
                                                            textureAtlas_->capacity()));
}

void CCSpriteBatchNode::prepareToJoin(CCSprite* sprite) {
    // Any throw comes from this check, before a sprite is linked or a quad written.
    reserveQuads(countJoining(sprite));
}

void CCSpriteBatchNode::appendChild(CCSprite* sprite) {
    prepareToJoin(sprite);
    appendSubtree(sprite);
}

void CCSpriteBatchNode::appendSubtree(CCSprite* sprite) {
    // An appended sprite is at the end whatever its z, so the next visit must re-sort.
    setReorderChildDirty(true);
    sprite->setBatchNode(this);
    sprite->setDirty(true);
    descendants_->addObject(sprite);
    const std::uint64_t index = descendants_->count() - 1;
    sprite->setAtlasIndex(index);
    // The index is given before the quad goes in, so parents precede their children in an appended
    // subtree.
    textureAtlas_->insertQuad(sprite->ownQuad(), index);
    if (CCArray* kids = sprite->children())
        for (CCObject* o : *kids)
            appendSubtree(static_cast<CCSprite*>(o));
}

void CCSpriteBatchNode::insertChild(CCSprite* sprite, std::uint64_t index) {
    prepareToJoin(sprite);
    insertSubtree(sprite, index);
}

void CCSpriteBatchNode::insertSubtree(CCSprite* sprite, std::uint64_t index) {
    // Clamping keeps an index past the end as an append.
    index = std::min<std::uint64_t>(index, descendants_->count());
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    sprite->setDirty(true);
    textureAtlas_->insertQuad(sprite->ownQuad(), index);
    descendants_->insertObject(sprite, index);
    // Every sprite after the new slot moves up by one, which keeps descendant i at atlas index i.
    for (std::uint64_t i = index + 1; i < descendants_->count(); ++i) {
        CCSprite* later = spriteAt(descendants_.get(), i);
        later->setAtlasIndex(later->atlasIndex() + 1);
    }
    if (CCArray* kids = sprite->children())
        for (CCObject* o : *kids) {
            auto* child = static_cast<CCSprite*>(o);
            // Each child's slot is worked out from its parent's fresh index and its earlier
            // siblings, so the subtree lands in drawing order.
            insertSubtree(child, atlasIndexForChild(child, child->zOrder()));
        }
}

void CCSpriteBatchNode::removeSpriteFromAtlas(CCSprite* sprite) {
    // Keeps the sprite alive for the rest of the call while it leaves descendants_ and is
    // unlinked.
    RefPtr<CCSprite> holding = retainRef(sprite);
    // Only a descendant's own quad goes: a stray index must not take another's.
    std::uint64_t index = sprite->atlasIndex();
    if (index >= descendants_->count() || descendants_->objectAtIndex(index) != sprite)
        index = descendants_->indexOfObject(sprite);
    if (index != CCNotFound) {
        textureAtlas_->removeQuadAtIndex(index);
        descendants_->removeObjectAtIndex(index);
        // Example: removing index 2 of 5 moves the sprites at 3 and 4 down to 2 and 3.
        for (std::uint64_t i = index; i < descendants_->count(); ++i) {
            CCSprite* later = spriteAt(descendants_.get(), i);
            later->setAtlasIndex(later->atlasIndex() - 1);
        }
    }
    // A sprite not found among the descendants is still unlinked from this batch.
    sprite->setBatchNode(nullptr);
    if (CCArray* kids = sprite->children())
        for (CCObject* o : *kids)
            if (auto* child = dynamic_cast<CCSprite*>(o)) removeSpriteFromAtlas(child);
}

// ---- quad-level operations ------------------------------------------------------------------------------

void CCSpriteBatchNode::insertQuadFromSprite(CCSprite* sprite, std::uint64_t index) {
    if (!sprite) return;
    // The atlas grows until it has a free quad and room for `index`, throwing if it reaches its
    // maximum first.
    while (index >= textureAtlas_->capacity() || textureAtlas_->totalQuads() == textureAtlas_->capacity())
        if (!increaseAtlasCapacity())
            throw CCException("CCSpriteBatchNode", "Cannot grow the texture atlas for the quad");
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    textureAtlas_->insertQuad(sprite->ownQuad(), index);
    sprite->setDirty(true);
    // The sprite writes its current vertices into the quad it was just given.
    sprite->updateTransform();
}

void CCSpriteBatchNode::updateQuadFromSprite(CCSprite* sprite, std::uint64_t index) {
    if (!sprite) return;
    // Unlike insertQuadFromSprite, no quad is inserted: the sprite rewrites the one already at
    // `index`.
    while (index >= textureAtlas_->capacity() || textureAtlas_->totalQuads() == textureAtlas_->capacity())
        if (!increaseAtlasCapacity())
            throw CCException("CCSpriteBatchNode", "Cannot grow the texture atlas for the quad");
    sprite->setBatchNode(this);
    sprite->setAtlasIndex(index);
    sprite->setDirty(true);
    sprite->updateTransform();
}

CCSpriteBatchNode* CCSpriteBatchNode::addSpriteWithoutQuad(CCSprite* sprite, long z, long tag) {
    if (!sprite) return this;
    sprite->setAtlasIndex(static_cast<std::uint64_t>(z));
    std::uint64_t i = 0;
    for (; i < descendants_->count(); ++i)
        if (spriteAt(descendants_.get(), i)->atlasIndex() >= static_cast<std::uint64_t>(z)) break;
    descendants_->insertObject(sprite, i);
    // The node's own addChild: the quad is managed by the caller.
    CCNode::addChild(sprite, z, tag);
    // Clears the reorder flag so the next visit does not re-sort and swap quads that the caller
    // manages.
    reorderBatch(false);
    return this;
}

// ---- texture and blending
// -------------------------------------------------------------------------------------

CCTexture2D* CCSpriteBatchNode::texture() const {
    // Null before an atlas exists.
    return textureAtlas_ ? textureAtlas_->texture() : nullptr;
}

void CCSpriteBatchNode::setTexture(CCTexture2D* texture) {
    textureAtlas_->setTexture(texture);
    // updateBlendFunc only ever switches to straight-alpha blending, so a premultiplied texture
    // leaves the current function as it is.
    updateBlendFunc();
}

void CCSpriteBatchNode::updateBlendFunc() {
    const CCTexture2D* texture = textureAtlas_->texture();
    if (!texture || !texture->hasPremultipliedAlpha()) blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
}

void CCSpriteBatchNode::setTextureAtlas(CCTextureAtlas* atlas) {
    if (!atlas || atlas == textureAtlas_.get()) return;
    // A null atlas, or the current one, is ignored.
    textureAtlas_ = retainRef(atlas);
    // The descendants write into the atlas they were given; keep them on this one.
    for (CCObject* o : *descendants_)
        static_cast<CCSprite*>(o)->setTextureAtlas(atlas);
}
