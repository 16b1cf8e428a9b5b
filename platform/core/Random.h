#pragma once
// The one road to the C library's random()/srandom(). The game's deal, the
// computer player's sampling and the particle systems draw from it, so a test
// that seeds it replays them exactly. A test may also put a scripted source in
// front of it for the length of a scope.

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

} // namespace platform
