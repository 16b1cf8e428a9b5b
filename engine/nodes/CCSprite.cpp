/*
 * Implements a sprite that either draws its own quad or, inside a batch node, writes that quad
 * into the batch's texture atlas. The other initialisers end in initWithTexture(texture, rect,
 * rotated), which resets state and then sets the texture, the rectangle and the batch. The
 * rectangle setters compute texture coordinates and the local corners; standalone, those corners
 * go straight into quad_, while in a batch the sprite is marked dirty and updateTransform later
 * maps them into batch space. A batched sprite holds a record from the batch, kept in the node's
 * container slot, that carries its dirty flags, position and atlas index. Transform setters mark
 * that record dirty, and changes it does not follow also clear its fast flag.
 */
#include "engine/nodes/CCSprite.h"

#include <cstddef>
#include <typeinfo>
#include <utility>

#include "engine/actions/CCAnimationCache.h"
#include "engine/core/ccFormat.h"
#include "engine/gl/CCShaderCache.h"
#include "engine/gl/ccDrawCallCount.h"
#include "engine/gl/ccGLStateCache.h"
#include "engine/gl/ccQuadBatch.h"
#include "engine/nodes/CCSpriteBatchNode.h"
#include "engine/nodes/CCSpriteFrame.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "engine/nodes/ccContentScale.h"
#include "engine/textures/CCTextureAtlas.h"
#include "engine/textures/CCTextureCache.h"

// ---- creation ----------------------------------------------------------------------

bool CCSprite::init() {
    // No texture and an empty rectangle: setTextureCoords returns early without a texture, so the
    // texture coordinates stay zeroed.
    return initWithTexture(nullptr, CGRectZero, false);
}

bool CCSprite::initWithTexture(CCTexture2D* texture) {
    // A null texture gives CGRectZero; otherwise the whole texture from its content size, e.g.
    // 128x64 gives the rectangle (0,0,128,64).
    const CGRect rect = texture ? CGRect{CGPointZero, texture->contentSize()} : CGRectZero;
    return initWithTexture(texture, rect, false);
}

bool CCSprite::initWithTexture(CCTexture2D* texture, CGRect rect) {
    return initWithTexture(texture, rect, false);
}

// The other initialisers end here. releaseRecord runs before batchNode_ is cleared because it
// reaches the batch through batchNode_. setTexture runs before setTextureRect so coordinates are
// computed against the new texture. setBatchNode(nullptr) comes last and writes the local quad
// positions from the corners setTextureRect computed.
bool CCSprite::initWithTexture(CCTexture2D* texture, CGRect rect, bool rotated) {
    if (!CCNodeRGBA::init()) return false;
    setShaderProgram(CCShaderCache::sharedShaderCache()->programForKey(kCCShader_PositionTextureColor));
    // With no record yet these are the live flags, so they are cleared before anything reads them.
    dirty_ = recursiveDirty_ = false;
    opacityModifyRGB_ = true;
    // Premultiplied blending to start with; updateBlendFunc replaces it only when setTexture
    // receives a texture other than the current one.
    blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    flipX_ = flipY_ = false;
    setAnchorPoint(ccp(0.5, 0.5));
    offsetPosition_ = CGPointZero;
    hasChildren_ = false;
    // A sprite re-initialised while in a batch gives its record back here, before batchNode_ is
    // forgotten.
    releaseRecord();
    batchNode_ = nullptr;
    quad_ = {};
    const ccColor4B white{255, 255, 255, 255};
    // Opaque white vertex colours until a colour or opacity setter runs updateColor.
    quad_.bl.colors = quad_.br.colors = quad_.tl.colors = quad_.tr.colors = white;
    setTexture(texture);
    setTextureRect(rect, rotated, rect.size);
    setBatchNode(nullptr);
    return true;
}

bool CCSprite::initWithFile(std::string_view filename) {
    // A null texture from the shared cache (image not loadable) fails the initialiser before the
    // node is initialised at all.
    RefPtr<CCTexture2D> texture = CCTextureCache::sharedTextureCache()->addImage(filename);
    if (!texture) return false;
    // setTexture takes the sprite's own reference, so the local RefPtr may go out of scope
    // afterwards.
    return initWithTexture(texture.get(), CGRect{CGPointZero, texture->contentSize()}, false);
}

bool CCSprite::initWithFile(std::string_view filename, CGRect rect) {
    RefPtr<CCTexture2D> texture = CCTextureCache::sharedTextureCache()->addImage(filename);
    if (!texture) return false;
    return initWithTexture(texture.get(), rect, false);
}

