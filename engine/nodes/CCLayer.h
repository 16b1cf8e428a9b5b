#pragma once
// Layers: window-sized nodes that the game's screens, buttons and menus are
// made of.
//
// - CCLayer takes touches (through the director's touch dispatcher) and
//   accelerometer readings, but only while it is in the running scene: it
//   registers in onEnter when enabled and unregisters in onExit. While
//   registered the dispatcher keeps it alive.
// - CCLayerRGBA adds colour and opacity that cascade as CCNodeRGBA's do.
// - CCLayerColor draws a solid rectangle, CCLayerGradient a two-colour
//   gradient, and CCLayerMultiplex shows one of several layers at a time.
//
//     class Board : public CCLayer {
//         bool init() override {
//             if (!CCLayer::init()) return false;
//             setTouchEnabled(true);                    // all at once, priority 0
//             return true;
//         }
//         void ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent&) override;
//     };

#include <cstdint>
#include <initializer_list>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/core/CCArray.h"
#include "engine/core/CCTouch.h"
#include "engine/core/ccTypes.h"
#include "engine/nodes/CCAccelerometer.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCNodeRGBA.h"
#include "engine/nodes/CCProtocols.h"

enum : int {
    CCTouchModeAllAtOnce = 0,
    CCTouchModeOneByOne = 1,
};

class CCLayer : public CCNode,
                public CCAccelerometerDelegate,
                public CCTouchAllAtOnceDelegate,
                public CCTouchOneByOneDelegate {
public:
    CC_CONSTRUCTOR(CCLayer, node)
    // Window-sized, anchor (0.5, 0.5) ignored for the position; touches off
    // (all at once, priority 0, swallowing), accelerometer off.
    bool init() override;

    // Registers with the director's touch dispatcher in the layer's mode.
    // Subclasses may register differently.
    virtual void registerWithTouchDispatcher();

    bool isTouchEnabled() const noexcept { return touchEnabled_; }
    // Takes effect at once while running, else at the next onEnter.
    virtual void setTouchEnabled(bool enabled);
    long touchPriority() const noexcept { return touchPriority_; }
    void setTouchPriority(long priority);
    int touchMode() const noexcept { return touchMode_; }
    // Kept as its low bit: CCTouchModeAllAtOnce or CCTouchModeOneByOne.
    void setTouchMode(int mode);
    bool touchSwallow() const noexcept { return touchSwallow_; }
    void setTouchSwallow(bool swallow);

    bool isAccelerometerEnabled() const noexcept { return accelerometerEnabled_; }
    virtual void setAccelerometerEnabled(bool enabled);
    void setAccelerometerInterval(float seconds);

    // Older names.
    void setIsTouchEnabled(bool enabled) { setTouchEnabled(enabled); }
    void setIsAccelerometerEnabled(bool enabled) { setAccelerometerEnabled(enabled); }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // A one-by-one layer that does not override this claims every touch.
    bool ccTouchBegan(CCTouch* touch, const CCTouchEvent& event) override;

protected:
    ~CCLayer() override;

private:
    void renewRegistration();

    bool touchEnabled_ = false;
    long touchPriority_ = 0;
    int touchMode_ = CCTouchModeAllAtOnce;
    bool touchSwallow_ = true;
    bool accelerometerEnabled_ = false;
};

class CCLayerRGBA : public CCRGBACascade<CCLayer> {
public:
    CC_CONSTRUCTOR(CCLayerRGBA, node)
    bool init() override;
};

class CCLayerColor : public CCLayerRGBA, public CCBlendProtocol {
public:
    CC_CONSTRUCTOR(CCLayerColor, node)
    // Window-sized.
    static RefPtr<CCLayerColor> layerWithColor(ccColor4B color);
    static RefPtr<CCLayerColor> layerWithColor(ccColor4B color, GLfloat width, GLfloat height);

    // Transparent black, window-sized.
    bool init() override;
    virtual bool initWithColor(ccColor4B color);
    virtual bool initWithColor(ccColor4B color, GLfloat width, GLfloat height);

