#pragma once
// The one road to the C library's random()/srandom(). The game's deal, the
// computer player's sampling and the particle systems draw from it, so a test
// that seeds it replays them exactly. A test may also put a scripted source in
// front of it for the length of a scope.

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