bool CCSprite::initWithSpriteFrame(CCSpriteFrame* frame) {
    // A null frame still initialises an empty sprite; setDisplayFrame(nullptr) then zeroes the
    // offset and the rectangle.
    RefPtr<CCTexture2D> texture = frame ? frame->texture() : nullptr;
    if (!initWithTexture(texture.get(), frame ? frame->rect() : CGRectZero, false)) return false;
    // init receives only the frame's texture and rectangle, unrotated; the frame's offset,
    // rotation flag and original size are applied here.
    setDisplayFrame(frame);
    return true;
}

bool CCSprite::initWithSpriteFrameName(std::string_view name) {
    return initWithSpriteFrame(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(name));
}

bool CCSprite::initWithCGImage(const platform::Image* image, std::string_view key) {
    // The image enters the shared texture cache under key; if no texture results, the initialiser
    // fails.
    RefPtr<CCTexture2D> texture = CCTextureCache::sharedTextureCache()->addCGImage(image, key);
    if (!texture) return false;
    return initWithTexture(texture.get(), CGRect{CGPointZero, texture->contentSize()}, false);
}

bool CCSprite::initWithBatchNode(CCSpriteBatchNode* batchNode, CGRect rect) {
    // The rectangle is laid out against the batch's texture before setBatchNode takes a record; a
    // null batch node gives an untextured standalone sprite.
    if (!initWithTexture(batchNode ? batchNode->texture() : nullptr, rect, false)) return false;
    setBatchNode(batchNode);
    return true;
}

std::string CCSprite::description() const {
    // A sprite in no batch prints atlasIndex 4294967295, the value of CCSpriteIndexNotInitialized.
    return ccFormat("<%s = %p | Rect = (%.2f,%.2f,%.2f,%.2f) | tag = %ld | atlasIndex = %ld>",
                    className().c_str(), static_cast<const void*>(this), rect_.origin.x, rect_.origin.y,
                    rect_.size.width, rect_.size.height, tag(), static_cast<long>(atlasIndex_));
}

// ---- batch -----------------------------------------------------------------------------

CCSprite::~CCSprite() {
    // A sprite destroyed while batched returns its record slot to the batch.
    releaseRecord();
}

void CCSprite::releaseRecord() noexcept {
    const ccSpriteRecord* r = record();
    if (!r) return;
    // The flags go back to the sprite (the record's batch always outlives
    // the record: a dying batch detaches every sprite holding one).
    dirty_ = r->dirty;
    recursiveDirty_ = r->recursiveDirty;
    // The container slot is cleared first, so from here on record() answers nullptr and
    // setDirtyFlags writes the sprite's own fields.
    setContainerSlot(nullptr);
    // Uses batchNode_, so this must run while batchNode_ still names the batch that issued
    // recordSlot_.
    batchNode_->spriteRecords().release(recordSlot_);
}

void CCSprite::setBatchNode(CCSpriteBatchNode* batchNode) {
    // A record is taken when the batch changes or none is held yet; rejoining the same batch keeps
    // the existing one. The old record is released first, its flags copied back into dirty_ and
    // recursiveDirty_.
    if (batchNode != batchNode_ || !record()) {
        releaseRecord();
        if (batchNode) {
            setContainerSlot(batchNode->spriteRecords().acquire(this, &recordSlot_));
            // Moves the flags just copied back, or the standalone ones, into the new record, since
            // setDirtyFlags now writes there.
            setDirtyFlags(dirty_, recursiveDirty_);
        }
    }
    batchNode_ = batchNode;
    if (batchNode) {
        // Identity until the next update or addChild recomputes it.
        transformToBatch_ = CGAffineTransformIdentity;
        textureAtlas_ = batchNode->textureAtlas();
        // Rewriting the current index copies it into the new record's atlasIndex, capped at
        // 0xFFFFFFFF.
        setAtlasIndex(atlasIndex_);
        // A newly joined sprite starts off the fast path and takes its own update until
        // refreshRecord turns it back on.
        dropFastRecord();
    } else {
        // Leaving the batch: index and atlas are cleared, and the quad's positions return to local
        // space because a standalone sprite draws quad_ directly.
        atlasIndex_ = CCSpriteIndexNotInitialized;
        textureAtlas_ = nullptr;
        recursiveDirty_ = dirty_ = false;
        setLocalQuadPositions();
    }
}

