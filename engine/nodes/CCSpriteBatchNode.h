#pragma once
// Draws all its sprite descendants (children, their children...) with one GL
// draw call from one texture atlas. Every descendant keeps one quad in the
// atlas, and the atlas order is the drawing order of the node tree: a
// sprite's children with negative z before it, the others after it.
//
//     auto batch = CCSpriteBatchNode::batchNodeWithFile("element.png");
//     auto ball = CCSprite::spriteWithTexture(batch->texture(), CGRectMake(0, 0, 32, 32));
//     batch->addChild(ball.get());           // ball's quad joins the atlas
//
// Invariant: descendant i of `descendants()` has atlas index i, this batch
// node and this node's atlas; the atlas holds exactly that many quads.
//
// Only sprites drawn from the batch's texture may join (anything else throws
// CCException("CCSpriteBatchNode", ...)). The atlas grows by a third each time
// it fills, up to the atlas's maxCapacity() quads; a sprite that would not
// fit is refused with CCException before anything changes.

#include <cstdint>
#include <string_view>

#include "engine/core/CCArray.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCProtocols.h"
#include "engine/nodes/ccSpriteRecord.h"
#include "engine/textures/CCTextureAtlas.h"

class CCSprite;
class CCTexture2D;

// Capacity of a batch node made without one.
inline constexpr unsigned long kDefaultSpriteBatchCapacity = 29;

class CCSpriteBatchNode : public CCNode, public CCTextureProtocol {
public:
    using CCNode::addChild;
    using CCNode::removeChild;

    // Empty, with an empty texture and capacity 0.
    CC_CONSTRUCTOR(CCSpriteBatchNode, node)
    static RefPtr<CCSpriteBatchNode>
    batchNodeWithTexture(CCTexture2D* texture, unsigned long capacity = kDefaultSpriteBatchCapacity);
    // nullptr when the atlas cannot be made; a missing image gives a batch
    // without texture.
    static RefPtr<CCSpriteBatchNode> batchNodeWithFile(std::string_view file,
                                                       unsigned long capacity = kDefaultSpriteBatchCapacity);

    CCSpriteBatchNode() = default;
    // An empty texture and capacity 0.
    bool init() override;
    virtual bool initWithFile(std::string_view file, unsigned long capacity);
    // Refused for a capacity above what the atlas can index (maxCapacity()).
    virtual bool initWithTexture(CCTexture2D* texture, unsigned long capacity);

    std::string description() const override;

    // ---- node ----
    // Sorts (when needed), transforms and draws; the children are never
    // visited: they are drawn through the atlas.
    void visit() override;
    void draw() override;
    void addChild(CCNode* child, long z, long tag) override;
    void reorderChild(CCNode* child, long z) override;
    void removeChild(CCNode* child, bool cleanup) override;
    void removeChildAtIndex(std::uint64_t index, bool cleanup);
    // Every descendant becomes standalone again; the atlas empties.
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void sortAllChildren() override;
    // What draw does before drawing: each dirty child writes its quad into
    // the atlas. A plain sprite that only moved is rebuilt from its record;
    // every other child is told updateTransform (which takes its subtree).
    void updateQuads();

    // ---- atlas order ----
    // Gives `sprite` (and its subtree) its place at the running index, moving
    // quads and descendants into place; the index grows past them.
    void updateAtlasIndex(CCSprite* sprite, std::int64_t* currentIndex);
    // Exchanges the descendants and quads at the two positions.
    void swap(std::uint64_t oldIndex, std::uint64_t newIndex);
    void reorderBatch(bool reorder) { setReorderChildDirty(reorder); }
    // Grows the atlas from c to (4c + 4) ÷ 3 quads (at most the atlas
    // maximum); false when it cannot grow.
    bool increaseAtlasCapacity();
    // Atlas indices in tree order from `index` (the batch node itself takes
    // none); answers the next free index.
    std::uint64_t rebuildIndexInOrder(CCNode* node, std::uint64_t index);
    std::uint64_t highestAtlasIndexInChild(CCSprite* sprite);
    std::uint64_t lowestAtlasIndexInChild(CCSprite* sprite);
    // The atlas index a child of z-order `z` should get among its siblings.
    std::uint64_t atlasIndexForChild(CCSprite* sprite, long z);

    // ---- keeping atlas and descendants in step ----
    void insertChild(CCSprite* sprite, std::uint64_t index);
    void appendChild(CCSprite* sprite);
    void removeSpriteFromAtlas(CCSprite* sprite);

    // ---- quad-level operations for sprites that are not children in the usual way ----
    void insertQuadFromSprite(CCSprite* sprite, std::uint64_t index);
    void updateQuadFromSprite(CCSprite* sprite, std::uint64_t index);
    // The sprite must come in atlas order: its atlas index becomes z.
    CCSpriteBatchNode* addSpriteWithoutQuad(CCSprite* sprite, long z, long tag);

    // ---- texture and blending ----
    CCTexture2D* texture() const override;
    void setTexture(CCTexture2D* texture) override;
    ccBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) override {
        blendFunc_ = blendFunc;
        engine::markNeedsRedraw();
    }
    CCTextureAtlas* textureAtlas() const noexcept { return textureAtlas_.get(); }
    void setTextureAtlas(CCTextureAtlas* atlas);
    // Every descendant sprite, in atlas order.
    CCArray* descendants() const noexcept { return descendants_.get(); }

protected:
    ~CCSpriteBatchNode() override;

    // Sprites take and give back their records themselves (setBatchNode).
    friend class CCSprite;
    ccSpriteRecordPool& spriteRecords() noexcept { return records_; }

    void updateBlendFunc();

private:
    // Throws, changing nothing, unless the sprite and its subtree are sprites
    // of this texture that fit into the atlas (which it grows as needed).
    void prepareToJoin(CCSprite* sprite);
    std::uint64_t countJoining(CCSprite* sprite) const;
    void reserveQuads(std::uint64_t count);
    void appendSubtree(CCSprite* sprite);
    void insertSubtree(CCSprite* sprite, std::uint64_t index);
    void assignAtlasIndex(CCSprite* sprite, std::int64_t* currentIndex);

    RefPtr<CCTextureAtlas> textureAtlas_;
    ccBlendFunc blendFunc_;
    RefPtr<CCArray> descendants_;
    // One record for every sprite whose batch node this is, descendant or
    // not (a sprite made for the batch before it joins, a reused tile).
    ccSpriteRecordPool records_;
};
