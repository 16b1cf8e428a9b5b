/*
 * Builds the board views from shared helpers: frame sprites with an empty fallback, JPEG
 * backgrounds in RGB565, and particle files picked by device idiom. An Element draws its hole once
 * from its cube coordinates and then only flashes. A PlayerBall goes through ballAt or drawBallAt,
 * is added by the scene, gains overlay and shadow in addEffect, may glow between selected and
 * unselected, and ends in ballRemove. While it glows, the main run loop's repeating timer holds a
 * counted reference to it, which unselected releases.
 */
#include "game/screens/BoardViews.h"

#include <cmath>
#include <numbers>

#include "engine/actions/CCAction.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/core/ScreenInfo.h"
#include "engine/director/CCDirector.h"
#include "engine/effects/CCParticleSystemQuad.h"
#include "engine/nodes/CCLayer.h"
#include "engine/nodes/CCSprite.h"
#include "engine/nodes/CCSpriteFrameCache.h"
#include "engine/textures/CCTexture2D.h"
#include "game/model/CheckerPlayerType.h"
#include "platform/core/DeviceProfile.h"

namespace screens {

bool isTabletDevice() {
    return platform::currentDevice().idiom == platform::UserInterfaceIdiom::Pad;
}

RefPtr<CCSprite> frameSprite(const std::string& frameName) {
    // A missing frame or a null result both fall back to an empty node sprite, so callers never
    // receive null.
    if (CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(frameName))
        if (auto sprite = CCSprite::spriteWithSpriteFrameName(frameName)) return sprite;
    return CCSprite::node();
}

RefPtr<CCSprite> backgroundSprite(const std::string& file) {
    // Opaque images take RGB565 whenever the default alpha format is not
    // RGBA8888; an image with alpha would take the default itself and lose
    // its alpha, so only JPEG files go that way.
    const bool jpeg = file.ends_with(".jpg") || file.ends_with(".jpeg");
    if (!jpeg) return CCSprite::spriteWithFile(file);
    const CCPixelFormat previous = CCTexture2D::defaultAlphaPixelFormat();
    CCTexture2D::setDefaultAlphaPixelFormat(CCPixelFormatRGB565);
    RefPtr<CCSprite> sprite = CCSprite::spriteWithFile(file);
    // Restored right after the load so later textures take the usual default again.
    CCTexture2D::setDefaultAlphaPixelFormat(previous);
    return sprite;
}

} // namespace screens

namespace {

constexpr double kMoveSeconds = 0.5;
constexpr double kGlowTick = 0.06;

RefPtr<CCParticleSystemQuad> effectFromFile(const char* tabletFile, const char* phoneFile) {
    // Every non-tablet idiom takes the phone file.
    return CCParticleSystemQuad::particleWithFile(screens::isTabletDevice() ? tabletFile : phoneFile);
}

} // namespace

// ---- Element -------------------------------------------------------------------------

bool Element::initWith(CGPoint position) {
    position_ = position;
    return true;
}

std::string Element::holeFrameName(int region, int theme) {
    // Theme 1 adds "b", theme 2 adds "c", any other value adds nothing; region 7 with theme 2
    // gives "hole-7c.png".
    const char* suffix = theme == 1 ? "b" : theme == 2 ? "c" : "";
    return "hole-" + std::to_string(region) + suffix + ".png";
}

void Element::displayHoleOn(CCLayer* layer) {
    // color_ holds the hole's region, not a ball colour.
    color_ = HoleRegion(x_, y_, z_);
    parentLayer_ = layer;
    // The theme is read from the set-up's board() field at draw time; a later change does not
    // redraw holes already shown.
    hole_ = screens::frameSprite(holeFrameName(color_, CheckerPlayerType::sharedCheckerPlayeType()->board()));
    hole_->setPosition(position_);
    layer->addChild(hole_.get(), 5);
    light_ = screens::frameSprite("light.png");
    // Transparent until isTouch, so the flash only shows on demand.
    light_->setOpacity(0);
    light_->setPosition(position_);
    layer->addChild(light_.get());
}

void Element::isTouch() {
    if (!light_) return;
    auto fadeIn = CCFadeIn::actionWithDuration(0.5);
    auto fadeOut = CCFadeOut::actionWithDuration(0.5);
    // The light ends transparent again after one second.
    light_->runAction(CCSequence::actionOne(fadeIn.get(), fadeOut.get()).get());
}

// ---- PlayerBall ----------------------------------------------------------------------

PlayerBall::~PlayerBall() {
    // A pending glow timer holds the ball, so none can be left here; the
    // cancel only keeps the rule that nothing fires into a gone object.
    if (auto* loop = platform::RunLoop::mainRunLoop()) loop->cancelPreviousPerformRequests(this);
}

float PlayerBall::glowRadius() {
    return screens::isTabletDevice() ? 27.0f : 11.0f;
}

CGPoint PlayerBall::removalTarget() {
    const CGSize win = CCDirector::sharedDirector()->winSize();
    if (screens::isTabletDevice()) return CGPointMake(710, win.height - 194);
    // On phones the target also moves down by the screen's top shift.
    return CGPointMake(290, win.height - 100 - ScreenInfo::topShift());
}