void CCSprite::updateCorners() noexcept {
    // The record's shape holds these corners, so any change first drops the fast path.
    dropFastRecord();
    // The visible rectangle placed at offsetPosition_: offset (4,2) with a 20x30 rectangle gives
    // left 4, bottom 2, right 24, top 32.
    left_ = static_cast<float>(offsetPosition_.x);
    bottom_ = static_cast<float>(offsetPosition_.y);
    right_ = static_cast<float>(left_ + rect_.size.width);
    top_ = static_cast<float>(bottom_ + rect_.size.height);
}

void CCSprite::setLocalQuadPositions() {
    quad_.bl.vertices = {left_, bottom_, 0};
    quad_.br.vertices = {right_, bottom_, 0};
    quad_.tl.vertices = {left_, top_, 0};
    quad_.tr.vertices = {right_, top_, 0};
}

ccV3F_C4B_T2F_Quad CCSprite::quad() const noexcept {
    const CCTextureAtlas* atlas = textureAtlas_;
    // Falls back to quad_ whenever the index is not within the atlas's quads in use,
    // CCSpriteIndexNotInitialized included.
    if (batchNode_ && atlas && atlasIndex_ < atlas->totalQuads()) return atlas->quads()[atlasIndex_];
    return quad_;
}

void CCSprite::updateTransformToBatch() {
    CCNode* parentNode = parent();
    // A sprite directly under the batch node has no parent sprite and uses its node-to-parent
    // transform alone.
    auto* parentSprite = parentNode != batchNode_ ? static_cast<CCSprite*>(parentNode) : nullptr;
    transformToBatch_ =
        parentSprite ? CGAffineTransformConcat(nodeToParentTransform(), parentSprite->transformToBatch_)
                     : nodeToParentTransform();
}

void CCSprite::updateTransform() {
    if (!batchNode_) return; // standalone sprites keep their quad in their own space

    if (dirty()) {
        // The quad is written in place in the atlas; without one, into the
        // sprite's own copy.
        ccV3F_C4B_T2F_Quad& out = textureAtlas_ ? textureAtlas_->quadAt(atlasIndex_) : quad_;
        // The full rebuild below recomputes the record too, through refreshRecord.
        dropFastRecord();
        // When quad_'s colours or texture coordinates are newer than the atlas copy, the whole
        // quad is copied across first; its positions are overwritten below.
        if (quadChanged_ && &out != &quad_) out = quad_;
        quadChanged_ = false;
        // Inside a batch every node below the batch node is a sprite (both
        // addChild overloads refuse anything else), so no run-time check.
        CCNode* parentNode = parent();
        auto* parentSprite = parentNode != batchNode_ ? static_cast<CCSprite*>(parentNode) : nullptr;
        // Hidden sprites, and sprites under a hidden parent sprite, collapse to a zero-area quad
        // instead of leaving the atlas; shouldBeHidden_ passes that state to the children updated
        // after.
        if (!visible() || (parentSprite && parentSprite->shouldBeHidden_)) {
            out.br.vertices = out.tl.vertices = out.tr.vertices = out.bl.vertices = {0, 0, 0};
            shouldBeHidden_ = true;
        } else {
            shouldBeHidden_ = false;
            const CGAffineTransform t =
                parentSprite
                    ? CGAffineTransformConcat(nodeToParentTransform(), parentSprite->transformToBatch_)
                    : nodeToParentTransform();
            // Only children read transformToBatch_, so only sprites with children keep it current.
            if (hasChildren_) transformToBatch_ = t;

            // Each corner goes through x' = a*x + c*y + tx, y' = b*x + d*y + ty. A pure
            // translation (a=d=1, b=c=0, tx=100, ty=50) maps corners (4,2)-(24,32) to
            // (104,52)-(124,82).
            const float x1 = left_, y1 = bottom_, x2 = right_, y2 = top_;
            const auto a = static_cast<float>(t.a);
            const auto b = static_cast<float>(t.b);
            const auto c = static_cast<float>(t.c);
            const auto d = static_cast<float>(t.d);
            const auto tx = static_cast<float>(t.tx);
            const auto ty = static_cast<float>(t.ty);
            const float z = vertexZ();
            out.bl.vertices = {a * x1 + c * y1 + tx, b * x1 + d * y1 + ty, z};
            out.br.vertices = {a * x2 + c * y1 + tx, b * x2 + d * y1 + ty, z};
            out.tl.vertices = {a * x1 + c * y2 + tx, b * x1 + d * y2 + ty, z};
            out.tr.vertices = {a * x2 + c * y2 + tx, b * x2 + d * y2 + ty, z};
            // May turn the fast record back on when its values reproduce this transform.
            refreshRecord(t);
        }
        // Cleared for both branches, the hidden one included.
        setDirtyFlags(false, false);
    }

    // Nobody leaves during the walk, so the children need no holding.
    if (hasChildren_)
        for (CCObject* child : *children())
            static_cast<CCSprite*>(child)->updateTransform();
}

