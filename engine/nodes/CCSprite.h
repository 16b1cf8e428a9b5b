#pragma once
// The engine's textured rectangle: a rectangle of a texture, possibly stored
// turned by 90 degrees, possibly trimmed (its visible pixels smaller than the
// frame they belong to), flipped on either axis, tinted and faded.
//
// Standalone, a sprite keeps its quad in its own space and draws it with one
// GL call. Inside a sprite batch node it draws nothing itself: when dirty it
// computes its quad in the batch node's space and writes it into the batch's
// texture atlas, which draws every sprite of the batch with one call.
//
//     CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFramesWithFile("element.plist");
//     auto ball = CCSprite::spriteWithSpriteFrameName("ball.png");  // empty sprite if unknown
//     layer->addChild(ball.get());
//
// The sprite holds its texture; its batch node and that node's atlas are not
// held (the batch node holds the sprite as its descendant).

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include <GLES2/gl2.h>

#include "engine/core/ccTypes.h"
#include "engine/nodes/CCNodeRGBA.h"
#include "engine/nodes/CCProtocols.h"
#include "engine/nodes/CCSpriteFrame.h"
#include "engine/nodes/ccSpriteRecord.h"
#include "engine/textures/CCTexture2D.h"

class CCSpriteBatchNode;
class CCTextureAtlas;

namespace platform {
struct Image;
}

class CCSprite;

// The atlas index of a sprite that is in no batch (kept in a 64-bit field).
inline constexpr std::uint64_t CCSpriteIndexNotInitialized = 0xFFFFFFFF;

namespace engine::detail {
// A new T run through one of the sprite's overloaded initialisers (named with
// its argument types); nullptr when it refuses.
template <class T, class... A> RefPtr<T> makeSprite(bool (CCSprite::*init)(A...), A... args) {
    RefPtr<T> sprite = makeRef<T>();
    if (!((*sprite).*init)(args...)) return nullptr;
    return sprite;
}
} // namespace engine::detail

// The class-method constructors of a sprite class, answering sprites of that
// class: `CCPhysicsSprite::spriteWithFile("crate.png")` makes a physics
// sprite. Every sprite class declares them (a user's own too), or the ones it
// inherits make plain sprites. Each runs the sprite initialiser of the same
// name, so a class's overrides of those run as well:
// - spriteWithTexture: the whole texture, or the given rectangle of it;
// - spriteWithFile: through the shared texture cache; nullptr when the image
//   cannot be loaded;
// - spriteWithSpriteFrameName: the frame of the shared sprite-frame cache; an
//   empty sprite (no texture, empty rectangle) when the cache has no such frame;
// - spriteWithCGImage: a decoded image, cached under the key;
// - spriteWithBatchNode: older form, the batch node's texture and rectangle,
//   then setBatchNode with the batch node.
#define CC_SPRITE_CONSTRUCTORS(T)                                                                            \
    CC_CONSTRUCTOR(T, node)                                                                                  \
    static RefPtr<T> spriteWithTexture(CCTexture2D* texture) {                                               \
        return engine::detail::makeSprite<T, CCTexture2D*>(&CCSprite::initWithTexture, texture);             \
    }                                                                                                        \
    static RefPtr<T> spriteWithTexture(CCTexture2D* texture, CGRect rect) {                                  \
        return engine::detail::makeSprite<T, CCTexture2D*, CGRect>(&CCSprite::initWithTexture, texture,      \
                                                                   rect);                                    \
    }                                                                                                        \
    static RefPtr<T> spriteWithFile(std::string_view filename) {                                             \
        return engine::detail::makeSprite<T, std::string_view>(&CCSprite::initWithFile, filename);           \
    }                                                                                                        \
    static RefPtr<T> spriteWithFile(std::string_view filename, CGRect rect) {                                \
        return engine::detail::makeSprite<T, std::string_view, CGRect>(&CCSprite::initWithFile, filename,    \
                                                                       rect);                                \
    }                                                                                                        \
    static RefPtr<T> spriteWithSpriteFrame(CCSpriteFrame* frame) {                                           \
        return engine::detail::makeSprite<T, CCSpriteFrame*>(&CCSprite::initWithSpriteFrame, frame);         \
    }                                                                                                        \
    static RefPtr<T> spriteWithSpriteFrameName(std::string_view name) {                                      \
        return engine::detail::makeSprite<T, std::string_view>(&CCSprite::initWithSpriteFrameName, name);    \
    }                                                                                                        \
    static RefPtr<T> spriteWithCGImage(const platform::Image* image, std::string_view key) {                 \
        return engine::detail::makeSprite<T, const platform::Image*, std::string_view>(                      \
            &CCSprite::initWithCGImage, image, key);                                                         \
    }                                                                                                        \
    static RefPtr<T> spriteWithBatchNode(CCSpriteBatchNode* batchNode, CGRect rect) {                        \
        return engine::detail::makeSprite<T, CCSpriteBatchNode*, CGRect>(&CCSprite::initWithBatchNode,       \
                                                                         batchNode, rect);                   \
    }

