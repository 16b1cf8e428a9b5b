#include "engine/effects/CCParticleExamples.h"

#include "engine/core/ccEngineContext.h"
#include "engine/textures/CCTextureCache.h"

namespace {

enum class Rate { PoolOverLife, PoolOverDuration, Fixed };
enum class Blend { NotSet, Normal, Additive };

// A preset's settings; a position is (fx·W + x, fy·H + y) of the window size.
struct Preset {
    unsigned long pool;
    float duration;
    CGPoint gravity;
    float speed, speedVar, radialAccel, radialAccelVar, tangentialAccel, tangentialAccelVar;
    float angle, angleVar;
    double fx, x, fy, y;
    double varFx, varX, varY;
    float life, lifeVar, startSize, startSizeVar;
    Rate rate;
    float fixedRate;
    ccColor4F startColor, startColorVar, endColor, endColorVar;
    Blend blend;
};

constexpr ccColor4F kNone{0, 0, 0, 0};

constexpr Preset kFireworks{1500,
                            -1,
                            {0, -90},
                            180,
                            50,
                            0,
                            0,
                            0,
                            0,
                            90,
                            20,
                            0.5,
                            0,
                            0.5,
                            0,
                            0,
                            0,
                            0,
                            3.5f,
                            1,
                            8,
                            2,
                            Rate::PoolOverLife,
                            0,
                            {0.5f, 0.5f, 0.5f, 1},
                            {0.5f, 0.5f, 0.5f, 0.1f},
                            {0.1f, 0.1f, 0.1f, 0.2f},
                            {0.1f, 0.1f, 0.1f, 0.2f},
                            Blend::Normal};
constexpr Preset kFire{250,
                       -1,
                       {0, 0},
                       60,
                       20,
                       0,
                       0,
                       0,
                       0,
                       90,
                       10,
                       0.5,
                       0,
                       0,
                       60,
                       0,
                       40,
                       20,
                       3,
                       0.25f,
                       54,
                       10,
                       Rate::PoolOverLife,
                       0,
                       {0.76f, 0.25f, 0.12f, 1},
                       kNone,
                       {0, 0, 0, 1},
                       kNone,
                       Blend::Additive};
constexpr Preset kSun{350,
                      -1,
                      {0, 0},
                      20,
                      5,
                      0,
                      0,
                      0,
                      0,
                      90,
                      360,
                      0.5,
                      0,
                      0.5,
                      0,
                      0,
                      0,
                      0,
                      1,
                      0.5f,
                      30,
                      10,
                      Rate::PoolOverLife,
                      0,
                      {0.76f, 0.25f, 0.12f, 1},
                      kNone,
                      {0, 0, 0, 1},
                      kNone,
                      Blend::NotSet};
constexpr Preset kGalaxy{200,
                         -1,
                         {0, 0},
                         60,
                         10,
                         -80,
                         0,
                         80,
                         0,
                         90,
                         360,
                         0.5,
                         0,
                         0.5,
                         0,
                         0,
                         0,
                         0,
                         4,
                         1,
                         37,
                         10,
                         Rate::PoolOverLife,
                         0,
                         {0.12f, 0.25f, 0.76f, 1},
                         kNone,
                         {0, 0, 0, 1},
                         kNone,
                         Blend::Additive};
constexpr Preset kFlower{250,
                         -1,
                         {0, 0},
                         80,
                         10,
                         -60,
                         0,
                         15,
                         0,
                         90,
                         360,
                         0.5,
                         0,
                         0.5,
                         0,
                         0,
                         0,
                         0,
                         4,
                         1,
                         30,
                         10,
                         Rate::PoolOverLife,
                         0,
                         {0.5f, 0.5f, 0.5f, 1},
                         {0.5f, 0.5f, 0.5f, 0.5f},
                         {0, 0, 0, 1},
                         kNone,
                         Blend::Additive};
constexpr Preset kMeteor{150,
                         -1,
                         {-200, 200},
                         15,
                         5,
                         0,
                         0,
                         0,
                         0,
                         90,
                         360,
                         0.5,
                         0,
                         0.5,
                         0,
                         0,
                         0,
                         0,
                         2,
                         1,
                         60,
                         10,
                         Rate::PoolOverLife,
                         0,
                         {0.2f, 0.4f, 0.7f, 1},
                         {0, 0, 0.2f, 0.1f},
                         {0, 0, 0, 1},
                         kNone,
                         Blend::Additive};
constexpr Preset kSpiral{500,
                         -1,
                         {0, 0},
                         150,
                         0,
                         -380,
                         0,
                         45,
                         0,
                         90,
                         0,
                         0.5,
                         0,
                         0.5,
                         0,
                         0,
                         0,
                         0,
                         12,
                         0,
                         20,
                         0,
                         Rate::PoolOverLife,
                         0,
                         {0.5f, 0.5f, 0.5f, 1},
                         {0.5f, 0.5f, 0.5f, 0},
                         {0.5f, 0.5f, 0.5f, 1},
                         {0.5f, 0.5f, 0.5f, 0},
                         Blend::Normal};
constexpr Preset kExplosion{700,
                            0.1f,
                            {0, 0},
                            70,
                            40,
                            0,
                            0,
                            0,
                            0,
                            90,
                            360,
                            0.5,
                            0,
                            0.5,
                            0,
                            0,
                            0,
                            0,
                            5,
                            2,
                            15,
                            10,
                            Rate::PoolOverDuration,
                            0,
                            {0.7f, 0.1f, 0.2f, 1},
                            {0.5f, 0.5f, 0.5f, 0},
                            {0.5f, 0.5f, 0.5f, 0},
                            {0.5f, 0.5f, 0.5f, 0},
                            Blend::Normal};
constexpr Preset kSmoke{200,
                        -1,
                        {0, 0},
                        25,
                        10,
                        0,
                        0,
                        0,
                        0,
                        90,
                        5,
                        0.5,
                        0,
                        0,
                        0,
                        0,
                        20,
                        0,
                        4,
                        1,
                        60,
                        10,
                        Rate::PoolOverLife,
                        0,
                        {0.8f, 0.8f, 0.8f, 1},
                        {0.02f, 0.02f, 0.02f, 0},
                        {0, 0, 0, 1},
                        kNone,
                        Blend::Normal};
constexpr Preset kSnow{700,
                       -1,
                       {0, -1},
                       5,
                       1,
                       0,
                       1,
                       0,
                       1,
                       -90,
                       5,
                       0.5,
                       0,
                       1,
                       10,
                       0.5,
                       0,
                       0,
                       45,
                       15,
                       10,
                       5,
                       Rate::Fixed,
                       10,
                       {1, 1, 1, 1},
                       kNone,
                       {1, 1, 1, 0},
                       kNone,
                       Blend::Normal};
constexpr Preset kRain{1000,
                       -1,
                       {10, -10},
                       130,
                       30,
                       0,
                       1,
                       0,
                       1,
                       -90,
                       5,
                       0.5,
                       0,
                       1,
                       0,
                       0.5,
                       0,
                       0,
                       4.5f,
                       0,
                       4,
                       2,
                       Rate::Fixed,
                       20,
                       {0.7f, 0.8f, 1, 1},
                       kNone,
                       {0.7f, 0.8f, 1, 0.5f},
                       kNone,
                       Blend::Normal};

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
    const CGSize win = engine::context().winSize;
    s.setPosition(ccp(win.width * p.fx + p.x, win.height * p.fy + p.y));
    s.setPosVar(ccp(win.width * p.varFx + p.varX, p.varY));
    s.setLife(p.life);
    s.setLifeVar(p.lifeVar);
    s.setStartSize(p.startSize);
    s.setStartSizeVar(p.startSizeVar);
    s.setEndSize(kCCParticleStartSizeEqualToEndSize);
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
    const RefPtr<CCTexture2D> texture = CCTextureCache::sharedTextureCache()->addImage("fire.png");
    if (texture) s.setTexture(texture.get());
    if (p.blend != Blend::NotSet) s.setBlendAdditive(p.blend == Blend::Additive);
}

} // namespace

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
