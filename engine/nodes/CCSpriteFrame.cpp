/*
 * Builds and edits sprite frames: each factory makes a frame, runs the matching init and hands
 * back nullptr if that init fails, and every init path ends in the full pixel-based
 * initWithTexture. Point-based input is turned into pixels on the way in. Each paired setter
 * stores a value in one unit and derives the other, so rect_ and rectInPixels_, and offset_ and
 * offsetInPixels_, agree after any of them.
 */
#include "engine/nodes/CCSpriteFrame.h"

#include "engine/core/ccFormat.h"
#include "engine/nodes/ccContentScale.h"
#include "engine/textures/CCTextureCache.h"

RefPtr<CCSpriteFrame> CCSpriteFrame::frameWithTexture(CCTexture2D* texture, CGRect rect) {
    auto frame = makeRef<CCSpriteFrame>();
    if (!frame->initWithTexture(texture, rect)) return nullptr;
    return frame;
}

RefPtr<CCSpriteFrame> CCSpriteFrame::frameWithTextureFilename(std::string_view filename, CGRect rect) {
    auto frame = makeRef<CCSpriteFrame>();
    if (!frame->initWithTextureFilename(filename, rect)) return nullptr;
    return frame;
}

RefPtr<CCSpriteFrame> CCSpriteFrame::frameWithTexture(CCTexture2D* texture, CGRect rectInPixels, bool rotated,
                                                      CGPoint offset, CGSize originalSize) {
    auto frame = makeRef<CCSpriteFrame>();
    if (!frame->initWithTexture(texture, rectInPixels, rotated, offset, originalSize)) return nullptr;
    return frame;
}

RefPtr<CCSpriteFrame> CCSpriteFrame::frameWithTextureFilename(std::string_view filename, CGRect rectInPixels,
                                                              bool rotated, CGPoint offset,
                                                              CGSize originalSize) {
    auto frame = makeRef<CCSpriteFrame>();
    if (!frame->initWithTextureFilename(filename, rectInPixels, rotated, offset, originalSize))
        return nullptr;
    return frame;
}

bool CCSpriteFrame::initWithTexture(CCTexture2D* texture, CGRect rect) {
    // The full init takes pixels, so the point rectangle is converted first. The untrimmed size is
    // then the rect's own, so a frame made this way has no trimming.
    const CGRect pixels = ccRectPointsToPixels(rect);
    return initWithTexture(texture, pixels, false, CGPointZero, pixels.size);
}

bool CCSpriteFrame::initWithTextureFilename(std::string_view filename, CGRect rect) {
    const CGRect pixels = ccRectPointsToPixels(rect);
    return initWithTextureFilename(filename, pixels, false, CGPointZero, pixels.size);
}

bool CCSpriteFrame::initWithTexture(CCTexture2D* texture, CGRect rectInPixels, bool rotated, CGPoint offset,
                                    CGSize originalSize) {
    texture_ = retainRef(texture);
    // Cleared so that a frame initialised again with a texture keeps no earlier file name, which
    // texture() would fall back on if the texture were null.
    textureFilename_.clear();
    setRectInPixels(rectInPixels);
    rotated_ = rotated;
    setOffsetInPixels(offset);
    originalSizeInPixels_ = originalSize;
    originalSize_ = ccSizePixelsToPoints(originalSize);
    return true;
}

bool CCSpriteFrame::initWithTextureFilename(std::string_view filename, CGRect rectInPixels, bool rotated,
                                            CGPoint offset, CGSize originalSize) {
    // The texture init runs first because it clears textureFilename_; storing the name before it
    // would lose the name. The frame holds no texture, so texture() goes to the cache.
    initWithTexture(nullptr, rectInPixels, rotated, offset, originalSize);
    textureFilename_ = filename;
    return true;
}

std::string CCSpriteFrame::description() const {
    return ccFormat("<%s = %p | Texture=%s, Rect = (%.2f,%.2f,%.2f,%.2f)> rotated:%d offset=(%.2f,%.2f)",
                    className().c_str(), static_cast<const void*>(this), textureFilename_.c_str(),
                    rect_.origin.x, rect_.origin.y, rect_.size.width, rect_.size.height, rotated_ ? 1 : 0,
                    offset_.x, offset_.y);
}

RefPtr<CCSpriteFrame> CCSpriteFrame::copy() const {
    // Rebuilt from the pixel values, so the copy's point values are derived afresh. A frame with
    // no file name gets an empty one and takes the texture through setTexture.
    auto frame = frameWithTextureFilename(textureFilename_, rectInPixels_, rotated_, offsetInPixels_,
                                          originalSizeInPixels_);
    frame->setTexture(texture_.get());
    return frame;
}

void CCSpriteFrame::setRect(CGRect rect) {
    rect_ = rect;
    rectInPixels_ = ccRectPointsToPixels(rect);
}

void CCSpriteFrame::setRectInPixels(CGRect rectInPixels) {
    rectInPixels_ = rectInPixels;
    // With a content scale factor of 2, pixels (10, 20, 64, 32) give points (5, 10, 32, 16).
    rect_ = ccRectPixelsToPoints(rectInPixels);
}

void CCSpriteFrame::setOffset(CGPoint offset) {
    offset_ = offset;
    offsetInPixels_ = ccPointPointsToPixels(offset);
}

void CCSpriteFrame::setOffsetInPixels(CGPoint offsetInPixels) {
    offsetInPixels_ = offsetInPixels;
    offset_ = ccPointPixelsToPoints(offsetInPixels);
}

RefPtr<CCTexture2D> CCSpriteFrame::texture() const {
    if (texture_) return texture_;
    // The cache's texture is returned but not stored in texture_, so each call asks the cache
    // again.
    if (!textureFilename_.empty()) return CCTextureCache::sharedTextureCache()->addImage(textureFilename_);
    return nullptr;
}

void CCSpriteFrame::setTexture(CCTexture2D* texture) {
    if (texture != texture_.get()) texture_ = retainRef(texture);
}