void CCSprite::refreshRecord(const CGAffineTransform& t) noexcept {
    // Only a plain sprite directly in its batch, shown, with nothing of its
    // own to place and no skew, ignored anchor or depth (which the shape
    // does not follow); a subclass may update itself differently.
    ccSpriteRecord* rec = record();
    if (!rec || parent() != batchNode_ || hasChildren_ || quadChanged_ || shouldBeHidden_ ||
        textureAtlas_ != batchNode_->textureAtlas() || vertexZ() != 0 || skewX() != 0 || skewY() != 0 ||
        ignoreAnchorPointForPosition() || typeid(*this) != typeid(CCSprite))
        return;
    // The shape keeps the linear part of the transform, the anchor's share of the translation and
    // the local corners; with rec->x and rec->y these give the quad.
    ccSpriteShape& s = batchNode_->spriteRecords().shape(recordSlot_);
    s.a = static_cast<float>(t.a);
    s.b = static_cast<float>(t.b);
    s.c = static_cast<float>(t.c);
    s.d = static_cast<float>(t.d);
    const CGPoint anchor = anchorPointInPoints();
    const bool hasAnchor = anchor.x != 0 || anchor.y != 0;
    // The offset is minus the linear part applied to the anchor in points: an unscaled, unrotated
    // 40x20 sprite anchored at (0.5,0.5) has anchor (20,10), so offset (-20,-10).
    s.offsetX = hasAnchor ? -anchor.x * s.a - anchor.y * s.c : 0.0;
    s.offsetY = hasAnchor ? -anchor.x * s.b - anchor.y * s.d : 0.0;
    s.left = left_;
    s.bottom = bottom_;
    s.right = right_;
    s.top = top_;
    // Position (100,50) with offset (-20,-10) gives 80 and 40, which must equal t.tx and t.ty
    // after rounding to float before fast is set.
    rec->x = static_cast<float>(position().x);
    rec->y = static_cast<float>(position().y);
    // The record must give what the transform gave; anything else keeps the
    // sprite on its own update.
    rec->fast = static_cast<float>(static_cast<double>(rec->x) + s.offsetX) == static_cast<float>(t.tx) &&
                static_cast<float>(static_cast<double>(rec->y) + s.offsetY) == static_cast<float>(t.ty);
}

void CCSprite::setDirtyRecursively(bool dirty) {
    // Descendants below are set with true whatever the argument; a non-sprite child is skipped by
    // the dynamic_cast.
    setDirtyFlags(dirty, dirty);
    if (!hasChildren_) return;
    forEachChild([](CCNode* child) {
        if (auto* sprite = dynamic_cast<CCSprite*>(child)) sprite->setDirtyRecursively(true);
    });
}

void CCSprite::markDirtyInBatch() {
    ccSpriteRecord* r = record();
    // Standalone sprites have no record and do nothing; a record already marked recursively dirty
    // stops the walk, so repeated moves cost one check.
    if (!r || r->recursiveDirty) return;
    r->recursiveDirty = r->dirty = true;
    // A fast record has no children (the sprite's own fields lie on another
    // cache line; a moving sprite need not fetch it).
    if (!r->fast && hasChildren_) setDirtyRecursively(true);
}

void CCSprite::setReorderChildDirtyRecursively() {
    // Stops at a sprite already marked; otherwise marks each ancestor up to, not including, the
    // batch node, or until the parent chain ends.
    if (isReorderChildDirty()) return;
    setReorderChildDirty(true);
    for (CCNode* node = parent(); node && node != batchNode_; node = node->parent())
        node->setReorderChildDirty(true);
}

// ---- texture rectangle -------------------------------------------------------------------

void CCSprite::setTextureRect(CGRect rect) {
    setTextureRect(rect, false, rect.size);
}