RefPtr<CCSprite> PlayerBall::drawBallAt(CGPoint point) {
    // The clamp is stored, so colour 0 or 7 draws "ball-1.png" and color() then reports 1.
    if (color_ < 1 || color_ > 6) color_ = 1;
    ball_ = screens::frameSprite("ball-" + std::to_string(color_) + ".png");
    ball_->setPosition(point);
    return ball_;
}

RefPtr<CCSprite> PlayerBall::ballAt(int color, CGPoint point) {
    color_ = color;
    return drawBallAt(point);
}

void PlayerBall::addEffect() {
    CCNode* parent = ball_ ? ball_->parent() : nullptr;
    // Without a parent layer neither overlay nor shadow is made.
    if (!parent) return;
    overlayer_ = screens::frameSprite("ball-" + std::to_string(color_) + "a.png");
    // One full turn takes 30 s and repeats without end.
    auto turn = CCRotateBy::actionWithDuration(30, 360);
    overlayer_->runAction(CCRepeatForever::actionWithAction(turn.get()).get());
    overlayer_->setPosition(ball_->position());
    parent->addChild(overlayer_.get(), 10);
    shadow_ = screens::frameSprite("shadow.png");
    shadow_->setPosition(ball_->position());
    parent->addChild(shadow_.get(), 4);
}

CGPoint PlayerBall::position() const {
    return ball_ ? ball_->position() : CGPointZero;
}

void PlayerBall::moveTo(CGPoint point) {
    // All three get the same target and duration, so they arrive together; a sprite not yet made
    // is skipped.
    for (CCSprite* sprite : {ball_.get(), overlayer_.get(), shadow_.get()})
        if (sprite) sprite->runAction(CCMoveTo::actionWithDuration(kMoveSeconds, point).get());
}

void PlayerBall::selected() {
    // Refused while already glowing or after removal, so at most one timer runs per ball.
    if (ballTimer_ || removed_) return;
    auto* loop = platform::RunLoop::mainRunLoop();
    if (!loop) return;
    // The glow starts at angle 0, to the right of the ball.
    timerCount_ = 0;
    // The timer holds the ball while it is selected.
    RefPtr<PlayerBall> self = RefPtr<PlayerBall>::retain(this);
    ballTimer_ = loop->scheduleTimer(this, kGlowTick, true, [self] { self->ballTimerLoop(); });
    CCNode* parent = ball_ ? ball_->parent() : nullptr;
    // Off a layer the timer still runs; placeGlow then does nothing because there is no effect.
    if (!parent) return;
    selectedEffect_ = effectFromFile("selectedEffect-iPad.plist", "selectedEffect.plist");
    if (!selectedEffect_) return;
    selectedEffect_->setPosition(CGPointMake(position().x + glowRadius(), position().y));
    parent->addChild(selectedEffect_.get(), 15);
}

void PlayerBall::placeGlow() {
    if (!selectedEffect_) return;
    // timerCount_ counts degrees: after 9 ticks it is 90, which puts the glow at (x, y + r); a
    // full turn takes 36 ticks, about 2.16 s.
    const float angle = timerCount_ / 180.0f * std::numbers::pi_v<float>;
    const float r = glowRadius();
    const CGPoint at = position();
    selectedEffect_->setPosition(CGPointMake(at.x + r * std::cos(angle), at.y + r * std::sin(angle)));
}

void PlayerBall::ballTimerLoop() {
    timerCount_ += 10;
    placeGlow();
}

void PlayerBall::unselected() {
    if (!ballTimer_) return;
    const platform::TimerId timer = ballTimer_;
    // Cleared before the cancel so isSelected() is already false and a new selected() can start.
    ballTimer_ = 0;
    if (selectedEffect_) {
        selectedEffect_->removeFromParentAndCleanup(true);
        selectedEffect_ = nullptr;
    }
    // Last: the timer's reference may be the one that keeps this ball alive.
    if (auto* loop = platform::RunLoop::mainRunLoop()) loop->cancel(timer);
}

void PlayerBall::ballRemove() {
    if (removed_) return;
    removed_ = true;
    // Keeps the ball alive to the end of this method, since unselected() may drop the timer's
    // reference.
    RefPtr<PlayerBall> keep = RefPtr<PlayerBall>::retain(this);
    unselected();
    CCNode* parent = ball_ ? ball_->parent() : nullptr;
    if (parent) {
        // The finished effects take themselves off the layer, so a long game
        // does not keep sixty idle systems in its frame.
        if (auto fly = effectFromFile("removeEffect-iPad.plist", "removeEffect.plist")) {
            fly->setPosition(position());
            fly->setAutoRemoveOnFinish(true);
            parent->addChild(fly.get(), 15);
            // The glide to the pause button takes 1.5 s while the particles run.
            fly->runAction(CCMoveTo::actionWithDuration(1.5, removalTarget()).get());
        }
        if (auto burst = effectFromFile("removeEffect2-iPad.plist", "removeEffect2.plist")) {
            burst->setPosition(position());
            burst->setAutoRemoveOnFinish(true);
            parent->addChild(burst.get(), 15);
        }
    }
    // The overlay's endless rotation is stopped before it leaves the layer.
    if (overlayer_) overlayer_->stopAllActions();
    // The sprites leave the layer, but the view keeps its references, so the accessors still
    // return them.
    for (CCSprite* sprite : {overlayer_.get(), shadow_.get(), ball_.get()})
        if (sprite) sprite->removeFromParentAndCleanup(true);
}
