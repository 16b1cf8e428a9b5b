/*
 * Holds the single definition of the draw-call counter, starting at zero.
 */
#include "engine/gl/ccDrawCallCount.h"

std::uint64_t CCDrawCallCount = 0;
