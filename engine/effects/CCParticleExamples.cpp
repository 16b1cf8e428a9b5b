/*
 * Defines eleven ready-made particle systems as tables of settings applied to a
 * CCParticleSystemQuad. Each Preset holds plain numbers, and apply copies them onto a system once
 * its pool has been made, turning window-relative positions into points with the window size of
 * that moment and deriving the emission rate from the system's actual pool. The macro gives each
 * preset class an init that uses the preset's own pool and an initWithTotalParticles that accepts
 * any pool, so the same settings serve a larger or smaller pool.
 */
#include "engine/effects/CCParticleExamples.h"

#include "engine/core/ccEngineContext.h"
#include "engine/textures/CCTextureCache.h"

namespace {

// How apply derives particles per second: the pool over one life, so emission keeps pace with
// particles dying; the pool over the emitter's duration, so the whole pool comes out in one burst;
// or fixedRate as given.
enum class Rate { PoolOverLife, PoolOverDuration, Fixed };
// NotSet leaves the system's blending as it is; the other two call setBlendAdditive with false or
// true.
enum class Blend { NotSet, Normal, Additive };

// A preset's settings. A field a preset leaves out keeps the default here:
// no gravity, speed, acceleration, variance or colour, particles that live
// for ever (duration −1), emitted at pool / life, placed at the window's
// centre and blended normally.
struct Preset {
    // Read only by init; initWithTotalParticles(count) uses count instead.
    unsigned long pool = 0;
    float duration = kCCParticleDurationInfinity;
    CGPoint gravity{0, 0};
    float speed = 0, speedVar = 0;
    float radialAccel = 0, radialAccelVar = 0;
    float tangentialAccel = 0, tangentialAccelVar = 0;
    float angle = 0, angleVar = 0;
    // The node's position, (fx·W + x, fy·H + y) of the window size W × H.
    double fx = 0.5, x = 0, fy = 0.5, y = 0;
    // The position variance, (varFx·W + varX, varY).
    double varFx = 0, varX = 0, varY = 0;
    float life = 0, lifeVar = 0;
    float startSize = 0, startSizeVar = 0;
    Rate rate = Rate::PoolOverLife;
    float fixedRate = 0; // particles a second, with Rate::Fixed
    ccColor4F startColor{0, 0, 0, 0}, startColorVar{0, 0, 0, 0};
    ccColor4F endColor{0, 0, 0, 0}, endColorVar{0, 0, 0, 0};
    Blend blend = Blend::Normal;
};

constexpr ccColor4F kOpaqueBlack{0, 0, 0, 1};
constexpr ccColor4F kOpaqueGrey{0.5f, 0.5f, 0.5f, 1};
// A variance of 0.5 in each colour channel and none in alpha.
constexpr ccColor4F kGreyVariance{0.5f, 0.5f, 0.5f, 0};

// Fireworks: 1500 / 3.5 ≈ 428.6 particles a second at angle 90 ± 20, under gravity −90 in y.
constexpr Preset kFireworks{.pool = 1500,
                            .gravity = {0, -90},
                            .speed = 180,
                            .speedVar = 50,
                            .angle = 90,
                            .angleVar = 20,
                            .life = 3.5f,
                            .lifeVar = 1,
                            .startSize = 8,
                            .startSizeVar = 2,
                            .startColor = kOpaqueGrey,
                            .startColorVar = {0.5f, 0.5f, 0.5f, 0.1f},
                            .endColor = {0.1f, 0.1f, 0.1f, 0.2f},
                            .endColorVar = {0.1f, 0.1f, 0.1f, 0.2f}};
// Fire: placed 60 above the bottom centre, (240, 60) in a 480 × 320 window, with position variance
// (40, 20); 250 / 3 ≈ 83.3 particles a second, blended additively.
constexpr Preset kFire{.pool = 250,
                       .speed = 60,
                       .speedVar = 20,
                       .angle = 90,
                       .angleVar = 10,
                       .fy = 0,
                       .y = 60,
                       .varX = 40,
                       .varY = 20,
                       .life = 3,
                       .lifeVar = 0.25f,
                       .startSize = 54,
                       .startSizeVar = 10,
                       .startColor = {0.76f, 0.25f, 0.12f, 1},
                       .endColor = kOpaqueBlack,
                       .blend = Blend::Additive};
// Sun: 350 / 1 = 350 particles a second from the window centre; its blending is left as
// initWithTotalParticles set it.
constexpr Preset kSun{.pool = 350,
                      .speed = 20,
                      .speedVar = 5,
                      .angle = 90,
                      .angleVar = 360,
                      .life = 1,
                      .lifeVar = 0.5f,
                      .startSize = 30,
                      .startSizeVar = 10,
                      .startColor = {0.76f, 0.25f, 0.12f, 1},
                      .endColor = kOpaqueBlack,
                      .blend = Blend::NotSet};
// Galaxy: 200 / 4 = 50 particles a second, with radial −80 and tangential +80 acceleration.
constexpr Preset kGalaxy{.pool = 200,
                         .speed = 60,
                         .speedVar = 10,
                         .radialAccel = -80,
                         .tangentialAccel = 80,
                         .angle = 90,
                         .angleVar = 360,
                         .life = 4,
                         .lifeVar = 1,
                         .startSize = 37,
                         .startSizeVar = 10,
                         .startColor = {0.12f, 0.25f, 0.76f, 1},
                         .endColor = kOpaqueBlack,
                         .blend = Blend::Additive};
// Flower: 250 / 4 = 62.5 particles a second, with a start-colour variance of 0.5 in every channel
// including alpha.
constexpr Preset kFlower{.pool = 250,
                         .speed = 80,
                         .speedVar = 10,
                         .radialAccel = -60,
                         .tangentialAccel = 15,
                         .angle = 90,
                         .angleVar = 360,
                         .life = 4,
                         .lifeVar = 1,
                         .startSize = 30,
                         .startSizeVar = 10,
                         .startColor = kOpaqueGrey,
                         .startColorVar = {0.5f, 0.5f, 0.5f, 0.5f},
                         .endColor = kOpaqueBlack,
                         .blend = Blend::Additive};
// Meteor: 150 / 2 = 75 particles a second under gravity (−200, 200).
constexpr Preset kMeteor{.pool = 150,
                         .gravity = {-200, 200},
                         .speed = 15,
                         .speedVar = 5,
                         .angle = 90,
                         .angleVar = 360,
                         .life = 2,
                         .lifeVar = 1,
                         .startSize = 60,
                         .startSizeVar = 10,
                         .startColor = {0.2f, 0.4f, 0.7f, 1},
                         .startColorVar = {0, 0, 0.2f, 0.1f},
                         .endColor = kOpaqueBlack,
                         .blend = Blend::Additive};
constexpr Preset kSpiral{.pool = 500,
                         .speed = 150,
                         .radialAccel = -380,
                         .tangentialAccel = 45,
                         .angle = 90,
                         .life = 12,
                         .startSize = 20,
                         .startColor = kOpaqueGrey,
                         .startColorVar = kGreyVariance,
                         .endColor = kOpaqueGrey,
                         .endColorVar = kGreyVariance};
// Explosion: emits for 0.1 only, at 700 / 0.1 = 7000 particles a second, so the whole pool leaves
// at once and then lives 5 ± 2.
constexpr Preset kExplosion{.pool = 700,
                            .duration = 0.1f,
                            .speed = 70,
                            .speedVar = 40,
                            .angle = 90,
                            .angleVar = 360,
                            .life = 5,
                            .lifeVar = 2,
                            .startSize = 15,
                            .startSizeVar = 10,
                            .rate = Rate::PoolOverDuration,
                            .startColor = {0.7f, 0.1f, 0.2f, 1},
                            .startColorVar = kGreyVariance,
                            .endColor = kGreyVariance,
                            .endColorVar = kGreyVariance};
// Smoke: at the bottom centre, (240, 0) in a 480 × 320 window, with position variance (20, 0); 200
// / 4 = 50 particles a second.
constexpr Preset kSmoke{.pool = 200,
                        .speed = 25,
                        .speedVar = 10,
                        .angle = 90,
                        .angleVar = 5,
                        .fy = 0,
                        .varX = 20,
                        .life = 4,
                        .lifeVar = 1,
                        .startSize = 60,
                        .startSizeVar = 10,
                        .startColor = {0.8f, 0.8f, 0.8f, 1},
                        .startColorVar = {0.02f, 0.02f, 0.02f, 0},
                        .endColor = kOpaqueBlack};
// Snow: at (240, 330) in a 480 × 320 window, 10 above the top edge; varFx 0.5 makes the position
// variance (240, 0), half the width on each side; a fixed 10 particles a second whatever the pool,
// at angle −90 where the others use 90.
constexpr Preset kSnow{.pool = 700,
                       .gravity = {0, -1},
                       .speed = 5,
                       .speedVar = 1,
                       .radialAccelVar = 1,
                       .tangentialAccelVar = 1,
                       .angle = -90,
                       .angleVar = 5,
                       .fy = 1,
                       .y = 10,
                       .varFx = 0.5,
                       .life = 45,
                       .lifeVar = 15,
                       .startSize = 10,
                       .startSizeVar = 5,
                       .rate = Rate::Fixed,
                       .fixedRate = 10,
                       .startColor = {1, 1, 1, 1},
                       .endColor = {1, 1, 1, 0}};
// Rain: like Snow but on the top edge itself, (240, 320) in a 480 × 320 window, and a fixed 20
// particles a second.
constexpr Preset kRain{.pool = 1000,
                       .gravity = {10, -10},
                       .speed = 130,
                       .speedVar = 30,
                       .radialAccelVar = 1,
                       .tangentialAccelVar = 1,
                       .angle = -90,
                       .angleVar = 5,
                       .fy = 1,
                       .varFx = 0.5,
                       .life = 4.5f,
                       .startSize = 4,
                       .startSizeVar = 2,
                       .rate = Rate::Fixed,
                       .fixedRate = 20,
                       .startColor = {0.7f, 0.8f, 1, 1},
                       .endColor = {0.7f, 0.8f, 1, 0.5f}};

// Sets every emitter field from the preset, so the system keeps nothing of its earlier settings
// except its blending when blend is NotSet and its texture when the image does not load.
void apply(CCParticleSystemQuad& s, const Preset& p) {
    s.setDuration(p.duration);
    s.setEmitterMode(kCCParticleModeGravity);
    s.setGravity(p.gravity);
    s.setSpeed(p.speed);
    s.setSpeedVar(p.speedVar);
    s.setRadialAccel(p.radialAccel);
    s.setRadialAccelVar(p.radialAccelVar);
    s.setTangentialAccel(p.tangentialAccel);
    s.setTangentialAccelVar(p.tangentialAccelVar);
    s.setAngle(p.angle);
    s.setAngleVar(p.angleVar);
    // The window size is read once here; a later change of window size does not move the system.
    const CGSize win = engine::context().winSize;
    s.setPosition(ccp(win.width * p.fx + p.x, win.height * p.fy + p.y));
    // The x variance scales with the width; the y variance is absolute.
    s.setPosVar(ccp(win.width * p.varFx + p.varX, p.varY));
    s.setLife(p.life);
    s.setLifeVar(p.lifeVar);
    s.setStartSize(p.startSize);
    s.setStartSizeVar(p.startSizeVar);
    s.setEndSize(kCCParticleStartSizeEqualToEndSize);
    // The system's own pool, not p.pool: Fire made with initWithTotalParticles(500) emits 500 / 3
    // ≈ 166.7 particles a second.
    const auto pool = static_cast<float>(s.totalParticles());
    switch (p.rate) {
    case Rate::PoolOverLife:
        s.setEmissionRate(pool / p.life);
        break;
    case Rate::PoolOverDuration:
        s.setEmissionRate(pool / p.duration);
        break;
    case Rate::Fixed:
        s.setEmissionRate(p.fixedRate);
        break;
    }
    s.setStartColor(p.startColor);
    s.setStartColorVar(p.startColorVar);
    s.setEndColor(p.endColor);
    s.setEndColorVar(p.endColorVar);
    // Loaded through the shared cache; when it fails, the system keeps the texture it had.
    const RefPtr<CCTexture2D> texture = CCTextureCache::sharedTextureCache()->addImage("fire.png");
    if (texture) s.setTexture(texture.get());
    if (p.blend != Blend::NotSet) s.setBlendAdditive(p.blend == Blend::Additive);
}

} // namespace

