#pragma once
// Draws part of a sprite according to a percentage: a pie that sweeps
// around a centre point (radial) or a rectangle that grows from a centre
// point (bar). Points named "alpha points" are fractions of the sprite's
// rectangle: (0, 0) its bottom-left, (1, 1) its top-right.

#include <cstdint>
#include <vector>

#include "engine/core/ccTypes.h"
#include "engine/nodes/CCNodeRGBA.h"
#include "engine/nodes/CCSprite.h"

enum CCProgressTimerKind : std::int32_t {
    kCCProgressTimerTypeRadial = 0,
    kCCProgressTimerTypeBar = 1,
};

class CCProgressTimer : public CCNodeRGBA {
public:
    static RefPtr<CCProgressTimer> progressWithSprite(CCSprite* sprite);
    bool init() override;
    // The sprite may be null. Builds no geometry: a new timer draws nothing
    // until its percentage or type changes.
    virtual bool initWithSprite(CCSprite* sprite);

    float percentage() const noexcept { return percentage_; }
    // A value equal to the current one changes nothing; others are clamped
    // to 0…100 and the geometry is updated.
    void setPercentage(float percentage);
    CCSprite* sprite() const noexcept { return sprite_.get(); }
    // Takes the sprite's size and drops the geometry (no update).
    void setSprite(CCSprite* sprite);
    // Other kinds than radial and bar draw nothing.
    std::int32_t type() const noexcept { return type_; }
    void setType(std::int32_t type);
    // Radial: counter-clockwise. Bar: the sprite outside the bar. Drops the
    // geometry (no update).
    bool reverseDirection() const noexcept { return reverseDirection_; }
    void setReverseDirection(bool reverse);
    CGPoint midpoint() const noexcept { return midpoint_; }
    // Clamped into the unit square; the next update builds every vertex anew.
    void setMidpoint(CGPoint midpoint);
    // Per axis, how much of the bar's size follows the percentage.
    CGPoint barChangeRate() const noexcept { return barChangeRate_; }
    void setBarChangeRate(CGPoint rate) noexcept {
        barChangeRate_ = rate;
        engine::markNeedsRedraw();
    }

    // Colour and opacity are the sprite's.
    ccColor3B color() const override;
    void setColor(const ccColor3B& color) override;
    GLubyte opacity() const override;
    void setOpacity(GLubyte opacity) override;

    const ccV2F_C4B_T2F* vertexData() const noexcept {
        return vertexData_.empty() ? nullptr : vertexData_.data();
    }
    std::int32_t vertexDataCount() const noexcept { return vertexDataCount_; }

    ccTex2F textureCoordFromAlphaPoint(CGPoint alpha) const;
    ccVertex2F vertexFromAlphaPoint(CGPoint alpha) const;
    // The sprite's corners in sweep order; indices above 3 give (0, 0).
    CGPoint boundaryTexCoord(std::int8_t index) const;

    void updateProgress();
    void updateColor();
    void draw() override;

protected:
    ~CCProgressTimer() override = default;

private:
    void updateRadial();
    void updateBar();
    void dropVertexData();
    void setVertex(std::size_t index, CGPoint alpha);

    std::int32_t type_ = kCCProgressTimerTypeRadial;
    float percentage_ = 0;
    RefPtr<CCSprite> sprite_;
    std::int32_t vertexDataCount_ = 0;
    std::vector<ccV2F_C4B_T2F> vertexData_;
    CGPoint midpoint_;
    CGPoint barChangeRate_;
    bool reverseDirection_ = false;
    // The midpoint moved: every vertex of the radial fan is stale.
    bool rebuildAll_ = false;
};
