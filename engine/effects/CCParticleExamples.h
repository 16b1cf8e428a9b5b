#pragma once
// Ready-made effects: quad systems that set their fields in code (gravity
// mode, particles keeping their start size, the image "fire.png" from the
// texture cache, run without a texture when it cannot be loaded). Positions
// follow the window size at the time of creation.
//
//     auto fx = CCParticleExplosion::node();   // 700 particles, emits for 0.1 s
//     fx->setAutoRemoveOnFinish(true);

#include "engine/effects/CCParticleSystemQuad.h"

#define CC_PARTICLE_PRESET(Name)                                                                             \
    class Name : public CCParticleSystemQuad {                                                               \
    public:                                                                                                  \
        CC_CONSTRUCTOR(Name, node)                                                                           \
        static RefPtr<Name> particleWithTotalParticles(unsigned long count) {                                \
            return makeInit<Name>(&Name::initWithTotalParticles, count);                                     \
        }                                                                                                    \
        bool init() override;                                                                                \
        bool initWithTotalParticles(unsigned long count) override;                                           \
    };

CC_PARTICLE_PRESET(CCParticleFireworks)
CC_PARTICLE_PRESET(CCParticleFire)
CC_PARTICLE_PRESET(CCParticleSun)
CC_PARTICLE_PRESET(CCParticleGalaxy)
CC_PARTICLE_PRESET(CCParticleFlower)
CC_PARTICLE_PRESET(CCParticleMeteor)
CC_PARTICLE_PRESET(CCParticleSpiral)
CC_PARTICLE_PRESET(CCParticleExplosion)
CC_PARTICLE_PRESET(CCParticleSmoke)
CC_PARTICLE_PRESET(CCParticleSnow)
CC_PARTICLE_PRESET(CCParticleRain)

#undef CC_PARTICLE_PRESET
