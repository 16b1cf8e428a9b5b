// CPU per frame of one quad particle system of 10,000 particles, against a
// flat loop doing the same work, in one run on the headless engine host.
//
// - BM_ParticleEngineCPU: `update` of a CCParticleSystemQuad at 60 frames
//   per second: births at the emission rate, every live particle aged,
//   moved in gravity mode (gravity, radial and tangential acceleration),
//   recoloured, resized and spun, its quad written, and the live quads
//   uploaded to the system's vertex buffer.
// - BM_ParticleFloorCPU: the same maths in the same precision on a flat
//   array of particles (births with the same random draws in the same order,
//   deaths by moving the last live particle into the gap), the same quads,
//   and one upload of the live quads to a vertex buffer.
//
// Both start from the same seed and are warmed up for five seconds, so each
// frame ages a full pool of 10,000 particles and replaces the ~85 that die. A table
// at the end gives both medians and engine ÷ floor.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <GLES2/gl2.h>

#include "bench/BenchMain.h"
#include "engine/effects/CCParticleSystemQuad.h"
#include "engine/host/EngineHost.h"
#include "engine/textures/CCTexture2D.h"
#include "platform/core/Random.h"

namespace {

// Pool size of both sides; unsigned long so the closing table prints it with %lu.
constexpr unsigned long kParticles = 10000;
// One frame at 60 per second, in seconds: the dt of every step on both sides.
constexpr double kFrame = 1.0 / 60;
constexpr unsigned kSeed = 1234;
// Five seconds: births then outrun deaths, so every frame starts with a full pool.
constexpr int kWarmUpFrames = 300;

// The effect both sides run: a fountain that fills its pool.
struct Effect {
    // Lives of 2 s on average at 6000 births a second ask for about 12,000 live particles, more
    // than the pool's 10,000, so births only refill it.
    float life = 2, lifeVar = 0.5f;
    float emissionRate = 6000;
    CGPoint sourcePosition{0, 0}, posVar{20, 5};
    float angle = 90, angleVar = 20;
    CGPoint gravity{0, -120};
    float speed = 180, speedVar = 40;
    float radialAccel = 10, radialAccelVar = 5;
    float tangentialAccel = 15, tangentialAccelVar = 10;
    float startSize = 24, startSizeVar = 8, endSize = 6, endSizeVar = 2;
    float startSpin = 0, startSpinVar = 90, endSpin = 180, endSpinVar = 90;
    ccColor4F startColor{1, 0.6f, 0.2f, 1}, startColorVar{0.1f, 0.1f, 0.1f, 0};
    ccColor4F endColor{0.2f, 0.2f, 1, 0}, endColorVar{0.1f, 0.1f, 0.1f, 0};
};
const Effect kEffect;

// Starts one headless engine host; on failure `host` stays empty and `error` holds the reason,
// which each benchmark reports when it skips.
struct Engine {
    std::unique_ptr<host::EngineHost> host;
    std::string error;

