#pragma once
// The engine-wide draw counter every drawing routine adds to.
#include <cstdint>

extern std::uint64_t CCDrawCallCount;
