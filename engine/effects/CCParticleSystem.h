#pragma once
// The emitter node of particle effects. It owns a fixed pool of particle
// records, emits new particles at a steady rate while active, ages and moves
// every live one each frame (gravity or radius mode) and hands each with its
// drawing position to `updateQuadWithParticle`, a hook that draws nothing
// here; CCParticleSystemQuad fills it. The update is scheduled at priority 1
// from the initialiser, so a system runs once it enters a running scene.
//
//     auto fx = CCParticleSystemQuad::particleWithFile("removeEffect.plist");
//     fx->setAutoRemoveOnFinish(true);
//     layer->addChild(fx.get());        // leaves its parent when its last particle dies
//
// Random variations draw from platform::effectsRandom (r = draw × 2^−30 − 1
// in single precision), in a fixed order, so a seeded source replays a system
// exactly; the game's own sequence (platform::random) never moves with them.
// A system that removes itself from its parent during its own update lives
// until that update has returned.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <GLES2/gl2.h>

#include "engine/core/CCObject.h"
#include "engine/core/ccTypes.h"
#include "engine/nodes/CCNode.h"
#include "engine/nodes/CCProtocols.h"
#include "engine/textures/CCTexture2D.h"

namespace platform::plist {
class Dictionary;
}

class CCParticleBatchNode;

// `duration` of a system that emits for ever.
inline constexpr float kCCParticleDurationInfinity = -1;
// `endSize` of particles that keep their start size.
inline constexpr float kCCParticleStartSizeEqualToEndSize = -1;
// `endRadius` of particles that keep their start radius.
inline constexpr float kCCParticleStartRadiusEqualToEndRadius = -1;

// Emitter modes.
inline constexpr std::int64_t kCCParticleModeGravity = 0;
inline constexpr std::int64_t kCCParticleModeRadius = 1;

// How particles follow the emitter: free in the world, relative to the
// emitter's position in its parent, or grouped with the emitter.
inline constexpr std::int32_t kCCPositionTypeFree = 0;
inline constexpr std::int32_t kCCPositionTypeRelative = 1;
inline constexpr std::int32_t kCCPositionTypeGrouped = 2;

// One particle. The two mode parts share their storage.
struct sCCParticle {
    CGPoint pos;
    CGPoint startPos;
    ccColor4F color;
    ccColor4F deltaColor;
    float size = 0;
    float deltaSize = 0;
    float rotation = 0;
    float deltaRotation = 0;
    double timeToLive = 0;
    std::uint64_t atlasIndex = 0;
    union {
        struct {
            CGPoint dir;
            float radialAccel;
            float tangentialAccel;
        } A;
        struct {
            float angle;
            float angularSpeed; // radians per second
            float radius;
            float deltaRadius;
        } B;
    } mode{};
};
using tCCParticle = sCCParticle;

class CCParticleSystem : public CCNode, public CCTextureProtocol {
public:
    // Systems of the receiving class: made with `initWithTotalParticles`, or
    // loaded from a particle description (nullptr when it cannot be read).
    static RefPtr<CCParticleSystem> particleWithTotalParticles(unsigned long count) {
        return makeInit<CCParticleSystem>(&CCParticleSystem::initWithTotalParticles, count);
    }
    static RefPtr<CCParticleSystem> particleWithFile(std::string_view file) {
        return makeInit<CCParticleSystem>(&CCParticleSystem::initWithFile, file);
    }

    CCParticleSystem() = default;
    // A pool of 150.
    bool init() override;
    // The designated initialiser: n zeroed records, active, (GL_ONE,
    // GL_ONE_MINUS_SRC_ALPHA), gravity mode, free positions; the update is
    // scheduled at priority 1. Refused when the pool cannot be allocated.
    virtual bool initWithTotalParticles(unsigned long count);
    // A description file found through the file lookup; refused, with one
    // line on stderr, when it is missing, does not parse or cannot be used.
    virtual bool initWithFile(std::string_view file);
    virtual bool initWithDictionary(const platform::plist::Dictionary& dictionary);
    // `path` is the directory the description's image name is relative to.
    virtual bool initWithDictionary(const platform::plist::Dictionary& dictionary, std::string_view path);

    // ---- emission ----
    // False when the pool is full; otherwise one new particle.
    bool addParticle();
    virtual void initParticle(sCCParticle* particle);
    // No more emission; live particles run to the end of their lives.
    virtual void stopSystem();
    // Emits again from the start; every live particle dies at the next update.
    virtual void resetSystem();
    bool isFull() const noexcept { return particleCount_ == totalParticles_; }

    // The frame step (scheduled at priority 1).
    void update(double dt) override;
    void updateWithNoTime() { update(0); }
    // Hands one live particle and its drawing position to the drawing code.
    virtual void updateQuadWithParticle(sCCParticle* particle, CGPoint newPosition);
    // Runs after every update of a system drawn on its own.
    virtual void postStep() {}