    Engine() {
        host = host::EngineHost::start({.backend = "headless",
                                        .device = platform::findDeviceProfile("tablet-1x"),
                                        .retina = host::Retina::Off},
                                       &error);
    }
};

// Both benchmarks share the one host, created on first use.
Engine& theEngine() {
    static Engine* engine = new Engine(); // lives to the end, with its GL objects
    return *engine;
}

// A 4 × 4 RGBA8888 texture for the engine system; the floor draws no texture.
RefPtr<CCTexture2D> particleTexture() {
    const std::uint8_t white[4 * 4 * 4] = {255};
    auto texture = makeRef<CCTexture2D>();
    texture->initWithData(white, CCPixelFormatRGBA8888, 4, 4, CGSizeMake(4, 4));
    return texture;
}

// Copies every field of kEffect into the engine's setters so both sides run one effect; infinite
// duration keeps it emitting for the whole run.
RefPtr<CCParticleSystemQuad> engineSystem(CCTexture2D* texture) {
    auto s = CCParticleSystemQuad::particleWithTotalParticles(kParticles);
    const Effect& e = kEffect;
    s->setDuration(kCCParticleDurationInfinity);
    s->setLife(e.life);
    s->setLifeVar(e.lifeVar);
    s->setEmissionRate(e.emissionRate);
    s->setSourcePosition(e.sourcePosition);
    s->setPosVar(e.posVar);
    s->setAngle(e.angle);
    s->setAngleVar(e.angleVar);
    s->setGravity(e.gravity);
    s->setSpeed(e.speed);
    s->setSpeedVar(e.speedVar);
    s->setRadialAccel(e.radialAccel);
    s->setRadialAccelVar(e.radialAccelVar);
    s->setTangentialAccel(e.tangentialAccel);
    s->setTangentialAccelVar(e.tangentialAccelVar);
    s->setStartSize(e.startSize);
    s->setStartSizeVar(e.startSizeVar);
    s->setEndSize(e.endSize);
    s->setEndSizeVar(e.endSizeVar);
    s->setStartSpin(e.startSpin);
    s->setStartSpinVar(e.startSpinVar);
    s->setEndSpin(e.endSpin);
    s->setEndSpinVar(e.endSpinVar);
    s->setStartColor(e.startColor);
    s->setStartColorVar(e.startColorVar);
    s->setEndColor(e.endColor);
    s->setEndColorVar(e.endColorVar);
    s->setPositionType(kCCPositionTypeGrouped);
    s->setTexture(texture);
    return s;
}

void BM_ParticleEngineCPU(benchmark::State& state) {
    Engine& engine = theEngine();
    if (!engine.host) {
        state.SkipWithError(("no engine GL context: " + engine.error).c_str());
        return;
    }
    const RefPtr<CCTexture2D> texture = particleTexture();
    // Seeded before the system is built, with the seed the floor gives ::srandom before its first
    // birth.
    platform::effectsSrandom(kSeed);
    const RefPtr<CCParticleSystemQuad> system = engineSystem(texture.get());
    // Warm-up outside the timed loop: 300 frames of 1/60 s is five seconds, past the longest life
    // of about 2.5 s, so timing starts with a full pool that has already seen deaths.
    for (int i = 0; i < kWarmUpFrames; ++i)
        system->update(kFrame);
    for (auto _ : state) {
        system->update(kFrame);
        // Reading particleIdx keeps the update's result in use.
        benchmark::DoNotOptimize(system->particleIdx());
    }
    // Read once after the loop, so it shows the pool's fill at the end.
    state.counters["particles"] = static_cast<double>(system->particleCount());
}

// ---- the floor -------------------------------------------------------------------------------

struct Particle {
    // Positions and velocities in double, the rest in float; timeToLive counts down in seconds.
    double x, y, dirX, dirY;
    ccColor4F color, deltaColor;
    float size, deltaSize, rotation, deltaRotation;
    float radialAccel, tangentialAccel;
    double timeToLive;
};

// ::random() gives 0 to 2^31 − 1; times 2^-30 that is 0 to just under 2, so each draw lies in [−1,
// 1).
float draw() {
    return static_cast<float>(::random()) * 0x1p-30f - 1.0f;
}

// x plus up to ±v: vary(2, 0.5) lies between 1.5 and just under 2.5.
float vary(float x, float v) {
    return x + v * draw();
}

float clamp01(float v) {
    return std::min(std::max(v, 0.0f), 1.0f);
}

// Negatives and NaN give 0, values at or above 255 give 255, the rest are truncated: 127.9 gives
// 127.
GLubyte toByte(double v) {
    if (!(v > 0)) return 0;
    if (v >= 255) return 255;
    return static_cast<GLubyte>(v);
}

// The draws of one birth, in the engine's order.
void born(Particle& p) {
    // Each vary or draw takes one random value, so the order of these lines decides which value
    // feeds which property; reordering them changes every particle.
    const Effect& e = kEffect;
    p.timeToLive = std::max(0.0f, vary(e.life, e.lifeVar));
    p.x = e.sourcePosition.x + e.posVar.x * static_cast<double>(draw());
    p.y = e.sourcePosition.y + e.posVar.y * static_cast<double>(draw());
    const ccColor4F start{
        clamp01(vary(e.startColor.r, e.startColorVar.r)), clamp01(vary(e.startColor.g, e.startColorVar.g)),
        clamp01(vary(e.startColor.b, e.startColorVar.b)), clamp01(vary(e.startColor.a, e.startColorVar.a))};
    const ccColor4F end{
        clamp01(vary(e.endColor.r, e.endColorVar.r)), clamp01(vary(e.endColor.g, e.endColorVar.g)),
        clamp01(vary(e.endColor.b, e.endColorVar.b)), clamp01(vary(e.endColor.a, e.endColorVar.a))};
    const double ttl = p.timeToLive;
    p.color = start;
    // Deltas are per second, so after ttl seconds each value reaches its end: start alpha 1, end 0
    // and ttl 2 give −0.5 a second.
    p.deltaColor = {static_cast<float>((end.r - start.r) / ttl), static_cast<float>((end.g - start.g) / ttl),
                    static_cast<float>((end.b - start.b) / ttl), static_cast<float>((end.a - start.a) / ttl)};
    const float startSize = std::max(0.0f, vary(e.startSize, e.startSizeVar));
    p.size = startSize;
    // Start size 24 and end size 6 with ttl 2 give −9 a second; both sizes are clamped at zero
    // first.
    p.deltaSize = static_cast<float>((std::max(0.0f, vary(e.endSize, e.endSizeVar)) - startSize) / ttl);
    const float startSpin = vary(e.startSpin, e.startSpinVar), endSpin = vary(e.endSpin, e.endSpinVar);
    p.rotation = startSpin;
    p.deltaRotation = static_cast<float>((endSpin - startSpin) / ttl);
    const float a = vary(e.angle, e.angleVar) * 0.017453292f;
    const float s = vary(e.speed, e.speedVar);
    // Angle and speed become one velocity, kept in dirX and dirY.
    p.dirX = std::cos(a) * s;
    p.dirY = std::sin(a) * s;
    p.radialAccel = vary(e.radialAccel, e.radialAccelVar);
    p.tangentialAccel = vary(e.tangentialAccel, e.tangentialAccelVar);
}

// Live particles are packed in the first `count` slots with their quads at the same indices; the
// GL buffer is made in the constructor and deleted in the destructor, so a GL context must exist
// first.
struct Floor {
    std::vector<Particle> particles = std::vector<Particle>(kParticles);
    std::vector<ccV3F_C4B_T2F_Quad> quads = std::vector<ccV3F_C4B_T2F_Quad>(kParticles);
    std::size_t count = 0;
    // Seconds not yet spent on births; it grows only while the pool has room.
    float emitCounter = 0;
    GLuint buffer = 0;

