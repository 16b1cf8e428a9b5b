#pragma once
// The one road to the C library's random()/srandom(). The game's deal and the
// computer player's sampling draw from it, so a test that seeds it replays
// them exactly. A test may also put a scripted source in front of it for the
// length of a scope.
//
// What only changes the picture (the particle systems' variations, the
// shaders' random uniform) draws from a sequence of its own, effectsRandom():
// those draws come once per frame or per particle, as many as the frame
// timing makes them, and must not move the game's sequence, or a seeded run
// in a window would not replay the game a headless run plays.

#include <cstdint>
#include <functional>

namespace platform {

// random(): 0 to 2^31 - 1, from the C library unless a scripted source is set.
long random();
// srandom(): reseeds the C library's generator.
void srandom(unsigned int seed);

// Replaces random() with `source` while it lives; scopes nest.
class ScopedRandomSource {
public:
    explicit ScopedRandomSource(std::function<long()> source);
    ~ScopedRandomSource();
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

private:
    friend long random();
    long draw() { return source_(); }

    std::function<long()> source_;
    ScopedRandomSource* previous_;
};

// effectsRandom(): 0 to 2^31 - 1, the C library's generator on a state of its
// own (seed 1 until effectsSrandom), unless a scripted source is set. Any
// thread.
long effectsRandom();
// Reseeds the effects' generator; effectsSrandom(s) then draws what
// srandom(s) makes random() draw.
void effectsSrandom(unsigned int seed);

// Replaces effectsRandom() with `source` while it lives; scopes nest.
class ScopedEffectsRandomSource {
public:
    explicit ScopedEffectsRandomSource(std::function<long()> source);
    ~ScopedEffectsRandomSource();
    ScopedEffectsRandomSource(const ScopedEffectsRandomSource&) = delete;
    ScopedEffectsRandomSource& operator=(const ScopedEffectsRandomSource&) = delete;

private:
    friend long effectsRandom();
    std::function<long()> source_;
    ScopedEffectsRandomSource* previous_;
};

// arc4random(): 32 uniform bits from the system's generator (getrandom), or
// from a scripted source while one is set. Apart from random() on purpose:
// seeding the game's deal must not change which advertiser is picked.
std::uint32_t arc4random();

// Replaces arc4random() with `source` while it lives; scopes nest.
class ScopedArc4RandomSource {
public:
    explicit ScopedArc4RandomSource(std::function<std::uint32_t()> source);
    ~ScopedArc4RandomSource();
    ScopedArc4RandomSource(const ScopedArc4RandomSource&) = delete;
    ScopedArc4RandomSource& operator=(const ScopedArc4RandomSource&) = delete;

private:
    friend std::uint32_t arc4random();
    std::function<std::uint32_t()> source_;
    ScopedArc4RandomSource* previous_;
};

} // namespace platform