void CCSprite::setTextureRect(CGRect rect, bool rotated, CGSize untrimmedSize) {
    rectRotated_ = rotated;
    engine::markNeedsRedraw();
    // The content size becomes the untrimmed size, so the anchor point is measured against the
    // full frame, not the visible pixels.
    setContentSize(untrimmedSize);
    setVertexRect(rect);
    setTextureCoords(rect);

    // The frame's offset from its centre, mirrored on each flipped axis.
    CGPoint relativeOffset = unflippedOffsetPositionFromCenter_;
    if (flipX_) relativeOffset.x = -relativeOffset.x;
    if (flipY_) relativeOffset.y = -relativeOffset.y;
    const CGSize size = contentSize();
    // Centres the visible rectangle in the content box and shifts it by the offset: content
    // 100x100, rect 60x40, offset (5,-3) gives (5+20, -3+30) = (25,27).
    offsetPosition_ = {relativeOffset.x + (size.width - rect_.size.width) / 2,
                       relativeOffset.y + (size.height - rect_.size.height) / 2};
    // Recomputed because offsetPosition_ changed after setVertexRect had already updated the
    // corners.
    updateCorners();

    if (batchNode_) {
        // The batch's next draw rebuilds the quad in its space.
        setDirtyFlags(true, recursiveDirtyFlag());
        quadChanged_ = true;
        dropFastRecord();
    } else
        setLocalQuadPositions();
}

void CCSprite::setVertexRect(CGRect rect) {
    rect_ = rect;
    engine::markNeedsRedraw();
    updateCorners();
}

void CCSprite::setTextureCoords(CGRect rect) {
    // In a batch the coordinates address the atlas's texture, not texture_, which setTexture
    // leaves unchanged while batched.
    const CCTexture2D* tex =
        batchNode_ ? (textureAtlas_ ? textureAtlas_->texture() : nullptr) : texture_.get();
    // Without a texture, or with zero pixel width or height, the old coordinates stay and nothing
    // is divided by zero.
    if (!tex || tex->pixelsWide() == 0 || tex->pixelsHigh() == 0) return; // nothing to address
    engine::markNeedsRedraw();

    // Converted to pixels so it can be divided by the texture's pixel dimensions.
    rect = ccRectPointsToPixels(rect);
    const auto width = static_cast<float>(tex->pixelsWide());
    const auto height = static_cast<float>(tex->pixelsHigh());
    float left, right, top, bottom;
    // A rotated rectangle lies turned 90 degrees in the texture, so width and height swap when
    // spanning it: a 32x64 rectangle at (0,0) in a 256x256 texture spans u 0 to 0.25 and v 0 to
    // 0.125.
    if (rectRotated_) {
        left = static_cast<float>(rect.origin.x / width);
        right = static_cast<float>((rect.origin.x + rect.size.height) / width);
        top = static_cast<float>(rect.origin.y / height);
        bottom = static_cast<float>((rect.origin.y + rect.size.width) / height);
        // With the axes turned, flipping X swaps top and bottom and flipping Y swaps left and
        // right.
        if (flipX_) std::swap(top, bottom);
        if (flipY_) std::swap(left, right);
        quad_.bl.texCoords = {left, top};
        quad_.br.texCoords = {left, bottom};
        quad_.tl.texCoords = {right, top};
        quad_.tr.texCoords = {right, bottom};
    } else {
        // Rectangle (64,0,32,32) in a 256x128 texture spans u 0.25 to 0.375 and v 0 to 0.25.
        left = static_cast<float>(rect.origin.x / width);
        right = static_cast<float>((rect.origin.x + rect.size.width) / width);
        top = static_cast<float>(rect.origin.y / height);
        bottom = static_cast<float>((rect.origin.y + rect.size.height) / height);
        if (flipX_) std::swap(left, right);
        if (flipY_) std::swap(top, bottom);
        // top is taken from the rectangle's origin row, so the upper vertices take the smaller v.
        quad_.bl.texCoords = {left, bottom};
        quad_.br.texCoords = {right, bottom};
        quad_.tl.texCoords = {left, top};
        quad_.tr.texCoords = {right, top};
    }
}

void CCSprite::setFlipX(bool flip) {
    // Setting the current value does nothing; otherwise setTextureRect reruns with the current
    // rectangle, recomputing both the coordinates and the mirrored offset.
    if (flip == flipX_) return;
    flipX_ = flip;
    setTextureRect(rect_, rectRotated_, contentSize());
}

