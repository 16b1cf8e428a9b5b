#include "platform/core/Random.h"

#include <cstdlib>
#include <utility>

namespace platform {

namespace {
ScopedRandomSource* gScripted = nullptr;
}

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

} // namespace platform
