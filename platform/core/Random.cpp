#include "platform/core/Random.h"

#include <cstdlib>
#include <random>
#include <sys/random.h>
#include <utility>

namespace platform {

namespace {
ScopedRandomSource* gScripted = nullptr;
ScopedArc4RandomSource* gScriptedArc4 = nullptr;
} // namespace

long random() {
    if (gScripted) return gScripted->draw();
    return ::random();
}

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

std::uint32_t arc4random() {
    if (gScriptedArc4) return gScriptedArc4->source_();
    std::uint32_t value = 0;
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
