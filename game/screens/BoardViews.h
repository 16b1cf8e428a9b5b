#pragma once
// The views of the board: `Element` draws one hole (its picture by region and
// board theme, and a flash that marks a chosen hole); `PlayerBall` draws one
// ball (ball, rotating overlay, shadow, a glow that circles it while it is
// selected, and the effects of its removal).
//
// Neither is a node: each makes sprites and particle systems and puts them on
// the scene's layer, which owns them as children. The views keep counted
// references to their sprites as well, so a view never points at a sprite
// that has gone. Images are frames of the shared sprite sheet ("element.plist"
// on phones, "element-iPad.plist" on tablets); a frame that is missing gives
// an empty sprite, so the views keep their shape without their art.
//
// Z-orders on the layer: hole flash 0, shadow 4, hole 5, ball 10 (added by the
// scene), overlay 10, selection glow and removal effects 15.
//
// Main thread only: the glow turns on a repeating timer of the main run loop
// (0.06 s), which the director's pause does not stop.

#include <string>

#include "engine/core/CCObject.h"
#include "engine/core/ccTypes.h"
#include "engine/effects/CCParticleSystemQuad.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCSprite.h"
#include "game/model/Board.h"
#include "platform/core/RunLoop.h"

namespace screens {
// Whether the platform reports the tablet idiom; every other device takes the
// phone variant of an image or effect.
bool isTabletDevice();
// A sprite of a frame of the shared sprite-frame cache; an empty sprite when
// the frame is missing.
RefPtr<CCSprite> frameSprite(const std::string& frameName);
// A sprite of a screen's background picture. A JPEG (never any alpha) gets a
// 16-bit RGB565 texture: the view draws RGB565, so the picture loses nothing
// on screen, and the largest texture of a screen takes half the memory. Other
// files load as spriteWithFile does. The default alpha pixel format is as it
// was when this returns. Null when the file cannot be loaded.
RefPtr<CCSprite> backgroundSprite(const std::string& file);
} // namespace screens

class Element : public CCObject {
public:
    static RefPtr<Element> elementAt(CGPoint position) {
        return makeInit<Element>(&Element::initWith, position);
    }
    // A hole view at `position` (points), not yet drawn.
    bool initWith(CGPoint position);

    void setX(int x) noexcept { x_ = x; }
    void setY(int y) noexcept { y_ = y; }
    void setZ(int z) noexcept { z_ = z; }
    int x() const noexcept { return x_; }
    int y() const noexcept { return y_; }
    int z() const noexcept { return z_; }
    // The `HoleRegion`, once displayHoleOn() has run.
    int color() const noexcept { return color_; }
    CGPoint position() const noexcept { return position_; }
    CellKey index() const { return model::cellKey(x_, y_, z_); }

    // Works out the region, draws the hole by region and board theme at z 5
    // and prepares the flash (transparent, default z).
    void displayHoleOn(CCLayer* layer);
    // Plays the flash: 0.5 s in, 0.5 s out.
    void isTouch();

    CCSprite* hole() const noexcept { return hole_.get(); }
    CCSprite* light() const noexcept { return light_.get(); }
    // The frame name for a region and a board theme ("hole-7.png", "hole-7b.png", "hole-7c.png").
    static std::string holeFrameName(int region, int theme);

private:
    CGPoint position_;
    CCLayer* parentLayer_ = nullptr; // the scene's layer, which outlives its views
    RefPtr<CCSprite> hole_;
    RefPtr<CCSprite> light_;
    int x_ = 0, y_ = 0, z_ = 0;
    int color_ = 0;
};

class PlayerBall : public CCObject {
public:
    static RefPtr<PlayerBall> ball() { return makeRef<PlayerBall>(); }
    ~PlayerBall() override;

    void setColor(int color) noexcept { color_ = color; }
    int color() const noexcept { return color_; }
    void setIndex(const CellKey& index) { index_ = index; }
    const CellKey& index() const noexcept { return index_; }

    // The ball sprite "ball-%i.png" of the colour at `point`; a colour outside
    // 1 to 6 becomes 1 first. The caller adds it to the layer at z 10.
    RefPtr<CCSprite> drawBallAt(CGPoint point);
    // Stores the colour, then drawBallAt().
    RefPtr<CCSprite> ballAt(int color, CGPoint point);
    // Overlay (rotating, z 10) and shadow (z 4) beside the ball, on the ball
    // sprite's parent: the ball must already be on the layer.
    void addEffect();

    // The ball sprite's position.
    CGPoint position() const;
    // Ball, overlay and shadow move there in 0.5 s.
    void moveTo(CGPoint point);

    // Starts the circling glow; a second call does nothing.
    void selected();
    // One step of the glow: 10 degrees counter-clockwise.
    void ballTimerLoop();
    // Stops the glow and takes it off the layer; does nothing when not selected.
    void unselected();
    bool isSelected() const noexcept { return ballTimer_ != 0; }
    // Plays the removal effects and takes the ball's sprites off the layer.
    // Happens once; a removed ball is never left selected.
    void ballRemove();
    bool isRemoved() const noexcept { return removed_; }

    CCSprite* ballSprite() const noexcept { return ball_.get(); }
    CCSprite* overlayer() const noexcept { return overlayer_.get(); }
    CCSprite* shadow() const noexcept { return shadow_.get(); }
    CCParticleSystemQuad* selectedEffect() const noexcept { return selectedEffect_.get(); }
    float timerCount() const noexcept { return timerCount_; }
    // The glow's distance from the ball's centre: 27 points on tablets, else 11.
    static float glowRadius();
    // Where the removal glide ends: the pause button of the scene.
    static CGPoint removalTarget();

private:
    void placeGlow();

    CellKey index_;
    int color_ = 0;
    RefPtr<CCSprite> ball_;
    RefPtr<CCSprite> overlayer_;
    RefPtr<CCSprite> shadow_;
    RefPtr<CCParticleSystemQuad> selectedEffect_;
    platform::TimerId ballTimer_ = 0;
    float timerCount_ = 0;
    bool removed_ = false;
};
