#pragma once
// Draws the quads of several particle systems that share one texture from a
// single atlas, with one draw call. Each child system owns a contiguous slice
// of the atlas, as long as its pool, in child order (z, then arrival); the
// slices follow one another without gaps. The children are never visited:
// their updates still run from the scheduler and write into their slices.
//
//     auto batch = CCParticleBatchNode::batchNodeWithFile("fire.png");
//     batch->addChild(fire.get());           // fire's quads move into the atlas
//
// Only particle systems may join, each once; a system whose slice would not
// fit into the largest atlas is refused with CCException("CCParticleBatchNode",
// ...) before anything changes.

#include <cstdint>
#include <string>
#include <string_view>

#include <GLES2/gl2.h>

#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCProtocols.h"
#include "engine/textures/CCTextureAtlas.h"

class CCParticleSystem;
class CCTexture2D;

inline constexpr unsigned long kCCParticleDefaultCapacity = 500;

class CCParticleBatchNode : public CCNode, public CCTextureProtocol {
public:
    using CCNode::addChild;
    using CCNode::removeChild;

    static RefPtr<CCParticleBatchNode>
    batchNodeWithTexture(CCTexture2D* texture, unsigned long capacity = kCCParticleDefaultCapacity);
    static RefPtr<CCParticleBatchNode> batchNodeWithFile(std::string_view file,
                                                         unsigned long capacity = kCCParticleDefaultCapacity);

    CCParticleBatchNode() = default;
    // Refused when the atlas cannot be made (a capacity above the atlas maximum).
    virtual bool initWithTexture(CCTexture2D* texture, unsigned long capacity);
    virtual bool initWithFile(std::string_view file, unsigned long capacity);

    std::string description() const override;

    // ---- node ----
    void visit() override;
    void draw() override;
    // `child` must be a CCParticleSystem without a parent.
    void addChild(CCNode* child, long z, long tag) override;
    void reorderChild(CCNode* child, long z) override;
    // Nothing happens for a node that is not a child.
    void removeChild(CCNode* child, bool cleanup) override;
    void removeChildAtIndex(std::uint64_t index, bool cleanup);
    void removeAllChildrenWithCleanup(bool cleanup) override;

    // ---- atlas ----
    void insertChild(CCParticleSystem* system, unsigned long index);
    // Slices in child order from 0, each as long as its system's pool.
    void updateAllAtlasIndexes();
    // False when the atlas cannot grow that far.
    bool increaseAtlasCapacityTo(unsigned long quantity);
    // Collapses atlas quad `index` to a point, so that it draws nothing.
    void disableParticle(unsigned long index);
    // Gives `system`'s slice `count` quads, moving the slices after it and
    // growing the atlas when needed; false (nothing changed) when it cannot.
    // The system's own count and the indices are the caller's to update.
    bool resizeSliceOf(CCParticleSystem* system, unsigned long count);

    // Position of the first child with a greater z (the count when none).
    std::uint64_t searchNewPositionInChildrenForZ(long z) const;
    void getCurrentIndex(std::uint64_t* oldIndex, std::uint64_t* newIndex, CCNode* child, long z) const;

    CCTextureAtlas* textureAtlas() const noexcept { return textureAtlas_.get(); }
    void setTextureAtlas(CCTextureAtlas* atlas) { textureAtlas_ = retainRef(atlas); }
    CCTexture2D* texture() const override;
    void setTexture(CCTexture2D* texture) override;
    ccBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) override {
        blendFunc_ = blendFunc;
        engine::markNeedsRedraw();
    }
    // (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA) for a texture without premultiplied alpha.
    void updateBlendFunc();

protected:
    ~CCParticleBatchNode() override;

private:
    std::uint64_t addChildHelper(CCParticleSystem* child, long z, long tag);

    RefPtr<CCTextureAtlas> textureAtlas_;
    ccBlendFunc blendFunc_{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
};
