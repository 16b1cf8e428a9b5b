#pragma once
// A fading ribbon along the path of a moving point. Each frame it samples
// the position last given with setPosition, drops the samples that have
// faded, widens the rest into a triangle strip of a fixed width and draws it
// with a texture stretched along the ribbon. The node itself stays at
// (0, 0): the ribbon is drawn in the parent's space.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/ccTypes.h"
#include "engine/nodes/CCNodeRGBA.h"
#include "engine/nodes/CCProtocols.h"
#include "engine/textures/CCTexture2D.h"

class CCMotionStreak : public CCNodeRGBA, public CCTextureProtocol {
public:
    // `minSeg` −1 means a fifth of the width. Through the shared texture cache.
    static RefPtr<CCMotionStreak> streakWithFade(float fade, float minSeg, float stroke, ccColor3B color,
                                                 std::string_view path);
    static RefPtr<CCMotionStreak> streakWithFade(float fade, float minSeg, float stroke, ccColor3B color,
                                                 CCTexture2D* texture);
    virtual bool initWithFade(float fade, float minSeg, float stroke, ccColor3B color, std::string_view path);
    // A fade time that is not positive keeps room for the two samples a
    // ribbon needs (and fades them at once).
    virtual bool initWithFade(float fade, float minSeg, float stroke, ccColor3B color, CCTexture2D* texture);

    // The point to follow; the node's own position does not change.
    void setPosition(CGPoint position) override;
    CGPoint positionR() const noexcept { return positionR_; }
    // Sets the colour of the ribbon drawn so far too.
    void tintWithColor(ccColor3B color);
    // Opacity comes only from the samples' fading.
    void setOpacity(GLubyte) override {}
    GLubyte opacity() const override { return 0; }
    // The ribbon disappears; the storage stays.
    void reset() { nuPoints_ = 0; }

    void update(double dt) override;
    void draw() override;

    CCTexture2D* texture() const override { return texture_.get(); }
    void setTexture(CCTexture2D* texture) override {
        texture_ = retainRef(texture);
        engine::markNeedsRedraw();
    }
    ccBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) override {
        blendFunc_ = blendFunc;
        engine::markNeedsRedraw();
    }
    // Fast mode widens only new samples; otherwise the whole strip every frame.
    bool isFastMode() const noexcept { return fastMode_; }
    void setFastMode(bool fast) noexcept { fastMode_ = fast; }

    float stroke() const noexcept { return stroke_; }
    float minSeg() const noexcept { return minSeg_; }
    std::uint64_t maxPoints() const noexcept { return maxPoints_; }
    std::uint64_t nuPoints() const noexcept { return nuPoints_; }
    const CGPoint* pointVertexes() const noexcept { return pointVertexes_.data(); }
    const float* pointState() const noexcept { return pointState_.data(); }
    const ccVertex2F* vertices() const noexcept { return vertices_.data(); }
    const ccColor4B* colorPointer() const noexcept { return colorPointer_.data(); }
    const ccTex2F* texCoords() const noexcept { return texCoords_.data(); }

protected:
    ~CCMotionStreak() override = default;

private:
    void fade(float delta);
    void sample();

    RefPtr<CCTexture2D> texture_;
    CGPoint positionR_;
    ccBlendFunc blendFunc_;
    float stroke_ = 0;
    float fadeDelta_ = 0;
    float minSeg_ = 0;
    std::uint64_t maxPoints_ = 0;
    std::uint64_t nuPoints_ = 0;
    std::uint64_t previousNuPoints_ = 0;
    std::vector<CGPoint> pointVertexes_;
    std::vector<float> pointState_;
    std::vector<ccVertex2F> vertices_;
    std::vector<ccColor4B> colorPointer_;
    std::vector<ccTex2F> texCoords_;
    bool fastMode_ = true;
    bool startingPositionInitialized_ = false;
};
