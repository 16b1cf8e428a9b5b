// The emitter without drawing: emission, ageing, the two motion models and
// removal, on a fixed dt with a scripted random source.
#include "engine/effects/CCParticleSystem.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/Random.h"
#include "tests/engine/core/EngineFixture.h"

namespace {

// random() = 2^30 makes every variation factor exactly 0.
long noVariation() {
    return 1L << 30;
}

// Records what the drawing hook is handed.
class RecordingSystem : public CCParticleSystem {
public:
    // Builds through initWithTotalParticles, so n sets the pool size that the pool test later
    // reads back as both totalParticles and allocatedParticles.
    static RefPtr<RecordingSystem> make(unsigned long n) {
        return makeInit<RecordingSystem>(&RecordingSystem::initWithTotalParticles, n);
    }
    // Called for each particle drawn in an update. With one live particle, drawn[k] is its
    // position after update k+1, which is how the single-particle tests index it.
    void updateQuadWithParticle(sCCParticle*, CGPoint p) override { drawn.push_back(p); }
    std::vector<CGPoint> drawn;
};

class ParticleSystemTest : public EngineFixture {
protected:
    // One particle at a time, emitted at the first update, living `life`.
    RefPtr<RecordingSystem> single(float life = 100) {
        // A pool of one and a rate of 1000 per second mean the first update of 0.1 s or more emits
        // the particle. After that the full pool blocks emission for as long as the particle
        // lives.
        auto s = RecordingSystem::make(1);
        s->setDuration(kCCParticleDurationInfinity);
        s->setEmissionRate(1000);
        s->setLife(life);
        s->setEndSize(kCCParticleStartSizeEqualToEndSize);
        s->setPositionType(kCCPositionTypeGrouped);
        return s;
    }
    // Installed for every test in the fixture. A test that builds its own scoped source, as the
    // draw-counting and single-precision tests do, overrides it within that scope.
    platform::ScopedEffectsRandomSource random_{noVariation};
};

TEST_F(ParticleSystemTest, EmitsAtItsRateAndAgesNewParticlesByTheWholeStep) {
    auto s = RecordingSystem::make(10);
    s->setDuration(kCCParticleDurationInfinity);
    s->setEmissionRate(4); // one every 0.25 s
    s->setLife(1);
    // Traced at one particle per 0.25 s. The emission counter goes to 0.375 (one out, 0.125 left),
    // then 0.5 (one out, 0.25 left, which is not above the interval), then 0.625 (two out, the
    // first particle dies). From frame 3 on, births equal deaths, so the count holds at 3.
    const unsigned long expected[] = {1, 2, 3, 3, 3};
    // A new particle is aged by the whole step it was born in: 1 − 0.375 = 0.625, then 0.625 −
    // 0.375 = 0.25.
    const double ttlOfFirst[] = {0.625, 0.25};
    for (int frame = 0; frame < 5; ++frame) {
        s->update(0.375);
        EXPECT_EQ(s->particleCount(), expected[frame]) << "frame " << frame;
        EXPECT_EQ(s->particleIdx(), expected[frame]);
        if (frame < 2) {
            EXPECT_DOUBLE_EQ(s->particles()[0].timeToLive, ttlOfFirst[frame]);
        }
    }
}

TEST_F(ParticleSystemTest, ALargeStepEmitsNoMoreThanTheFreeSlots) {
    auto s = RecordingSystem::make(3);
    s->setDuration(kCCParticleDurationInfinity);
    // 100 per second over 1 s would ask for 100 particles; emission stops at the pool size of 3.
    s->setEmissionRate(100);
    s->setLife(10);
    s->update(1.0);
    EXPECT_EQ(s->particleCount(), 3u);
    EXPECT_TRUE(s->isFull());
    EXPECT_FALSE(s->addParticle());
}

TEST_F(ParticleSystemTest, DurationStopsEmissionAndLiveParticlesRunOn) {
    auto s = RecordingSystem::make(10);
    s->setDuration(0.5f);
    s->setEmissionRate(4);
    s->setLife(1);
    s->update(0.375);
    EXPECT_TRUE(s->isActive());
    s->update(0.375); // elapsed 0.75 > 0.5
    EXPECT_FALSE(s->isActive());
    // The update that passes the duration still emits its particle before the system goes
    // inactive, hence 2. The first particle dies at the next step (0.25 − 0.375), and the second
    // one step later.
    EXPECT_EQ(s->particleCount(), 2u);
    s->update(0.375);
    EXPECT_EQ(s->particleCount(), 1u);
    s->update(0.375);
    EXPECT_EQ(s->particleCount(), 0u);
    // resetSystem makes the system emit again on its next update.
    s->resetSystem();
    s->update(0.375);
    EXPECT_EQ(s->particleCount(), 1u);
}

TEST_F(ParticleSystemTest, AParticleOfNoLifeDiesUndrawnInItsFirstUpdate) {
    auto s = single(0);
    // Born with a timeToLive of 0 and aged by 0.1, it is removed before the drawing hook would
    // run.
    s->update(0.1);
    EXPECT_EQ(s->particleCount(), 0u);
    EXPECT_TRUE(s->drawn.empty());
}

TEST_F(ParticleSystemTest, GravityModeAgainstHandComputedSteps) {
    auto s = single();
    s->setAngle(0);
    s->setSpeed(10);
    s->setGravity(ccp(0, -10));
    // dir (10, 0) + (0, -10)·dt per step, pos += dir·dt.
    s->update(0.5);
    // First step: dir becomes (10, −5) and pos (5, −2.5). Second step: dir becomes (10, −10) and
    // pos 5 + 5 = 10, −2.5 − 5 = −7.5. The velocity changes before the position within each step.
    ASSERT_EQ(s->drawn.size(), 1u);
    EXPECT_DOUBLE_EQ(s->drawn[0].x, 5);
    EXPECT_DOUBLE_EQ(s->drawn[0].y, -2.5);
    s->update(0.5);
    EXPECT_DOUBLE_EQ(s->drawn[1].x, 10);
    EXPECT_DOUBLE_EQ(s->drawn[1].y, -7.5);
}

TEST_F(ParticleSystemTest, RadialAccelerationPushesAlongThePosition) {
    auto s = single();
    s->setSourcePosition(ccp(3, 4));
    s->setRadialAccel(10);
    s->update(0.5);
    // radial (0.6, 0.8)·10·0.5 = dir (3, 4); pos (3, 4) + dir·0.5.
    EXPECT_NEAR(s->drawn[0].x, 4.5, 1e-9);
    EXPECT_NEAR(s->drawn[0].y, 6.0, 1e-9);
}

TEST_F(ParticleSystemTest, RadiusModeCirclesAndShrinksTheRadius) {
    auto s = single(10);
    s->setEmitterMode(kCCParticleModeRadius);
    s->setStartRadius(10);
    s->setEndRadius(0); // −1 per second over a life of 10
    s->setRotatePerSecond(90);
    // After one second the radius is 9 and the angle a quarter turn from 0, drawn at (0, −9).
    // After two seconds the radius is 8 and the angle a half turn, drawn at (8, 0). The point sits
    // at the radius, opposite the direction of the angle.
    s->update(1);
    EXPECT_FLOAT_EQ(s->particles()[0].mode.B.angularSpeed, 90 * 0.017453292f) << "radians per second";
    EXPECT_NEAR(s->drawn[0].x, 0, 1e-5);
    EXPECT_NEAR(s->drawn[0].y, -9, 1e-5);
    s->update(1);
    EXPECT_NEAR(s->drawn[1].x, 8, 1e-5);
    EXPECT_NEAR(s->drawn[1].y, 0, 1e-5);
}

TEST_F(ParticleSystemTest, ModeGroupsShareTheirStorage) {
    auto s = RecordingSystem::make(1);
    // Gravity mode's speed and radius mode's rotatePerSecond are the same storage, so setting one
    // mode's parameter overwrites the other mode's value.
    s->setSpeed(42);
    EXPECT_EQ(s->rotatePerSecond(), 42.0f);
}

TEST_F(ParticleSystemTest, FreeParticlesStayInTheWorldWhenTheEmitterMoves) {
    auto s = single();
    s->setPositionType(kCCPositionTypeFree);
    s->setPosition(ccp(100, 0));
    s->update(0.5);
    s->setPosition(ccp(150, 0));
    s->update(0.5);
    // The particle keeps its world x of 100 and is drawn relative to the emitter's new x of 150:
    // 100 − 150 = −50.
    EXPECT_DOUBLE_EQ(s->drawn[1].x, -50);
}

TEST_F(ParticleSystemTest, RandomDrawsPerParticleFollowTheFixedOrder) {
    struct Case {
        std::int64_t mode;
        float endSize;
        float endRadius;
        int draws;
    } cases[] = {
        {kCCParticleModeGravity, kCCParticleStartSizeEqualToEndSize, 0, 18},
        {kCCParticleModeGravity, 5, 0, 19},
        {kCCParticleModeRadius, kCCParticleStartSizeEqualToEndSize, kCCParticleStartRadiusEqualToEndRadius,
         18},
    };
    // Each case gets new counting sources that replace the fixture's for that iteration. single()
    // emits one particle in the update, so each count is draws per particle. An end size other
    // than the equal-to-start marker adds one draw (19). Radius mode with the equal-radius marker
    // draws as many times as gravity mode does.
    for (const Case& c : cases) {
        int draws = 0;
        platform::ScopedEffectsRandomSource counting([&draws] {
            ++draws;
            return noVariation();
        });
        int gameDraws = 0;
        platform::ScopedRandomSource game([&gameDraws] {
            ++gameDraws;
            return 0L;
        });
        auto s = single();
        s->setEmitterMode(c.mode);
        s->setEndSize(c.endSize);
        s->setEndRadius(c.endRadius);
        s->update(0.1);
        EXPECT_EQ(draws, c.draws) << "mode " << c.mode << " endSize " << c.endSize;
        EXPECT_EQ(gameDraws, 0) << "the game's own sequence moved";
    }
}

TEST_F(ParticleSystemTest, VariationsAreDrawnInSinglePrecision) {
    // random() = 0 gives r = −1 exactly; 2^31 − 1 gives the float below 1.
    platform::ScopedEffectsRandomSource low([] { return 0L; });
    auto s = single();
    s->setLife(2);
    s->setLifeVar(0.5f);
    s->setStartColor(ccc4f(0.5f, 0.5f, 0.5f, 1));
    // With r = −1, red is 0.5 + 1·(−1) = −0.5 before the clamp.
    s->setStartColorVar(ccc4f(1, 0, 0, 0));
    s->update(0.5);
    EXPECT_DOUBLE_EQ(s->particles()[0].timeToLive, 1.0); // 2 − 0.5, aged by 0.5
    EXPECT_EQ(s->particles()[0].color.r, 0.0f);          // clamped
}

TEST_F(ParticleSystemTest, AutoRemovedSystemOutlivesItsOwnUpdate) {
    auto parent = CCNode::node();
    CCParticleSystem* raw = nullptr;
    {
        auto s = single(0.25f);
        s->setDuration(0.1f);
        s->setAutoRemoveOnFinish(true);
        parent->addChild(s.get());
        raw = s.get();
    }
    scheduler->unscheduleAll(); // only the parent holds it now
    // This step passes the 0.1 s duration and still emits the one particle, aged to 0.25 − 0.125 =
    // 0.125.
    raw->update(0.125);
    EXPECT_EQ(parent->children()->count(), 1u);
    raw->update(0.25); // the last particle dies: removed from the parent, freed after the update
    // raw must not be used past this point: the parent held the last reference.
    EXPECT_EQ(parent->children()->count(), 0u);
}

TEST_F(ParticleSystemTest, AutoRemoveThroughTheScheduler) {
    auto parent = CCNode::node();
    // With the parent running, the added system is scheduled, so frames() drives its updates.
    // onExit at the end balances this call.
    parent->onEnter();
    {
        auto s = single(0.25f);
        s->setDuration(0.1f);
        s->setAutoRemoveOnFinish(true);
        parent->addChild(s.get());
    }
    // 0.375 s in all outlasts the 0.1 s duration and the particle's 0.25 s life, which ends at the
    // second frame.
    frames(3, 0.125);
    EXPECT_EQ(parent->children()->count(), 0u);
    parent->onExit();
}

TEST_F(ParticleSystemTest, BasePoolNeverGrows) {
    auto s = RecordingSystem::make(4);
    // A request above the allocated pool is ignored. A smaller one lowers the count in use, but
    // the allocation stays at 4.
    s->setTotalParticles(100);
    EXPECT_EQ(s->totalParticles(), 4u);
    s->setTotalParticles(2);
    EXPECT_EQ(s->totalParticles(), 2u);
    EXPECT_EQ(s->allocatedParticles(), 4u);
}

TEST_F(ParticleSystemTest, BlendFollowsTheSettings) {
    auto s = RecordingSystem::make(1);
    s->setBlendAdditive(true);
    EXPECT_TRUE(s->blendAdditive());
    s->setBlendAdditive(false);
    // Turning additive off gives the blend function ONE, ONE_MINUS_SRC_ALPHA.
    EXPECT_EQ(s->blendFunc().src, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(s->blendFunc().dst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));
}

} // namespace
