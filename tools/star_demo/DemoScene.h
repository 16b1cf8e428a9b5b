#pragma once
// The demo scene: a few test nodes, each drawn with one of the engine's
// built-in shader programs, laid out on the director's window.
//
//   +---------------------------+
//   | [red]                     |   red quad: "ShaderPositionColor"
//   |                           |
//   |          <green>          |   green hexagon, turning: "ShaderPosition_uColor"
//   |                           |
//   | [checker]        [pad]    |   checker: "ShaderPositionTextureColor"
//   +---------------------------+   pad: yellow, magenta after each tap on it
//
// The background is blue. Every colour is one that an RGB565 drawable shows
// exactly, so frames read back compare bit for bit.
//
// Touches: the pad is a targeted handler at priority −128 that swallows the
// touches it claims (those that begin on it); the scene is a standard handler
// at priority 0 and counts every touch it is given.

#include <array>
#include <cstdint>

#include <GLES2/gl2.h>

#include "engine/core/CCTouch.h"
#include "engine/gl/CCGLProgram.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCScene.h"

namespace demo {

inline constexpr ccColor4B kBlue{0, 0, 255, 255};
inline constexpr ccColor4B kRed{255, 0, 0, 255};
inline constexpr ccColor4B kGreen{0, 255, 0, 255};
inline constexpr ccColor4B kYellow{255, 255, 0, 255};
inline constexpr ccColor4B kMagenta{255, 0, 255, 255};
inline constexpr ccColor4B kWhite{255, 255, 255, 255};
inline constexpr ccColor4B kBlack{0, 0, 0, 255};

// A rectangle of its content size in one colour, drawn with
// "ShaderPositionColor".
class ColorQuad : public CCNode {
public:
    static RefPtr<ColorQuad> quadWithSize(CGSize size, ccColor4B color);
    virtual bool initWithSize(CGSize size, ccColor4B color);

    ccColor4B color() const noexcept { return color_; }
    void setColor(ccColor4B color);
    void setContentSize(CGSize size) override;
    void draw() override;

private:
    std::array<GLfloat, 8> vertices_{};
    std::array<GLfloat, 16> colors_{};
    ccColor4B color_;
};

// A regular hexagon filling its content size's width, in one colour given
// to "ShaderPosition_uColor", turning about its centre on the scheduler.
class Hexagon : public CCNode {
public:
    static RefPtr<Hexagon> hexagonWithRadius(float radius, ccColor4B color, float degreesPerSecond);
    virtual bool initWithRadius(float radius, ccColor4B color, float degreesPerSecond);

    void update(double dt) override;
    void draw() override;
    // The scheduler's seconds this hexagon has been given so far.
    double elapsed() const noexcept { return elapsed_; }

private:
    std::array<GLfloat, 16> vertices_{}; // the centre and seven points of the rim
    ccColor4B color_;
    float degreesPerSecond_ = 0;
    double elapsed_ = 0;
    GLint colorLocation_ = -1;
    GLint pointSizeLocation_ = -1;
};

// A 2×2 checker texture made in code (white at the lower left and upper
// right, black elsewhere), stretched over the content size and drawn with
// "ShaderPositionTextureColor".
class CheckerQuad : public CCNode {
public:
    static RefPtr<CheckerQuad> quadWithSize(CGSize size);
    virtual bool initWithSize(CGSize size);
    void draw() override;

protected:
    ~CheckerQuad() override;

private:
    GLuint texture_ = 0;
    std::array<GLfloat, 8> vertices_{};
};

// A quad that claims the touches that begin on it, swallows them, and
// switches between yellow and magenta each time one of them ends on it.
class TouchPad : public ColorQuad, public CCTouchOneByOneDelegate {
public:
    static RefPtr<TouchPad> padWithSize(CGSize size);

    void onEnter() override;
    void onExit() override;
    bool ccTouchBegan(CCTouch* touch, const CCTouchEvent& event) override;
    void ccTouchEnded(CCTouch* touch, const CCTouchEvent& event) override;

    int taps() const noexcept { return taps_; }
    bool contains(const CCTouch* touch);

private:
    int taps_ = 0;
};

class DemoScene : public CCScene, public CCTouchAllAtOnceDelegate {
public:
    CC_CONSTRUCTOR(DemoScene, node)
    bool init() override;

    void onEnter() override;
    void onExit() override;
    void ccTouchesBegan(const CCTouchSet& touches, const CCTouchEvent& event) override;
    void ccTouchesMoved(const CCTouchSet& touches, const CCTouchEvent& event) override;
    void ccTouchesEnded(const CCTouchSet& touches, const CCTouchEvent& event) override;
    void ccTouchesCancelled(const CCTouchSet& touches, const CCTouchEvent& event) override;

    ColorQuad* redQuad() const noexcept { return red_; }
    Hexagon* hexagon() const noexcept { return hexagon_; }
    CheckerQuad* checker() const noexcept { return checker_; }
    TouchPad* pad() const noexcept { return pad_; }
    // Touches the scene was given, per phase (began, moved, ended, cancelled).
    const std::array<int, 4>& touchesSeen() const noexcept { return touchesSeen_; }

    // Where the nodes are, in the window's points, for a window of `size`.
    static CGRect redQuadRect(CGSize size);
    static CGPoint hexagonCenter(CGSize size);
    static float hexagonRadius(CGSize size);
    static CGRect checkerRect(CGSize size);
    static CGRect padRect(CGSize size);

private:
    ColorQuad* red_ = nullptr; // children: held by the scene
    Hexagon* hexagon_ = nullptr;
    CheckerQuad* checker_ = nullptr;
    TouchPad* pad_ = nullptr;
    std::array<int, 4> touchesSeen_{};
};

} // namespace demo