    // ---- texture and blending ----
    CCTexture2D* texture() const override { return texture_.get(); }
    void setTexture(CCTexture2D* texture) override;
    ccBlendFunc blendFunc() const override { return blendFunc_; }
    void setBlendFunc(ccBlendFunc blendFunc) override;
    // (GL_SRC_ALPHA, GL_ONE); otherwise the normal pair for the texture.
    void setBlendAdditive(bool additive);
    bool blendAdditive() const noexcept;
    bool doesOpacityModifyRGB() const noexcept { return opacityModifyRGB_; }
    void setOpacityModifyRGB(bool modify) noexcept { opacityModifyRGB_ = modify; }

    // ---- pool ----
    unsigned long totalParticles() const noexcept { return totalParticles_; }
    unsigned long _totalParticles() const noexcept { return totalParticles_; }
    // The base keeps its pool: a count above the records allocated is cut to
    // them. CCParticleSystemQuad grows the pool.
    virtual void setTotalParticles(unsigned long count);
    unsigned long particleCount() const noexcept { return particleCount_; }
    unsigned long allocatedParticles() const noexcept { return allocatedParticles_; }
    // The records (allocatedParticles of them; live ones first).
    const sCCParticle* particles() const noexcept { return particles_.data(); }
    sCCParticle* particles() noexcept { return particles_.data(); }
    // After an update: how many particles were handed to the drawing hook.
    unsigned long particleIdx() const noexcept { return particleIdx_; }

    // ---- batching ----
    CCParticleBatchNode* batchNode() const noexcept { return batchNode_; }
    virtual void setBatchNode(CCParticleBatchNode* batchNode);
    unsigned long atlasIndex() const noexcept { return atlasIndex_; }
    void setAtlasIndex(unsigned long index) noexcept { atlasIndex_ = index; }

    // ---- plain properties ----
    bool isActive() const noexcept { return active_; }
    float duration() const noexcept { return duration_; }
    void setDuration(float d) noexcept { duration_ = d; }
    float elapsed() const noexcept { return elapsed_; }
    CGPoint sourcePosition() const noexcept { return sourcePosition_; }
    void setSourcePosition(CGPoint p) noexcept { sourcePosition_ = p; }
    CGPoint posVar() const noexcept { return posVar_; }
    void setPosVar(CGPoint p) noexcept { posVar_ = p; }
    float life() const noexcept { return life_; }
    void setLife(float v) noexcept { life_ = v; }
    float lifeVar() const noexcept { return lifeVar_; }
    void setLifeVar(float v) noexcept { lifeVar_ = v; }
    float angle() const noexcept { return angle_; }
    void setAngle(float v) noexcept { angle_ = v; }
    float angleVar() const noexcept { return angleVar_; }
    void setAngleVar(float v) noexcept { angleVar_ = v; }
    ccColor4F startColor() const noexcept { return startColor_; }
    void setStartColor(ccColor4F c) noexcept { startColor_ = c; }
    ccColor4F startColorVar() const noexcept { return startColorVar_; }
    void setStartColorVar(ccColor4F c) noexcept { startColorVar_ = c; }
    ccColor4F endColor() const noexcept { return endColor_; }
    void setEndColor(ccColor4F c) noexcept { endColor_ = c; }
    ccColor4F endColorVar() const noexcept { return endColorVar_; }
    void setEndColorVar(ccColor4F c) noexcept { endColorVar_ = c; }
    float startSpin() const noexcept { return startSpin_; }
    void setStartSpin(float v) noexcept { startSpin_ = v; }
    float startSpinVar() const noexcept { return startSpinVar_; }
    void setStartSpinVar(float v) noexcept { startSpinVar_ = v; }
    float endSpin() const noexcept { return endSpin_; }
    void setEndSpin(float v) noexcept { endSpin_ = v; }
    float endSpinVar() const noexcept { return endSpinVar_; }
    void setEndSpinVar(float v) noexcept { endSpinVar_ = v; }
    float emissionRate() const noexcept { return emissionRate_; }
    void setEmissionRate(float v) noexcept { emissionRate_ = v; }
    float startSize() const noexcept { return startSize_; }
    void setStartSize(float v) noexcept { startSize_ = v; }
    float startSizeVar() const noexcept { return startSizeVar_; }
    void setStartSizeVar(float v) noexcept { startSizeVar_ = v; }
    float endSize() const noexcept { return endSize_; }
    void setEndSize(float v) noexcept { endSize_ = v; }
    float endSizeVar() const noexcept { return endSizeVar_; }
    void setEndSizeVar(float v) noexcept { endSizeVar_ = v; }
    std::int32_t positionType() const noexcept { return positionType_; }
    void setPositionType(std::int32_t t) noexcept { positionType_ = t; }
    bool autoRemoveOnFinish() const noexcept { return autoRemoveOnFinish_; }
    void setAutoRemoveOnFinish(bool v) noexcept { autoRemoveOnFinish_ = v; }
    std::int64_t emitterMode() const noexcept { return emitterMode_; }
    void setEmitterMode(std::int64_t m) noexcept { emitterMode_ = m; }

