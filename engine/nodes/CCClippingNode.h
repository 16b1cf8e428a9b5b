#pragma once
// A node that draws its children only where a separate stencil node would
// draw (or, inverted, only where it would not). The stencil is never drawn
// to the screen, only into the GL stencil buffer, in the clipping node's
// space. Each nesting level uses one stencil bit, so clipping nodes nest as
// deep as the framebuffer has stencil bits; without a stencil buffer they
// draw their children unclipped.

#include "engine/core/CCObject.h"
#include "engine/nodes/CCNode.h"

class CCClippingNode : public CCNode {
public:
    static RefPtr<CCClippingNode> clippingNode();
    static RefPtr<CCClippingNode> clippingNodeWithStencil(CCNode* stencil);
    bool init() override;
    // Reads the stencil bits of the current framebuffer once per process,
    // so the first clipping node must be made with the GL context current.
    virtual bool initWithStencil(CCNode* stencil);

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    void visit() override;

    CCNode* stencil() const noexcept { return stencil_.get(); }
    void setStencil(CCNode* stencil) {
        stencil_ = retainRef(stencil);
        engine::markNeedsRedraw();
    }
    // Stencil pixels whose alpha is at or below it are not part of the mask;
    // at 1 the stencil's whole drawn geometry is. Below 1 the stencil and its
    // descendants keep the alpha-test program afterwards.
    float alphaThreshold() const noexcept { return alphaThreshold_; }
    void setAlphaThreshold(float threshold) noexcept {
        alphaThreshold_ = threshold;
        engine::markNeedsRedraw();
    }
    bool inverted() const noexcept { return inverted_; }
    void setInverted(bool inverted) noexcept {
        inverted_ = inverted;
        engine::markNeedsRedraw();
    }

    // The stencil bits every clipping node works with (−1 until the first
    // one is made). A renderer that knows its framebuffer better, or a test,
    // may set it.
    static int stencilBits() noexcept;
    static void setStencilBits(int bits) noexcept;

protected:
    ~CCClippingNode() override = default;

private:
    void visitClipped(int layer);

    RefPtr<CCNode> stencil_;
    float alphaThreshold_ = 1;
    bool inverted_ = false;
};