void CCSprite::setFlipY(bool flip) {
    if (flip == flipY_) return;
    flipY_ = flip;
    setTextureRect(rect_, rectRotated_, contentSize());
}

// ---- frames ------------------------------------------------------------------------------------

void CCSprite::setDisplayFrame(CCSpriteFrame* frame) {
    if (!frame) {
        // What a missing frame shows: nothing.
        unflippedOffsetPositionFromCenter_ = CGPointZero;
        rectRotated_ = false;
        setTextureRect(CGRectZero, false, CGSizeZero);
        return;
    }
    unflippedOffsetPositionFromCenter_ = frame->offset();
    RefPtr<CCTexture2D> newTexture = frame->texture();
    // Textures are compared by GL name, 0 for none, so a frame on the same texture skips
    // setTexture and its blend update.
    const GLuint newName = newTexture ? newTexture->name() : 0;
    if (newName != (texture_ ? texture_->name() : 0)) setTexture(newTexture.get());
    rectRotated_ = frame->rotated();
    // The frame's original size becomes the content size, so a trimmed frame keeps its full-size
    // box.
    setTextureRect(frame->rect(), rectRotated_, frame->originalSize());
}

bool CCSprite::isFrameDisplayed(CCSpriteFrame* frame) const {
    if (!frame) return false;
    RefPtr<CCTexture2D> frameTexture = frame->texture();
    // Rotation and original size are not compared, only rectangle, texture name and unflipped
    // offset.
    return CGRectEqualToRect(frame->rect(), rect_) &&
           (frameTexture ? frameTexture->name() : 0) == (texture_ ? texture_->name() : 0) &&
           CGPointEqualToPoint(frame->offset(), unflippedOffsetPositionFromCenter_);
}

void CCSprite::setDisplayFrameWithAnimationName(std::string_view name, std::uint64_t index) {
    CCAnimation* animation = CCAnimationCache::sharedAnimationCache()->animationByName(name);
    if (!animation || index >= animation->frames().size()) return;
    setDisplayFrame(animation->frames()[index]->spriteFrame());
}

RefPtr<CCSpriteFrame> CCSprite::displayFrame() const {
    // Rectangle, offset and content size are passed converted from points to pixels.
    return CCSpriteFrame::frameWithTexture(texture_.get(), ccRectPointsToPixels(rect_), rectRotated_,
                                           ccPointPointsToPixels(unflippedOffsetPositionFromCenter_),
                                           ccSizePointsToPixels(contentSize()));
}

// ---- texture and blending --------------------------------------------------------------------

void CCSprite::setTexture(CCTexture2D* texture) {
    // In a batch the texture is the batch's.
    if (batchNode_ || texture == texture_.get()) return;
    // The blend function then follows whether the new texture has premultiplied alpha.
    texture_ = retainRef(texture);
    engine::markNeedsRedraw();
    updateBlendFunc();
}

void CCSprite::updateBlendFunc() {
    // No texture, or straight alpha: source-alpha blending with unscaled colours. Premultiplied
    // textures blend with ONE and scale the vertex colours; setOpacityModifyRGB recolours only
    // when its flag changes.
    if (!texture_ || !texture_->hasPremultipliedAlpha()) {
        blendFunc_ = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(false);
    } else {
        blendFunc_ = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
        setOpacityModifyRGB(true);
    }
}

// ---- colour ---------------------------------------------------------------------------------------

void CCSprite::updateColor() {
    const ccColor3B rgb = displayedColor();
    ccColor4B color{rgb.r, rgb.g, rgb.b, displayedOpacity()};
    if (opacityModifyRGB_) {
        // Scales RGB by opacity, truncating: red 200 at opacity 128 becomes 200 * 128/255 =
        // 100.39, stored as 100.
        const float alpha = color.a / 255.0f;
        color.r = static_cast<GLubyte>(color.r * alpha);
        color.g = static_cast<GLubyte>(color.g * alpha);
        color.b = static_cast<GLubyte>(color.b * alpha);
    }
    quad_.bl.colors = quad_.br.colors = quad_.tl.colors = quad_.tr.colors = color;
    engine::markNeedsRedraw();

    if (batchNode_) {
        // With no slot or no atlas yet, only the dirty flag is set.
        if (atlasIndex_ == CCSpriteIndexNotInitialized || !textureAtlas_) {
            setDirtyFlags(true, recursiveDirtyFlag());
        } else if (atlasIndex_ < textureAtlas_->totalQuads()) {
            // The atlas holds the positions: only the colours change there.
            ccV3F_C4B_T2F_Quad& q = textureAtlas_->quadAt(atlasIndex_);
            q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = color;
        } else {
            // A slot beyond the quads in use holds nothing of this sprite yet.
            textureAtlas_->updateQuad(quad_, atlasIndex_);
            setDirtyFlags(true, recursiveDirtyFlag());
        }
    }
}