    Floor() { glGenBuffers(1, &buffer); }
    ~Floor() { glDeleteBuffers(1, &buffer); }

    void step(double dt) {
        const float rate = 1.0f / kEffect.emissionRate;
        // With dt 1/60 and rate 1/6000 the counter gains 0.0167 a frame and each birth spends
        // 0.000167, so about 100 births fit in a frame while slots are free; at a full pool the
        // leftover is kept, not grown.
        if (count < kParticles) emitCounter = static_cast<float>(emitCounter + dt);
        while (count < kParticles && emitCounter > rate) {
            born(particles[count++]);
            emitCounter -= rate;
        }
        const CGPoint gravity = kEffect.gravity;
        std::size_t i = 0;
        while (i < count) {
            Particle& p = particles[i];
            p.timeToLive -= dt;
            // Dead at zero or below: the last live particle is copied into the gap and `count`
            // drops, while i stays, so the moved particle is aged in this same pass; slot order is
            // not kept.
            if (!(p.timeToLive > 0)) {
                p = particles[--count];
                continue;
            }
            double rx = 0, ry = 0;
            // The radial direction is the unit vector from the origin to the particle; at the
            // origin it stays zero instead of dividing by zero.
            if (p.x != 0 || p.y != 0) {
                const double k = 1.0 / std::sqrt(static_cast<float>(p.x * p.x + p.y * p.y));
                rx = p.x * k;
                ry = p.y * k;
            }
            // Tangential acceleration acts along (−ry, rx), the radial direction turned a quarter
            // turn.
            const double ax = gravity.x + rx * p.radialAccel + -ry * p.tangentialAccel;
            const double ay = gravity.y + ry * p.radialAccel +
                              static_cast<double>(static_cast<float>(rx)) * p.tangentialAccel;
            // Velocity first, then position moved with the new velocity.
            p.dirX += ax * dt;
            p.dirY += ay * dt;
            p.x += p.dirX * dt;
            p.y += p.dirY * dt;
            p.color.r = static_cast<float>(p.color.r + p.deltaColor.r * dt);
            p.color.g = static_cast<float>(p.color.g + p.deltaColor.g * dt);
            p.color.b = static_cast<float>(p.color.b + p.deltaColor.b * dt);
            p.color.a = static_cast<float>(p.color.a + p.deltaColor.a * dt);
            p.size = std::max(0.0f, static_cast<float>(p.size + p.deltaSize * dt));
            p.rotation = static_cast<float>(p.rotation + p.deltaRotation * dt);

            ccV3F_C4B_T2F_Quad& q = quads[i];
            // Colour bytes are premultiplied by alpha: red 0.8 at alpha 0.5 gives 102.
            const ccColor4B c{toByte(p.color.r * p.color.a * 255), toByte(p.color.g * p.color.a * 255),
                              toByte(p.color.b * p.color.a * 255), toByte(p.color.a * 255)};
            q.bl.colors = q.br.colors = q.tl.colors = q.tr.colors = c;
            // Corners are the square of half-size h around (x, y), turned by the rotation; h is 12
            // for size 24.
            const float h = p.size / 2, x = static_cast<float>(p.x), y = static_cast<float>(p.y);
            const float r = p.rotation * -0.017453292f, cr = std::cos(r), sr = std::sin(r);
            q.bl.vertices.x = -h * cr + h * sr + x;
            q.bl.vertices.y = -h * sr - h * cr + y;
            q.br.vertices.x = h * cr + h * sr + x;
            q.br.vertices.y = h * sr - h * cr + y;
            q.tr.vertices.x = h * cr - h * sr + x;
            q.tr.vertices.y = h * sr + h * cr + y;
            q.tl.vertices.x = -h * cr - h * sr + x;
            q.tl.vertices.y = -h * sr + h * cr + y;
            ++i;
        }
        // The store is re-specified at the full pool's size with no data, then only the first
        // `count` quads are written: one upload a frame.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kParticles * sizeof(ccV3F_C4B_T2F_Quad)),
                     nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(ccV3F_C4B_T2F_Quad)),
                        quads.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
};

void BM_ParticleFloorCPU(benchmark::State& state) {
    Engine& engine = theEngine();
    if (!engine.host) {
        state.SkipWithError(("no engine GL context: " + engine.error).c_str());
        return;
    }
    ::srandom(kSeed);
    // Built after the host check, since its constructor makes a GL buffer.
    Floor floor;
    for (int i = 0; i < kWarmUpFrames; ++i)
        floor.step(kFrame);
    for (auto _ : state) {
        floor.step(kFrame);
        // Keeps the quad writes in use, and ClobberMemory makes them reach memory each iteration.
        benchmark::DoNotOptimize(floor.quads.data());
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = static_cast<double>(floor.count);
}

// Three repetitions each give the reporter a median aggregate to keep.
BENCHMARK(BM_ParticleEngineCPU)->Unit(benchmark::kMicrosecond)->Repetitions(3);
BENCHMARK(BM_ParticleFloorCPU)->Unit(benchmark::kMicrosecond)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    benchsupport::MedianReporter reporter;
    if (!benchsupport::runInterleaved(argc, argv, reporter)) return 1;

    // msPerIteration gives milliseconds, so times 1000 is µs per frame; a case that did not run
    // reads 0.
    const double engineTime = reporter.msPerIteration("BM_ParticleEngineCPU").cpu * 1000,
                 floorTime = reporter.msPerIteration("BM_ParticleFloorCPU").cpu * 1000;
    std::printf("\nCPU per frame of %lu quad particles, µs, medians\n", kParticles);
    std::printf("%12s %12s %14s\n", "engine", "floor", "engine/floor");
    // The ratio prints as 0 when the floor has no time.
    std::printf("%12.1f %12.1f %14.2f\n", engineTime, floorTime, floorTime > 0 ? engineTime / floorTime : 0);
    return 0;
}