class CCSprite : public CCNodeRGBA, public CCTextureProtocol {
public:
    using CCNode::addChild;
    using CCNode::removeChild;

    CC_SPRITE_CONSTRUCTORS(CCSprite)

    CCSprite() = default;
    // No texture, empty rectangle.
    bool init() override;
    virtual bool initWithTexture(CCTexture2D* texture);
    virtual bool initWithTexture(CCTexture2D* texture, CGRect rect);
    // The designated initialiser; the rectangle in points.
    virtual bool initWithTexture(CCTexture2D* texture, CGRect rect, bool rotated);
    virtual bool initWithFile(std::string_view filename);
    virtual bool initWithFile(std::string_view filename, CGRect rect);
    virtual bool initWithSpriteFrame(CCSpriteFrame* frame);
    virtual bool initWithSpriteFrameName(std::string_view name);
    virtual bool initWithCGImage(const platform::Image* image, std::string_view key);
    virtual bool initWithBatchNode(CCSpriteBatchNode* batchNode, CGRect rect);

    std::string description() const override;

    // ---- batch ----
    CCSpriteBatchNode* batchNode() const noexcept { return batchNode_; }
    // With a batch node: draws through its atlas. With nullptr: standalone
    // again, with a quad in its own space.
    virtual void setBatchNode(CCSpriteBatchNode* batchNode);
    CCTextureAtlas* textureAtlas() const noexcept { return textureAtlas_; }
    void setTextureAtlas(CCTextureAtlas* atlas) noexcept {
        textureAtlas_ = atlas;
        dropFastRecord();
    }
    std::uint64_t atlasIndex() const noexcept { return atlasIndex_; }
    void setAtlasIndex(std::uint64_t index) noexcept {
        atlasIndex_ = index;
        if (ccSpriteRecord* r = record())
            r->atlasIndex = static_cast<std::uint32_t>(std::min<std::uint64_t>(index, 0xFFFFFFFF));
    }
    // A subclass that always answers true is recomputed every frame.
    virtual bool dirty() const { return dirtyFlag(); }
    // Marking dirty by hand rewrites the whole quad at the next update.
    void setDirty(bool dirty) noexcept {
        setDirtyFlags(dirty, recursiveDirtyFlag());
        if (dirty) {
            quadChanged_ = true;
            dropFastRecord();
        }
    }
    // In a batch: recomputes the quad when dirty and writes it into the
    // atlas, then does the same for the children.
    virtual void updateTransform();
    // Marks the sprite and, with children, every descendant dirty.
    void setDirtyRecursively(bool dirty);
    // Marks the sprite and its ancestors up to the batch node for re-sorting.
    void setReorderChildDirtyRecursively();

    // ---- texture rectangle ----
    CGRect textureRect() const noexcept { return rect_; }
    bool textureRectRotated() const noexcept { return rectRotated_; }
    // Lower-left corner of the visible rectangle inside the content box (points).
    CGPoint offsetPosition() const noexcept { return offsetPosition_; }
    void setTextureRect(CGRect rect);
    // The rectangle in points; the content size becomes the untrimmed size.
    virtual void setTextureRect(CGRect rect, bool rotated, CGSize untrimmedSize);
    virtual void setVertexRect(CGRect rect);
    virtual void setTextureCoords(CGRect rect);
    // A copy of the four vertices: in a batch, the sprite's quad in the atlas.
    ccV3F_C4B_T2F_Quad quad() const noexcept;
    // The sprite's own copy, which a batch node puts into its atlas when the
    // sprite joins (its positions are recomputed then).
    const ccV3F_C4B_T2F_Quad& ownQuad() const noexcept { return quad_; }

    bool flipX() const noexcept { return flipX_; }
    void setFlipX(bool flip);
    bool flipY() const noexcept { return flipY_; }
    void setFlipY(bool flip);

    // ---- frames ----
    virtual void setDisplayFrame(CCSpriteFrame* frame);
    bool isFrameDisplayed(CCSpriteFrame* frame) const;
    // Frame `index` of the cached animation `name`; nothing changes when there
    // is no such animation or frame.
    void setDisplayFrameWithAnimationName(std::string_view name, std::uint64_t index);
    // A new frame of what the sprite shows.
    RefPtr<CCSpriteFrame> displayFrame() const;
    RefPtr<CCSpriteFrame> displayedFrame() const { return displayFrame(); }