void CCSprite::setColor(const ccColor3B& color) {
    // Each colour and opacity setter lets the base class update the displayed values first, since
    // updateColor reads displayedColor and displayedOpacity.
    CCNodeRGBA::setColor(color);
    updateColor();
}

void CCSprite::updateDisplayedColor(const ccColor3B& parentColor) {
    CCNodeRGBA::updateDisplayedColor(parentColor);
    updateColor();
}

void CCSprite::setOpacity(GLubyte opacity) {
    CCNodeRGBA::setOpacity(opacity);
    updateColor();
}

void CCSprite::updateDisplayedOpacity(GLubyte parentOpacity) {
    CCNodeRGBA::updateDisplayedOpacity(parentOpacity);
    updateColor();
}

void CCSprite::setOpacityModifyRGB(bool modify) {
    if (modify == opacityModifyRGB_) return;
    opacityModifyRGB_ = modify;
    updateColor();
}

// ---- children ---------------------------------------------------------------------------------------

void CCSprite::addChild(CCNode* child, long z, long tag) {
    if (!child) return;
    if (batchNode_) {
        auto* sprite = dynamic_cast<CCSprite*>(child);
        if (!sprite)
            throw CCException("CCSprite",
                              "CCSprite only supports CCSprites as children when using CCSpriteBatchNode");
        // The child enters the batch's atlas here and becomes a node child below.
        batchNode_->appendChild(sprite);
        if (!isReorderChildDirty()) setReorderChildDirtyRecursively();
        // Kept only while there are children to place through it: the first
        // one finds it up to date (a dirty sprite makes it at its update).
        if (!hasChildren_ && !dirtyFlag() && !shouldBeHidden_) updateTransformToBatch();
    }
    CCNodeRGBA::addChild(child, z, tag);
    // Set for every added child, batched or not: it gates the child walk in updateTransform and
    // the record's fast path.
    hasChildren_ = true;
    dropFastRecord();
}

void CCSprite::reorderChild(CCNode* child, long z) {
    // A null child or an unchanged z reorders nothing.
    if (!child || z == child->zOrder()) return;
    if (batchNode_ && !isReorderChildDirty()) {
        setReorderChildDirtyRecursively();
        // The batch is flagged only once per dirty period; while this sprite is still marked,
        // later calls skip it.
        batchNode_->reorderBatch(true);
    }
    CCNodeRGBA::reorderChild(child, z);
}

void CCSprite::removeChild(CCNode* child, bool cleanup) {
    // A null child, or one not among the children, is ignored.
    if (!child || !children() || !children()->containsObject(child)) return;
    if (batchNode_)
        if (auto* sprite = dynamic_cast<CCSprite*>(child)) batchNode_->removeSpriteFromAtlas(sprite);
    CCNodeRGBA::removeChild(child, cleanup);
    // Recomputed from the remaining count, since other children may still be present.
    hasChildren_ = children()->count() > 0;
    dropFastRecord();
}

void CCSprite::removeAllChildrenWithCleanup(bool cleanup) {
    if (batchNode_) {
        // Every sprite child leaves the atlas before the node children are dropped.
        forEachChild([this](CCNode* child) {
            if (auto* sprite = dynamic_cast<CCSprite*>(child)) batchNode_->removeSpriteFromAtlas(sprite);
        });
    }
    CCNodeRGBA::removeAllChildrenWithCleanup(cleanup);
    hasChildren_ = false;
    dropFastRecord();
}

void CCSprite::sortAllChildren() {
    if (!isReorderChildDirty()) return;
    CCNodeRGBA::sortAllChildren();
    // In a batch each child sorts its own children now; a child not marked for reordering returns
    // at once.
    if (batchNode_) forEachChild([](CCNode* child) { child->sortAllChildren(); });
    setReorderChildDirty(false);
}

// ---- transform setters: in a batch they mark the quad for rebuilding ----------------------------------

// GCC's straight-line vectoriser joins the point's two halves, passed in two
// registers, through the stack, and reading them back as one stalls on the
// two stores: on every move of every sprite. Without it the halves are
// stored as they come.
#if defined(__GNUC__) && !defined(__clang__)
#define CC_STORE_HALVES_APART __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define CC_STORE_HALVES_APART
#endif

