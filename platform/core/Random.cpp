/*
 * Routes three kinds of draw (the game's random(), effectsRandom() and arc4random()) through a
 * pointer to the innermost scripted source of each kind, else to the C library's generator, a
 * private random_r state behind a mutex, or getrandom. Each scoped source saves the pointer it
 * found and puts it back when destroyed, so nested scopes must end in reverse order of creation.
 * The effects keep a state of their own, so their draws never advance random()'s sequence.
 */
#include "platform/core/Random.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <sys/random.h>
#include <utility>

namespace platform {

namespace {
ScopedRandomSource* gScripted = nullptr;
ScopedArc4RandomSource* gScriptedArc4 = nullptr;
ScopedEffectsRandomSource* gScriptedEffects = nullptr;

// The effects' generator: the C library's additive generator on a state
// apart from random()'s, behind a lock as random() is.
class EffectsGenerator {
public:
    EffectsGenerator() { seed(1); }
    void seed(unsigned int value) {
        std::lock_guard lock(mutex_);
        // Cleared first, so a reseed starts from the same fresh state as construction did.
        data_ = {};
        ::initstate_r(value, state_, sizeof state_, &data_);
    }
    long draw() {
        std::lock_guard lock(mutex_);
        std::int32_t value = 0;
        ::random_r(&data_, &value);
        return value;
    }

private:
    std::mutex mutex_;
    char state_[128] = {}; // the size random() itself uses
    ::random_data data_ = {};
};

// Built on first use (function-local statics initialise once, even across threads), so the effects
// sequence starts at seed 1.
EffectsGenerator& effectsGenerator() {
    static EffectsGenerator generator;
    return generator;
}
} // namespace

long random() {
    if (gScripted) return gScripted->draw();
    return ::random();
}

// While a ScopedRandomSource is set, this seed only shapes what random() draws after the scope
// ends.
void srandom(unsigned int seed) {
    ::srandom(seed);
}

ScopedRandomSource::ScopedRandomSource(std::function<long()> source)
    : source_(std::move(source)), previous_(gScripted) {
    gScripted = this;
}

ScopedRandomSource::~ScopedRandomSource() {
    gScripted = previous_;
}

long effectsRandom() {
    if (gScriptedEffects) return gScriptedEffects->source_();
    return effectsGenerator().draw();
}

void effectsSrandom(unsigned int seed) {
    effectsGenerator().seed(seed);
}

ScopedEffectsRandomSource::ScopedEffectsRandomSource(std::function<long()> source)
    : source_(std::move(source)), previous_(gScriptedEffects) {
    gScriptedEffects = this;
}

ScopedEffectsRandomSource::~ScopedEffectsRandomSource() {
    gScriptedEffects = previous_;
}

std::uint32_t arc4random() {
    if (gScriptedArc4) return gScriptedArc4->source_();
    std::uint32_t value = 0;
    // A short read or a failure falls through to random_device, which is created once, on the
    // first such fallback.
    if (::getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
    // getrandom() only fails before the kernel's pool is ready or when
    // interrupted; the library's device is the fallback.
    static std::random_device device;
    return static_cast<std::uint32_t>(device());
}

ScopedArc4RandomSource::ScopedArc4RandomSource(std::function<std::uint32_t()> source)
    : source_(std::move(source)), previous_(gScriptedArc4) {
    gScriptedArc4 = this;
}

ScopedArc4RandomSource::~ScopedArc4RandomSource() {
    gScriptedArc4 = previous_;
}

} // namespace platform