    void setContentSize(CGSize size) override;
    void changeWidth(GLfloat width);
    void changeHeight(GLfloat height);
    void changeWidth(GLfloat width, GLfloat height);

    void setColor(const ccColor3B& color) override;
    void setOpacity(GLubyte opacity) override;
    ccBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) override {
        blendFunc_ = blendFunc;
        engine::markNeedsRedraw();
    }

    // Corners (0, 0), (w, 0), (0, h), (w, h) and their colours.
    const ccVertex2F* squareVertices() const noexcept { return squareVertices_; }
    const ccColor4F* squareColors() const noexcept { return squareColors_; }

    void draw() override;

protected:
    // Every corner the displayed colour at the displayed opacity.
    virtual void updateColor();

    ccVertex2F squareVertices_[4];
    ccColor4F squareColors_[4];
    ccBlendFunc blendFunc_{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
};

class CCLayerGradient : public CCLayerColor {
public:
    using CCLayerColor::initWithColor;

    CC_CONSTRUCTOR(CCLayerGradient, node)
    // From top to bottom.
    static RefPtr<CCLayerGradient> layerWithColor(ccColor4B start, ccColor4B end);
    static RefPtr<CCLayerGradient> layerWithColor(ccColor4B start, ccColor4B end, CGPoint vector);

    // Opaque black to opaque black.
    bool init() override;
    virtual bool initWithColor(ccColor4B start, ccColor4B end);
    // `vector` points from the start colour towards the end colour.
    virtual bool initWithColor(ccColor4B start, ccColor4B end, CGPoint vector);

    ccColor3B startColor() const { return color(); }
    void setStartColor(const ccColor3B& color) { setColor(color); }
    ccColor3B endColor() const noexcept { return endColor_; }
    void setEndColor(const ccColor3B& color);
    GLubyte startOpacity() const noexcept { return startOpacity_; }
    void setStartOpacity(GLubyte opacity);
    GLubyte endOpacity() const noexcept { return endOpacity_; }
    void setEndOpacity(GLubyte opacity);
    CGPoint vector() const noexcept { return vector_; }
    void setVector(CGPoint vector);
    // On: a diagonal reaches the pure colours exactly at the corners.
    bool compressedInterpolation() const noexcept { return compressedInterpolation_; }
    void setCompressedInterpolation(bool compressed);

protected:
    void updateColor() override;

private:
    ccColor3B endColor_;
    GLubyte startOpacity_ = 255;
    GLubyte endOpacity_ = 255;
    CGPoint vector_{0, -1};
    bool compressedInterpolation_ = true;
};

// Shows one of its layers at a time (as its only child) and owns them all.
class CCLayerMultiplex : public CCLayer {
public:
    // nullptr for no layers, or for an array holding something else.
    static RefPtr<CCLayerMultiplex> layerWithArray(const CCArray* layers);
    static RefPtr<CCLayerMultiplex> layerWithLayers(std::initializer_list<CCLayer*> layers);

    virtual bool initWithArray(const CCArray* layers);
    virtual bool initWithLayers(std::initializer_list<CCLayer*> layers);

    // Index of the layer shown.
    std::uint32_t enabledLayer() const noexcept { return enabledLayer_; }
    std::uint64_t layerCount() const noexcept { return layers_.size(); }

    // Removes the shown layer with cleanup and shows layer n. An index past
    // the layers, or of a released layer, throws CCException and changes nothing.
    void switchTo(std::uint32_t n);
    // The same, and the multiplex lets go of the layer it stops showing (it
    // cannot be shown again).
    void switchToAndReleaseMe(std::uint32_t n);

private:
    bool initWithVector(std::vector<RefPtr<CCLayer>> layers);
    void checkIndex(std::uint32_t n) const;

    std::uint32_t enabledLayer_ = 0;
    std::vector<RefPtr<CCLayer>> layers_;
};