// The record follows moves; every other setter leaves the rebuild to the sprite.
CC_STORE_HALVES_APART void CCSprite::setPosition(CGPoint position) {
    // Only the position goes into the record and fast is not dropped, so a plain move can be
    // served from the record alone.
    CCNodeRGBA::setPosition(position);
    if (ccSpriteRecord* r = record()) {
        r->x = static_cast<float>(position.x);
        r->y = static_cast<float>(position.y);
        markDirtyInBatch();
    }
}

void CCSprite::setRotation(float degrees) {
    // Rotation, skew, scale, z, anchor, visibility, content size and anchor handling all change
    // what the record's shape holds, so each of these setters drops fast and marks dirty.
    CCNodeRGBA::setRotation(degrees);
    markGeometryChanged();
}

void CCSprite::setRotationX(float degrees) {
    CCNodeRGBA::setRotationX(degrees);
    markGeometryChanged();
}

void CCSprite::setRotationY(float degrees) {
    CCNodeRGBA::setRotationY(degrees);
    markGeometryChanged();
}

void CCSprite::setSkewX(float degrees) {
    CCNodeRGBA::setSkewX(degrees);
    markGeometryChanged();
}

void CCSprite::setSkewY(float degrees) {
    CCNodeRGBA::setSkewY(degrees);
    markGeometryChanged();
}

void CCSprite::setScaleX(float scale) {
    CCNodeRGBA::setScaleX(scale);
    markGeometryChanged();
}

void CCSprite::setScaleY(float scale) {
    CCNodeRGBA::setScaleY(scale);
    markGeometryChanged();
}

void CCSprite::setScale(float scale) {
    CCNodeRGBA::setScale(scale);
    markGeometryChanged();
}

void CCSprite::setVertexZ(float vertexZ) {
    CCNodeRGBA::setVertexZ(vertexZ);
    markGeometryChanged();
}

void CCSprite::setAnchorPoint(CGPoint anchorPoint) {
    CCNodeRGBA::setAnchorPoint(anchorPoint);
    markGeometryChanged();
}

void CCSprite::setVisible(bool visible) {
    CCNodeRGBA::setVisible(visible);
    markGeometryChanged();
}

// They move the anchor in points, which the record folds in.
void CCSprite::setContentSize(CGSize size) {
    CCNodeRGBA::setContentSize(size);
    markGeometryChanged();
}

void CCSprite::setIgnoreAnchorPointForPosition(bool ignore) {
    CCNodeRGBA::setIgnoreAnchorPointForPosition(ignore);
    markGeometryChanged();
}

// ---- drawing -------------------------------------------------------------------------------------------

void CCSprite::draw() {
    CCGLProgram* program = shaderProgram();
    // Without a shader program nothing is drawn.
    if (!program) return;
    glCacheNoOp(static_cast<std::uint32_t>(glServerState()));
    // Joins the sprites drawn just before it with the same texture, program
    // and blending: one GL call for the run of them.
    if (ccgl::quadBatching() && ccgl::programBatchesQuads(program)) {
        // The quad goes to the shared quad batch with its texture name (0 for none) and blending,
        // instead of being drawn here.
        ccgl::batchQuad(program, texture_ ? texture_->name() : 0, blendFunc_, quad_);
        return;
    }
    // Otherwise one immediate draw from client memory: quad_ is the vertex array, its four
    // interleaved vertices drawn as a triangle strip.
    program->use();
    program->setUniformsForBuiltins();
    glCacheBlendFunc(blendFunc_.src, blendFunc_.dst);
    glCacheBindTexture(texture_ ? texture_->name() : 0);
    glCacheEnableVertexAttribs(kCCVertexAttribFlag_PosColorTex);

    // The stride is one whole vertex, so each attribute reads its field at the same offset within
    // each vertex.
    constexpr GLsizei stride = sizeof(ccV3F_C4B_T2F);
    const auto* base = reinterpret_cast<const char*>(&quad_);
    glVertexAttribPointer(kCCVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ccV3F_C4B_T2F, vertices));
    glVertexAttribPointer(kCCVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, stride,
                          base + offsetof(ccV3F_C4B_T2F, texCoords));
    glVertexAttribPointer(kCCVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          base + offsetof(ccV3F_C4B_T2F, colors));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++CCDrawCallCount;
}
