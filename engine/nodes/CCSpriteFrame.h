#pragma once
// A named rectangle of a texture with what a sprite needs to place it: whether
// it is stored turned by 90 degrees, how far its centre lies from the centre of
// the untrimmed image, and the untrimmed size. Every value is kept in pixels
// and in points (pixels ÷ the content scale factor); the setters keep the two
// in step, except the two size setters, which set only their own.
//
// A frame holds its texture, or only the texture's file name; then the texture
// is asked of the texture cache each time it is wanted (a sheet is read
// without loading its texture).

#include <string>
#include <string_view>

#include "engine/core/CCObject.h"
#include "engine/core/ccTypes.h"
#include "engine/textures/CCTexture2D.h"

class CCSpriteFrame : public CCObject {
public:
    // Rectangles in points; not rotated, no offset, untrimmed size = the rect's.
    static RefPtr<CCSpriteFrame> frameWithTexture(CCTexture2D* texture, CGRect rect);
    static RefPtr<CCSpriteFrame> frameWithTextureFilename(std::string_view filename, CGRect rect);
    // Everything in pixels.
    static RefPtr<CCSpriteFrame> frameWithTexture(CCTexture2D* texture, CGRect rectInPixels, bool rotated,
                                                  CGPoint offset, CGSize originalSize);
    static RefPtr<CCSpriteFrame> frameWithTextureFilename(std::string_view filename, CGRect rectInPixels,
                                                          bool rotated, CGPoint offset, CGSize originalSize);

    CCSpriteFrame() = default;
    virtual bool initWithTexture(CCTexture2D* texture, CGRect rect);
    virtual bool initWithTextureFilename(std::string_view filename, CGRect rect);
    virtual bool initWithTexture(CCTexture2D* texture, CGRect rectInPixels, bool rotated, CGPoint offset,
                                 CGSize originalSize);
    virtual bool initWithTextureFilename(std::string_view filename, CGRect rectInPixels, bool rotated,
                                         CGPoint offset, CGSize originalSize);

    std::string description() const override;
    // A new frame with the same file name, pixel values and texture.
    virtual RefPtr<CCSpriteFrame> copy() const;

    CGRect rect() const noexcept { return rect_; }
    void setRect(CGRect rect);
    CGRect rectInPixels() const noexcept { return rectInPixels_; }
    void setRectInPixels(CGRect rectInPixels);
    bool rotated() const noexcept { return rotated_; }
    void setRotated(bool rotated) noexcept { rotated_ = rotated; }
    CGPoint offset() const noexcept { return offset_; }
    void setOffset(CGPoint offset);
    CGPoint offsetInPixels() const noexcept { return offsetInPixels_; }
    void setOffsetInPixels(CGPoint offsetInPixels);
    CGSize originalSize() const noexcept { return originalSize_; }
    void setOriginalSize(CGSize size) noexcept { originalSize_ = size; }
    CGSize originalSizeInPixels() const noexcept { return originalSizeInPixels_; }
    void setOriginalSizeInPixels(CGSize size) noexcept { originalSizeInPixels_ = size; }
    const std::string& textureFilename() const noexcept { return textureFilename_; }

    // The frame's own texture; else, with a file name, the texture cache's
    // texture of that file (loaded on demand, not kept here); else nullptr.
    RefPtr<CCTexture2D> texture() const;
    void setTexture(CCTexture2D* texture);

private:
    CGRect rect_;
    CGRect rectInPixels_;
    bool rotated_ = false;
    CGPoint offset_;
    CGPoint offsetInPixels_;
    CGSize originalSize_;
    CGSize originalSizeInPixels_;
    RefPtr<CCTexture2D> texture_;
    std::string textureFilename_;
};
