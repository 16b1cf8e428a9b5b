#pragma once
// Colour and opacity that can cascade from a parent to its children. A node's
// displayed value is its own value scaled by what its parent passes down; a
// parent passes down only when its cascade flag is set.

#include <GLES2/gl2.h>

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

// ⌊value × parent ÷ 255⌋: the product in integers, the division in double.
constexpr GLubyte ccCascadeChannel(GLubyte value, GLubyte parent) noexcept {
    return static_cast<GLubyte>(static_cast<double>(value * parent) / 255.0);
}

// The colour and opacity state with its cascade rules, over any node class:
// CCNodeRGBA and CCLayerRGBA are the same rules on different bases.
template <class Base> class CCRGBACascade : public Base, public CCRGBAProtocol {
public:
    GLubyte opacity() const override { return realOpacity_; }
    GLubyte displayedOpacity() const override { return displayedOpacity_; }
    ccColor3B color() const override { return realColor_; }
    ccColor3B displayedColor() const override { return displayedColor_; }
    bool isCascadeColorEnabled() const override { return cascadeColorEnabled_; }
    void setCascadeColorEnabled(bool enabled) override { cascadeColorEnabled_ = enabled; }
    bool isCascadeOpacityEnabled() const override { return cascadeOpacityEnabled_; }
    void setCascadeOpacityEnabled(bool enabled) override { cascadeOpacityEnabled_ = enabled; }

    void setOpacity(GLubyte opacity) override {
        displayedOpacity_ = realOpacity_ = opacity;
        engine::markNeedsRedraw();
        if (!cascadeOpacityEnabled_) return;
        GLubyte parentOpacity = 255;
        if (auto* parent = dynamic_cast<CCRGBAProtocol*>(this->parent());
            parent && parent->isCascadeOpacityEnabled())
            parentOpacity = parent->displayedOpacity();
        updateDisplayedOpacity(parentOpacity);
    }

    void updateDisplayedOpacity(GLubyte parentOpacity) override {
        displayedOpacity_ = ccCascadeChannel(realOpacity_, parentOpacity);
        engine::markNeedsRedraw();
        if (!cascadeOpacityEnabled_) return;
        this->forEachChild([this](CCNode* child) {
            if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(child))
                rgba->updateDisplayedOpacity(displayedOpacity_);
        });
    }

    void setColor(const ccColor3B& color) override {
        displayedColor_ = realColor_ = color;
        engine::markNeedsRedraw();
        if (!cascadeColorEnabled_) return;
        ccColor3B parentColor = ccWHITE;
        if (auto* parent = dynamic_cast<CCRGBAProtocol*>(this->parent());
            parent && parent->isCascadeColorEnabled())
            parentColor = parent->displayedColor();
        updateDisplayedColor(parentColor);
    }

    void updateDisplayedColor(const ccColor3B& parentColor) override {
        displayedColor_ = {ccCascadeChannel(realColor_.r, parentColor.r),
                           ccCascadeChannel(realColor_.g, parentColor.g),
                           ccCascadeChannel(realColor_.b, parentColor.b)};
        engine::markNeedsRedraw();
        if (!cascadeColorEnabled_) return;
        this->forEachChild([this](CCNode* child) {
            if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(child))
                rgba->updateDisplayedColor(displayedColor_);
        });
    }

protected:
    GLubyte displayedOpacity_ = 255;
    GLubyte realOpacity_ = 255;
    ccColor3B displayedColor_ = ccWHITE;
    ccColor3B realColor_ = ccWHITE;
    bool cascadeColorEnabled_ = false;
    bool cascadeOpacityEnabled_ = false;
};

class CCNodeRGBA : public CCRGBACascade<CCNode> {
public:
    CC_CONSTRUCTOR(CCNodeRGBA, node)
    bool init() override;
};