    // The mode groups share their storage whatever the mode: writing `speed`
    // changes what `rotatePerSecond` reads.
    CGPoint gravity() const noexcept { return mode_.A.gravity; }
    void setGravity(CGPoint g) noexcept { mode_.A.gravity = g; }
    float speed() const noexcept { return mode_.A.speed; }
    void setSpeed(float v) noexcept { mode_.A.speed = v; }
    float speedVar() const noexcept { return mode_.A.speedVar; }
    void setSpeedVar(float v) noexcept { mode_.A.speedVar = v; }
    float tangentialAccel() const noexcept { return mode_.A.tangentialAccel; }
    void setTangentialAccel(float v) noexcept { mode_.A.tangentialAccel = v; }
    float tangentialAccelVar() const noexcept { return mode_.A.tangentialAccelVar; }
    void setTangentialAccelVar(float v) noexcept { mode_.A.tangentialAccelVar = v; }
    float radialAccel() const noexcept { return mode_.A.radialAccel; }
    void setRadialAccel(float v) noexcept { mode_.A.radialAccel = v; }
    float radialAccelVar() const noexcept { return mode_.A.radialAccelVar; }
    void setRadialAccelVar(float v) noexcept { mode_.A.radialAccelVar = v; }
    float startRadius() const noexcept { return mode_.B.startRadius; }
    void setStartRadius(float v) noexcept { mode_.B.startRadius = v; }
    float startRadiusVar() const noexcept { return mode_.B.startRadiusVar; }
    void setStartRadiusVar(float v) noexcept { mode_.B.startRadiusVar = v; }
    float endRadius() const noexcept { return mode_.B.endRadius; }
    void setEndRadius(float v) noexcept { mode_.B.endRadius = v; }
    float endRadiusVar() const noexcept { return mode_.B.endRadiusVar; }
    void setEndRadiusVar(float v) noexcept { mode_.B.endRadiusVar = v; }
    float rotatePerSecond() const noexcept { return mode_.B.rotatePerSecond; }
    void setRotatePerSecond(float v) noexcept { mode_.B.rotatePerSecond = v; }
    float rotatePerSecondVar() const noexcept { return mode_.B.rotatePerSecondVar; }
    void setRotatePerSecondVar(float v) noexcept { mode_.B.rotatePerSecondVar = v; }

protected:
    ~CCParticleSystem() override = default;

    // Makes the pool `count` zeroed records; false when memory runs out.
    bool allocatePool(unsigned long count);
    // Numbers the records' atlas indices 0, 1, 2... over the pool in use.
    void numberRecords();
    // Why the last description failed to load, for the caller's message.
    std::string loadError_;
    // The file whose description is being read, for messages; empty for a
    // dictionary handed in.
    std::string descriptionFile_;

    bool active_ = false;
    float duration_ = 0;
    float elapsed_ = 0;
    CGPoint sourcePosition_;
    CGPoint posVar_;
    float angle_ = 0, angleVar_ = 0;
    std::int64_t emitterMode_ = kCCParticleModeGravity;
    union Mode {
        struct {
            CGPoint gravity;
            float speed, speedVar;
            float tangentialAccel, tangentialAccelVar;
            float radialAccel, radialAccelVar;
        } A;
        struct {
            float startRadius, startRadiusVar;
            float endRadius, endRadiusVar;
            float rotatePerSecond, rotatePerSecondVar;
        } B;
    } mode_{};
    float startSize_ = 0, startSizeVar_ = 0, endSize_ = 0, endSizeVar_ = 0;
    float life_ = 0, lifeVar_ = 0;
    ccColor4F startColor_, startColorVar_, endColor_, endColorVar_;
    float startSpin_ = 0, startSpinVar_ = 0, endSpin_ = 0, endSpinVar_ = 0;
    std::vector<sCCParticle> particles_;
    unsigned long totalParticles_ = 0;
    unsigned long particleCount_ = 0;
    unsigned long allocatedParticles_ = 0;
    float emissionRate_ = 0;
    float emitCounter_ = 0;
    RefPtr<CCTexture2D> texture_;
    ccBlendFunc blendFunc_{GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    bool opacityModifyRGB_ = false;
    std::int32_t positionType_ = kCCPositionTypeFree;
    bool autoRemoveOnFinish_ = false;
    unsigned long particleIdx_ = 0;
    CCParticleBatchNode* batchNode_ = nullptr;
    unsigned long atlasIndex_ = 0;

private:
    void updateBlendFunc();
};