    // ---- texture and blending ----
    CCTexture2D* texture() const override { return texture_.get(); }
    // Ignored in a batch.
    void setTexture(CCTexture2D* texture) override;
    ccBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) override {
        blendFunc_ = blendFunc;
        engine::markNeedsRedraw();
    }

    // ---- colour ----
    void setColor(const ccColor3B& color) override;
    void updateDisplayedColor(const ccColor3B& parentColor) override;
    void setOpacity(GLubyte opacity) override;
    void updateDisplayedOpacity(GLubyte parentOpacity) override;
    void setOpacityModifyRGB(bool modify) override;
    bool doesOpacityModifyRGB() const override { return opacityModifyRGB_; }

    // ---- node ----
    void addChild(CCNode* child, long z, long tag) override;
    void reorderChild(CCNode* child, long z) override;
    void removeChild(CCNode* child, bool cleanup) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    void sortAllChildren() override;
    void draw() override;
    // Batched or not, its draw keeps the order: alone it goes through the GL
    // state cache, which draws what waits first.
    bool drawNeedsQuadsDrawn() const override { return false; }

    void setPosition(CGPoint position) override;
    void setRotation(float degrees) override;
    void setRotationX(float degrees) override;
    void setRotationY(float degrees) override;
    void setSkewX(float degrees) override;
    void setSkewY(float degrees) override;
    void setScaleX(float scale) override;
    void setScaleY(float scale) override;
    void setScale(float scale) override;
    void setVertexZ(float vertexZ) override;
    void setAnchorPoint(CGPoint anchorPoint) override;
    void setContentSize(CGSize size) override;
    void setIgnoreAnchorPointForPosition(bool ignore) override;
    void setVisible(bool visible) override;

protected:
    ~CCSprite() override;

    virtual void updateColor();
    virtual void updateBlendFunc();

private:
    // The sprite's record in its batch, set exactly while batchNode_ is; kept
    // in the node's container slot, beside the position.
    ccSpriteRecord* record() const noexcept { return static_cast<ccSpriteRecord*>(containerSlot()); }
    // In a batch the dirty flags live in the sprite's record.
    bool dirtyFlag() const noexcept {
        const ccSpriteRecord* r = record();
        return r ? r->dirty : dirty_;
    }
    bool recursiveDirtyFlag() const noexcept {
        const ccSpriteRecord* r = record();
        return r ? r->recursiveDirty : recursiveDirty_;
    }
    void setDirtyFlags(bool dirty, bool recursive) noexcept {
        if (ccSpriteRecord* r = record()) {
            r->dirty = dirty;
            r->recursiveDirty = recursive;
        } else {
            dirty_ = dirty;
            recursiveDirty_ = recursive;
        }
    }
    // Something the record does not follow changed: the sprite rebuilds its
    // quad (and its record) itself at the next update.
    void dropFastRecord() noexcept {
        if (ccSpriteRecord* r = record()) r->fast = false;
    }
    // Back to writing its quad from the record alone when nothing needs the
    // sprite's own update: `t` is its node-to-parent transform.
    void refreshRecord(const CGAffineTransform& t) noexcept;
    void releaseRecord() noexcept;
    // After a transform change in a batch: the sprite and its subtree are
    // recomputed at the next draw (once: already-marked sprites stop it).
    void markDirtyInBatch();
    // The same after a change the record does not follow.
    void markGeometryChanged() {
        dropFastRecord();
        markDirtyInBatch();
    }
    // The quad's positions in the sprite's own space.
    void setLocalQuadPositions();
    // The corners from offsetPosition_ and rect_, after either changes.
    void updateCorners() noexcept;
    // transformToBatch_ from the node-to-parent transform and the parent's.
    void updateTransformToBatch();

    // What a batched sprite's own update reads, on one cache line: the batch,
    // the atlas slot, the flags and the corners of the quad in the sprite's
    // own space (kept with the offset and the rectangle they come from).
    alignas(64) CCSpriteBatchNode* batchNode_ = nullptr;
    CCTextureAtlas* textureAtlas_ = nullptr;
    std::uint64_t atlasIndex_ = CCSpriteIndexNotInitialized;
    float left_ = 0, bottom_ = 0, right_ = 0, top_ = 0;
    std::uint32_t recordSlot_ = 0;
    // Standalone only: in a batch the record holds them.
    bool dirty_ = false;
    bool recursiveDirty_ = false;
    bool hasChildren_ = false;
    bool shouldBeHidden_ = false;
    // In a batch: quad_'s colours or texture coordinates are newer than the
    // atlas's copy, so the next update writes the whole quad, not only the
    // corners.
    bool quadChanged_ = false;
    // Kept only while the sprite has children (they are placed through it).
    CGAffineTransform transformToBatch_;
    ccBlendFunc blendFunc_;
    RefPtr<CCTexture2D> texture_;
    CGRect rect_;
    bool rectRotated_ = false;
    CGPoint offsetPosition_;
    CGPoint unflippedOffsetPositionFromCenter_;
    // Standalone: the quad as drawn. In a batch the atlas holds the quad, and
    // this copy keeps its colours and texture coordinates (the positions are
    // rebuilt on leaving).
    ccV3F_C4B_T2F_Quad quad_;
    bool opacityModifyRGB_ = false;
    bool flipX_ = false;
    bool flipY_ = false;
};