// Name must be a class that declares init and initWithTotalParticles; settings is one of the
// Preset constants above.
#define CC_PARTICLE_PRESET_DEFINE(Name, settings)                                                            \
    bool Name::init() {                                                                                      \
        return initWithTotalParticles(settings.pool);                                                        \
    }                                                                                                        \
    bool Name::initWithTotalParticles(unsigned long count) {                                                 \
        if (!CCParticleSystemQuad::initWithTotalParticles(count)) return false;                              \
        apply(*this, settings);                                                                              \
        return true;                                                                                         \
    }

CC_PARTICLE_PRESET_DEFINE(CCParticleFireworks, kFireworks)
CC_PARTICLE_PRESET_DEFINE(CCParticleFire, kFire)
CC_PARTICLE_PRESET_DEFINE(CCParticleSun, kSun)
CC_PARTICLE_PRESET_DEFINE(CCParticleGalaxy, kGalaxy)
CC_PARTICLE_PRESET_DEFINE(CCParticleFlower, kFlower)
CC_PARTICLE_PRESET_DEFINE(CCParticleMeteor, kMeteor)
CC_PARTICLE_PRESET_DEFINE(CCParticleSpiral, kSpiral)
CC_PARTICLE_PRESET_DEFINE(CCParticleExplosion, kExplosion)
CC_PARTICLE_PRESET_DEFINE(CCParticleSmoke, kSmoke)
CC_PARTICLE_PRESET_DEFINE(CCParticleSnow, kSnow)
CC_PARTICLE_PRESET_DEFINE(CCParticleRain, kRain)
