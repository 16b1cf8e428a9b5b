#include "engine/nodes/CCNodeRGBA.h"

bool CCNodeRGBA::init() {
    if (!CCNode::init()) return false;
    displayedOpacity_ = realOpacity_ = 255;
    displayedColor_ = realColor_ = ccWHITE;
    cascadeOpacityEnabled_ = cascadeColorEnabled_ = false;
    return true;
}

void CCNodeRGBA::setOpacity(GLubyte opacity) {
    displayedOpacity_ = realOpacity_ = opacity;
    if (!cascadeOpacityEnabled_) return;
    GLubyte parentOpacity = 255;
    if (auto* parent = dynamic_cast<CCRGBAProtocol*>(this->parent());
        parent && parent->isCascadeOpacityEnabled())
        parentOpacity = parent->displayedOpacity();
    updateDisplayedOpacity(parentOpacity);
}

void CCNodeRGBA::updateDisplayedOpacity(GLubyte parentOpacity) {
    displayedOpacity_ = ccCascadeChannel(realOpacity_, parentOpacity);
    if (!cascadeOpacityEnabled_) return;
    forEachChild([this](CCNode* child) {
        if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(child))
            rgba->updateDisplayedOpacity(displayedOpacity_);
    });
}

void CCNodeRGBA::setColor(const ccColor3B& color) {
    displayedColor_ = realColor_ = color;
    if (!cascadeColorEnabled_) return;
    ccColor3B parentColor = ccWHITE;
    if (auto* parent = dynamic_cast<CCRGBAProtocol*>(this->parent());
        parent && parent->isCascadeColorEnabled())
        parentColor = parent->displayedColor();
    updateDisplayedColor(parentColor);
}

void CCNodeRGBA::updateDisplayedColor(const ccColor3B& parentColor) {
    displayedColor_ = {ccCascadeChannel(realColor_.r, parentColor.r),
                       ccCascadeChannel(realColor_.g, parentColor.g),
                       ccCascadeChannel(realColor_.b, parentColor.b)};
    if (!cascadeColorEnabled_) return;
    forEachChild([this](CCNode* child) {
        if (auto* rgba = dynamic_cast<CCRGBAProtocol*>(child)) rgba->updateDisplayedColor(displayedColor_);
    });
}
