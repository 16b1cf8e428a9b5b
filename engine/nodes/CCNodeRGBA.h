#pragma once
// Colour and opacity that can cascade from a parent to its children. A node's
// displayed value is its own value scaled by what its parent passes down; a
// parent passes down only when its cascade flag is set.

#include "engine/core/ccTypes.h"
#include "engine/nodes/CCNode.h"

// What every node with a colour and an opacity answers to.
class CCRGBAProtocol {
public:
    virtual ~CCRGBAProtocol() = default;

    virtual ccColor3B color() const = 0;
    virtual void setColor(const ccColor3B& color) = 0;
    virtual ccColor3B displayedColor() const = 0;
    virtual void updateDisplayedColor(const ccColor3B& parentColor) = 0;
    virtual GLubyte opacity() const = 0;
    virtual void setOpacity(GLubyte opacity) = 0;
    virtual GLubyte displayedOpacity() const = 0;
    virtual void updateDisplayedOpacity(GLubyte parentOpacity) = 0;
    virtual bool isCascadeColorEnabled() const = 0;
    virtual void setCascadeColorEnabled(bool enabled) = 0;
    virtual bool isCascadeOpacityEnabled() const = 0;
    virtual void setCascadeOpacityEnabled(bool enabled) = 0;
    // Optional: whether opacity is multiplied into the colour (premultiplied textures).
    virtual void setOpacityModifyRGB(bool /*modify*/) {}
    virtual bool doesOpacityModifyRGB() const { return false; }
};

class CCNodeRGBA : public CCNode, public CCRGBAProtocol {
public:
    CC_CONSTRUCTOR(CCNodeRGBA, node)
    bool init() override;

    GLubyte opacity() const override { return realOpacity_; }
    GLubyte displayedOpacity() const override { return displayedOpacity_; }
    void setOpacity(GLubyte opacity) override;
    void updateDisplayedOpacity(GLubyte parentOpacity) override;
    ccColor3B color() const override { return realColor_; }
    ccColor3B displayedColor() const override { return displayedColor_; }
    void setColor(const ccColor3B& color) override;
    void updateDisplayedColor(const ccColor3B& parentColor) override;
    bool isCascadeColorEnabled() const override { return cascadeColorEnabled_; }
    void setCascadeColorEnabled(bool enabled) override { cascadeColorEnabled_ = enabled; }
    bool isCascadeOpacityEnabled() const override { return cascadeOpacityEnabled_; }
    void setCascadeOpacityEnabled(bool enabled) override { cascadeOpacityEnabled_ = enabled; }

private:
    GLubyte displayedOpacity_ = 255;
    GLubyte realOpacity_ = 255;
    ccColor3B displayedColor_ = ccWHITE;
    ccColor3B realColor_ = ccWHITE;
    bool cascadeColorEnabled_ = false;
    bool cascadeOpacityEnabled_ = false;
};

// ⌊value × parent ÷ 255⌋: the product in integers, the division in double.
constexpr GLubyte ccCascadeChannel(GLubyte value, GLubyte parent) noexcept {
    return static_cast<GLubyte>(static_cast<double>(value * parent) / 255.0);
}
